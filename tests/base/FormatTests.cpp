// Format: placeholders, numeric patterns, escapes, value kinds and malformed input.
#include <gtest/gtest.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <limits>
#include <string>

#include "engine/base/Format.h"
#include "engine/math/Color.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

using namespace bw;

namespace game_like {
struct Door {
    int id;
};
// Sits in Door's own namespace so that argument-dependent lookup can find it from a template
// defined elsewhere; the Door{7} row depends on this and expects "Door#7".
std::string ToString(const Door& d) { return "Door#" + std::to_string(d.id); }
// Open is 5 rather than its position 1, so the row that expects "5" shows that an enum prints its
// underlying number, not its name or place.
enum class State { Closed, Open = 5 };
}  // namespace game_like

TEST(Format, PlaceholdersPatternsAndEscapes) {
    struct Case { std::string got, want; };
    // Every got is built while the array is initialised, so all the Format calls run before the
    // first comparison. A 0 in a pattern forces a digit and # leaves it out when it is not needed:
    // 0.5f gives "05.50"-style padding with zeros but ".5" with "#.##". Width is a minimum, so 123
    // under "00" stays "123". Rounding follows the decimal digits a reader sees: 2.675f is stored
    // slightly below 2.675, yet the row expects "2.68". LLONG_MIN has its own row because its
    // magnitude does not fit in a long long.
    const Case cases[] = {
        {Format("Check point trigger: {0} from scene: {1}", "cp1", std::string("Zone2")),
         "Check point trigger: cp1 from scene: Zone2"},
        {Format("{1}{0}{1}", 1, 2), "212"},
        {Format("no placeholders"), "no placeholders"},
        {Format("SetStatisticsData({0})", true), "SetStatisticsData(True)"},
        {Format("{0}", false), "False"},
        {Format("VSyncCount: {0:00}", 1), "VSyncCount: 01"},
        {Format("{0:00}", 123), "123"},
        {Format("{0:00}", -5), "-05"},
        {Format("[M] FPS: {0:00.00}", 59.944f), "[M] FPS: 59.94"},
        {Format("{0:00.00}", 5.5f), "05.50"},
        {Format("{0:00.00}", 7), "07.00"},
        {Format("{0:00.00}", 59.945), "59.95"},  // halves round away from zero
        {Format("{0:0.0}", 2.25f), "2.3"},
        {Format("{0:0.0}", 9.96f), "10.0"},
        {Format("{0:0.0}", -0.04f), "0.0"},        // no "-0.0"
        {Format("{0:0.0}", -1.25), "-1.3"},
        {Format("{0:0}", 2.5f), "3"},
        {Format("{0:0.00}", 2.675f), "2.68"},
        {Format("{0:#.##}", 0.5f), ".5"},
        {Format("{0:0.##}", 1.0f), "1"},
        {Format("{0:0.##}", 1.234f), "1.23"},
        {Format("{0:#,##0}", 1234567), "1,234,567"},
        {Format("{0:0%}", 0.25f), "25%"},
        {Format("{0:0.0 m}", 3.14f), "3.1 m"},
        {Format("{0:F2}", 3.14159f), "3.14"},
        {Format("{0:F0}", 2.5), "3"},
        {Format("{0:N1}", 12345.67), "12,345.7"},
        {Format("{0:D3}", 7), "007"},
        {Format("{0:X}", 255), "FF"},
        {Format("{0:x4}", 255u), "00ff"},
        {Format("{0:P1}", 0.125f), "12.5 %"},
        {Format("{{0}} {0}", 3), "{0} 3"},
        {Format("a}}b{{c", 0), "a}b{c"},
        {Format("[{0,5}]", 42), "[   42]"},
        {Format("[{0,-5}]", 42), "[42   ]"},
        {Format("[{0,6:0.0}]", 1.25f), "[   1.3]"},
        {Format("{0}", 'x'), "x"},
        {Format("{0}", std::string_view("sv")), "sv"},
        {Format("{0}", static_cast<const char*>(nullptr)), "null"},
        {Format("{0}", -9223372036854775807LL - 1), "-9223372036854775808"},
        {Format("{0}", 18446744073709551615ULL), "18446744073709551615"},
        {Format("{0:00}", LLONG_MIN), "-9223372036854775808"},
        {Format("{0}", game_like::State::Open), "5"},
        {Format("{0}", game_like::Door{7}), "Door#7"},
        {Format("{0}", Vector3(1, 2, 3)), "(1.00, 2.00, 3.00)"},
        {Format("{0}", Quaternion::identity()), "(0.00, 0.00, 0.00, 1.00)"},
        {Format("{0}", Color::red()), "(1.00, 0.00, 0.00, 1.00)"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

// A placeholder that cannot be resolved is copied through as text while the rest is still
// formatted, so "{0} {1}" with only 5 gives "5 {1}". In "{{0}" the doubled brace becomes one brace
// and the remaining "0}" is plain text. The "{0:F999}" row differs: its index is valid, so the
// braces go and the pattern's own letters come out. The twenty-digit index is too large for 64
// bits and must not wrap round to a valid argument.
TEST(Format, MalformedOrMissingPlaceholdersStayVerbatim) {
    struct Case { std::string got, want; };
    const Case cases[] = {
        {Format("{0} {1}", 5), "5 {1}"},
        {Format("{2:00}", 1), "{2:00}"},
        {Format("Hey, _nextIndex ({0}) is out of range"), "Hey, _nextIndex ({0}) is out of range"},
        {Format("{x} {} {-1} {0", 1), "{x} {} {-1} {0"},
        {Format("lone { brace and } other", 1), "lone { brace and } other"},
        {Format("{{0}", 1), "{0}"},
        {Format("{0,abc}", 1), "{0,abc}"},
        {Format("{ {0}", 1), "{ 1"},
        {Format("{0:F999}", 1.5f), "F999"},
        {Format("{99999999999999999999}", 1), "{99999999999999999999}"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, FloatsPrintShortestRoundTrip) {
    struct Case { float v; const char* want; };
    // With no pattern, plain digits serve for 1e7f, while 1e-7f and 3.4e38f are expected in
    // exponent form.
    const Case cases[] = {{0.1f, "0.1"}, {1.0f, "1"}, {-2.5f, "-2.5"}, {100.0f, "100"}, {1e7f, "10000000"},
                          {0.0f, "0"},   {1e-7f, "1e-07"}, {3.4e38f, "3.4e+38"}};
    for (const auto& c : cases) EXPECT_EQ(Format("{0}", c.v), c.want);
    EXPECT_EQ(Format("{0}", 0.1), "0.1");
    EXPECT_EQ(Format("{0}", std::nanf("")), "NaN");
    EXPECT_EQ(Format("{0}", -std::numeric_limits<float>::infinity()), "-Infinity");
    // These values stress the digit count: 1.0f / 3 has no finite decimal form, 16777215 is 2^24 -
    // 1 and uses the full float significand, and min and max are the ends of the normal range.
    for (float v : {1.0f / 3, 123456.79f, 16777215.0f, 1e-30f, 0.3f + 0.6f, std::numeric_limits<float>::min(),
                    std::numeric_limits<float>::max(), -7.006e-3f}) {
        std::string s = Format("{0}", v);
        float back = 0;
        // Parses straight into a float, so no second rounding from double can hide a wrong digit.
        // On a parse failure back stays 0, which matches none of the values, so the check fails.
        std::from_chars(s.data(), s.data() + s.size(), back);
        EXPECT_EQ(back, v) << s;
    }
    // The sum is 0.30000000000000004 as a double, not 0.3, so cutting the output to float
    // precision would fail the comparison below.
    double d = 0.1 + 0.2;
    std::string s = Format("{0}", d);
    double back = 0;
    std::from_chars(s.data(), s.data() + s.size(), back);
    EXPECT_EQ(back, d) << s;
}

TEST(Format, FormatToAppendsIntoTheCallersBuffer) {
    std::string buf = "x=";
    // The text already in buf must survive: "x=" followed by 1.25f rounded to "1.3" gives "x=1.3".
    FormatTo(buf, "{0:0.0}", 1.25f);
    EXPECT_EQ(buf, "x=1.3");
    // FormatValue takes the bare pattern, without braces or an index.
    EXPECT_EQ(FormatValue(3.14159f, "0.00"), "3.14");
    EXPECT_EQ(FormatValue(true), "True");
}
