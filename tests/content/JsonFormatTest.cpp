// The content JSON layout: what stays on one line, what is spread, and that formatting is stable.
#include <gtest/gtest.h>

#include "engine/content/JsonFormat.h"

namespace bw {
namespace {

TEST(JsonFormat, Layout) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        // Vectors and flat small objects stay on one line; objects inside objects are spread.
        {R"({"transform":{"position":[31,-0.05,0],"euler":[0,90,0]}})",
         "{\n  \"transform\": { \"position\": [31, -0.05, 0], \"euler\": [0, 90, 0] }\n}\n"},
        {R"({"a":{"b":{"c":1}}})", "{\n  \"a\": {\n    \"b\": { \"c\": 1 }\n  }\n}\n"},
        // An array of objects is one element per line, even when short.
        {R"([{"ref":"x"}])", "[\n  { \"ref\": \"x\" }\n]\n"},
        // Arrays of arrays of numbers: one inner array per line once they do not fit.
        {R"({"v":[[0,0,0],[1,0,0],[1,0,1],[0,0,1],[0,1,0],[1,1,0],[1,1,1],[0,1,1],[0.5,0.5,0.5],[2,2,2]]})",
         "{\n  \"v\": [\n    [0, 0, 0],\n    [1, 0, 0],\n    [1, 0, 1],\n    [0, 0, 1],\n    [0, 1, 0],\n    [1, 1, 0],\n"
         "    [1, 1, 1],\n    [0, 1, 1],\n    [0.5, 0.5, 0.5],\n    [2, 2, 2]\n  ]\n}\n"},
        // Empty containers, numbers as written (whole floats keep their ".0"), UTF-8 kept.
        {R"({"e":[],"o":{},"f":1.0,"i":3,"s":"caf\u00e9"})",
         "{\n  \"e\": [],\n  \"o\": {},\n  \"f\": 1.0,\n  \"i\": 3,\n  \"s\": \"caf\xc3\xa9\"\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(FormatJson(Json::parse(c.in)), c.out);
    }
}

TEST(JsonFormat, LongNumberArraysArePackedAndLongStringsKept) {
    Json j = Json::object();
    for (int i = 0; i < 100; ++i) j["n"].push_back(i * 1.25);
    j["s"] = std::string(200, 'x');
    std::string out = FormatJson(j);
    size_t lines = 0, longest = 0, start = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] == '\n') {
            ++lines;
            longest = std::max(longest, i - start);
            start = i + 1;
        }
    EXPECT_LT(lines, 15u) << out;                        // not one number per line
    EXPECT_GE(longest, 200u);                            // the string stays whole
    EXPECT_EQ(Json::parse(out), j);                      // nothing changed but the layout
    EXPECT_EQ(FormatJson(Json::parse(out)), out);        // and it is stable
}

}  // namespace
}  // namespace bw
