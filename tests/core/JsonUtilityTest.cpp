// Tests for JsonUtility: the exact pretty form saved states are cut from, float round trips, overwrites.
#include "engine/core/JsonUtility.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <locale>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/core/Component.h"

using namespace bw;

namespace {

// Writes small components and records with known defaults, compares the text with literals, then
// reads text into other objects and checks their fields. SavedDoor's default state is the common
// starting point: kDoorPretty is its exact text, so a changed default or a reordered
// DescribeFields must be matched there. CutDoNotSave removes members by text search, and its
// result is the yardstick for the SavedOnly mode. The later tests cover broken text, wrong kinds,
// duplicate names and nested plain records.
enum class Tool { None = 0, Key = 3, Coal = 7 };

// Shaped like the saved objects: an identity that is never stored, then the common state, then a
// derived class with its own saved fields and an editor-set one.
class SavedThing : public Component {
    BW_COMPONENT(SavedThing, Component)
public:
    std::string UniqueID = "door-1";
    // The order of these calls is the order in the text, and a base class's fields are written
    // before those of the derived class.
    static void DescribeFields(FieldTable& t) {
        t.Public("UniqueID", &SavedThing::UniqueID, FieldFlags::DoNotSave);
        t.Serialized("_position", &SavedThing::_position);
        t.Serialized("_enabled", &SavedThing::_enabled);
    }
    Vector3 _position{1.5f, 0.0f, -2.25f};
    bool _enabled = true;
};

// Uses all four ways of adding a field. All of them appear in the full text; what leaves a member
// out of the saved form is the DoNotSave flag, not the way it was added.
class SavedDoor : public SavedThing {
    BW_COMPONENT(SavedDoor, SavedThing)
public:
    // 0.1 has no exact binary form, so this shows whether a float is written in its short form or
    // with the extra digits of its double value.
    float speed = 0.1f;
    static void DescribeFields(FieldTable& t) {
        t.Public("speed", &SavedDoor::speed);
        t.Serialized("_handle", &SavedDoor::_handle);
        t.Serialized("_opened", &SavedDoor::_opened);
        t.Serialized("_tools", &SavedDoor::_tools);
        t.Protected("_label", &SavedDoor::_label);
        t.Protected("_closedPosition", &SavedDoor::_closedPosition, FieldFlags::DoNotSave);
        t.Editor("_keysRequired", &SavedDoor::_keysRequired, FieldFlags::DoNotSave);
    }
    Quaternion _handle{0.0f, 0.70710677f, 0.0f, 0.70710677f};
    bool _opened = false;
    // Key and Coal are 3 and 7 but sit at positions 1 and 2 in the enum, so the text shows that
    // values are written and not positions.
    std::vector<Tool> _tools{Tool::Key, Tool::Coal};
    std::string _label = "Cellar, \"north\"";
    Vector3 _closedPosition{0, 1, 0};
    int _keysRequired = 2;
};

// Fixes the four-space indent, the single space after a colon, ".0" on whole floats and the
// absence of a final line break. The malformed-text test also uses it to show that an object is
// unchanged.
const char* const kDoorPretty = R"({
    "UniqueID": "door-1",
    "_position": {
        "x": 1.5,
        "y": 0.0,
        "z": -2.25
    },
    "_enabled": true,
    "speed": 0.1,
    "_handle": {
        "x": 0.0,
        "y": 0.70710677,
        "z": 0.0,
        "w": 0.70710677
    },
    "_opened": false,
    "_tools": [
        3,
        7
    ],
    "_label": "Cellar, \"north\"",
    "_closedPosition": {
        "x": 0.0,
        "y": 1.0,
        "z": 0.0
    },
    "_keysRequired": 2
})";

// How the game turns the pretty text into the stored one line: for each DoNotSave name, delete from
// its first quoted occurrence to the end of its value plus the one comma right after, then drop line
// breaks and a comma left before the final brace. The output shape must keep this working.
std::string CutDoNotSave(const Component& c, std::string json) {
    for (const FieldInfo& f : c.GetTypeInfo().table.fields()) {
        if (!f.doNotSave()) continue;
        // Both quotes are part of the search, so a name can't match a longer one that begins with
        // it, and the cut starts at the opening quote.
        const size_t start = json.find("\"" + f.name + "\"");
        if (start == std::string::npos) continue;
        size_t p = json.find(':', start) + 1;
        while (json[p] == ' ') ++p;
        size_t end;
        // One counter serves braces and square brackets, since valid JSON closes them in order.
        // For _closedPosition it goes to 1 at the opening brace and back to 0 at its own closing
        // one, and `end` then moves one past it.
        if (json[p] == '{' || json[p] == '[') {
            int depth = 0;
            for (end = p; end < json.size(); ++end) {
                if (json[end] == '{' || json[end] == '[') ++depth;
                if (json[end] == '}' || json[end] == ']') {
                    if (--depth == 0) {
                        ++end;
                        break;
                    }
                }
            }
        } else {
            // A simple value ends at its comma or, for the last member, at the line break:
            // "_keysRequired": 2 has no comma after it. This relies on the pretty form and on a
            // value without a comma inside.
            end = json.find_first_of(",\n", p);
        }
        // Taking the comma along keeps the members on either side correctly separated. The last
        // member has none to take, which leaves the previous member's comma for the step below.
        if (end < json.size() && json[end] == ',') ++end;
        json.erase(start, end - start);
    }
    // Only the line breaks go; the indentation stays, so the stored line still has runs of spaces.
    std::erase(json, '\n');
    // A comma is removed only if nothing but blanks lies between it and the last brace. With
    // _closedPosition and _keysRequired cut from SavedDoor, that is the comma after _label; in
    // SavedThing the last comma is followed by _enabled, so it stays.
    const size_t comma = json.rfind(','), brace = json.rfind('}');
    if (comma != std::string::npos && comma < brace &&
        json.find_first_not_of(" \t\r\n", comma + 1) == brace)
        json.erase(comma, brace - comma);
    return json;
}

// Comparing bits tells -0.0 from 0.0, which == treats as equal.
std::uint32_t Bits(float f) { return std::bit_cast<std::uint32_t>(f); }

} // namespace

TEST(JsonUtility, PrettyTextHasTheExactShape) {
    SavedDoor door;
    EXPECT_EQ(JsonUtility::ToJson(door), kDoorPretty);
    EXPECT_EQ(JsonUtility::ToJson(door, false),
              R"({"UniqueID":"door-1","_position":{"x":1.5,"y":0.0,"z":-2.25},"_enabled":true,"speed":0.1,)"
              R"("_handle":{"x":0.0,"y":0.70710677,"z":0.0,"w":0.70710677},"_opened":false,"_tools":[3,7],)"
              R"("_label":"Cellar, \"north\"","_closedPosition":{"x":0.0,"y":1.0,"z":0.0},"_keysRequired":2})");
}

TEST(JsonUtility, CuttingDoNotSaveMembersLeavesOneValidLine) {
    SavedDoor door;
    const std::string stored = CutDoNotSave(door, JsonUtility::ToJson(door));
    EXPECT_EQ(stored.find('\n'), std::string::npos);
    const Json parsed = Json::parse(stored);  // throws on a dangling comma or a half-cut value
    std::vector<std::string> keys;
    // The expected names are in declaration order, not alphabetical, so this also relies on Json
    // keeping members in the order of the text.
    for (auto it = parsed.begin(); it != parsed.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"_position", "_enabled", "speed", "_handle", "_opened", "_tools",
                                              "_label"}));
    EXPECT_EQ(parsed["_label"], "Cellar, \"north\"");

    // A class whose only DoNotSave member is the identity keeps its state, on one line.
    SavedThing thing;
    // The eight spaces after the first brace are two indents of four: the one left where UniqueID
    // was cut and the one before _position.
    EXPECT_EQ(CutDoNotSave(thing, JsonUtility::ToJson(thing)),
              R"({        "_position": {        "x": 1.5,        "y": 0.0,        "z": -2.25    },    "_enabled": true})");

    // And it still loads back.
    SavedDoor restored;
    // Both fields are moved away from the stored values first, so the checks below can pass only
    // if loading wrote them.
    restored._opened = true;
    restored.speed = 9;
    std::vector<std::string> errors;
    EXPECT_TRUE(JsonUtility::FromJsonOverwrite(stored, restored, &errors));
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(restored._opened);
    EXPECT_EQ(restored.speed, 0.1f);
}

TEST(JsonUtility, FloatsReadBackExactly) {
    struct Case {
        float value;
        const char* text;  // null: any text, as long as it reads back
    };
    // The text is the short form that still identifies the float: 123456.789f becomes 123456.79.
    // Whole values keep ".0", even 2^24, and exponents have a sign and at least two digits. The
    // extremes only need to read back to the same bits.
    const std::vector<Case> cases = {
        {0.1f, "0.1"},
        {1e-7f, "1e-07"},
        {123456.789f, "123456.79"},
        {1.0f, "1.0"},
        {-0.0f, "-0.0"},
        {16777216.0f, "16777216.0"},
        {1e20f, "1e+20"},
        {std::numeric_limits<float>::max(), nullptr},
        {std::numeric_limits<float>::min(), nullptr},
        {std::numeric_limits<float>::denorm_min(), nullptr},
        {0.70710677f, "0.70710677"},
        {-3.3333333f, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        SavedDoor door;
        door.speed = c.value;
        const Json parsed = Json::parse(JsonUtility::ToJson(door, false));
        const std::string text = JsonUtility::ToJson(door);
        if (c.text) {
            // The number has been parsed and is written again here, so a second trip through Json
            // must not add digits.
            EXPECT_EQ(JsonUtility::Dump(parsed["speed"]), c.text);
            EXPECT_NE(text.find(std::string("\"speed\": ") + c.text + ",\n"), std::string::npos) << text;
        }

        SavedDoor back;
        // 42 is not among the cases, so a read that skipped the field would be noticed.
        back.speed = 42.0f;
        ASSERT_TRUE(JsonUtility::FromJsonOverwrite(text, back));
        EXPECT_EQ(Bits(back.speed), Bits(c.value));
    }
}

TEST(JsonUtility, NumbersIgnoreTheGlobalLocale) {
    struct CommaDecimal : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        // Groups of three digits: under this locale 1234.5 would come out as 1.234,5, which is not
        // the JSON number wanted.
        std::string do_grouping() const override { return "\3"; }
    };
    // The locale object takes ownership of the new facet, so nothing here deletes it.
    const std::locale old = std::locale::global(std::locale(std::locale::classic(), new CommaDecimal));
    SavedDoor door;
    door.speed = 1234.5f;
    const std::string text = JsonUtility::ToJson(door);
    // Restored before the check, so that neither a failure message nor a later test runs under the
    // comma locale.
    std::locale::global(old);
    EXPECT_NE(text.find("\"speed\": 1234.5,"), std::string::npos) << text;
}

TEST(JsonUtility, StringsNeverHoldRawLineBreaks) {
    struct Case {
        std::string value;
        std::string written;  // as it appears between the quotes
        std::string readBack;
    };
    // The nul case gives its length, 10, because a plain literal would end at the nul. Bytes that
    // are not valid UTF-8 are replaced for good: \xff becomes one U+FFFD and the cut sequence
    // \xE2\x82 becomes two, one per byte, so what is read back differs from what was set. EF BF BD
    // is U+FFFD in UTF-8.
    const std::vector<Case> cases = {
        {"two\nlines", R"(two\nlines)", "two\nlines"},
        {"cr\r\ttab", R"(cr\r\ttab)", "cr\r\ttab"},
        {"quote \" back \\ slash", R"(quote \" back \\ slash)", "quote \" back \\ slash"},
        {std::string("bell\x07 nul\0", 10), R"(bell\u0007 nul\u0000)", std::string("bell\x07 nul\0", 10)},
        {"Türöffner 🔑", "Türöffner 🔑", "Türöffner 🔑"},
        {"bad \xff byte", R"(bad \ufffd byte)", "bad \xEF\xBF\xBD byte"},
        {"cut \xE2\x82", R"(cut \ufffd\ufffd)", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
        {"a, b}%%%", "a, b}%%%", "a, b}%%%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        SavedDoor door;
        door._label = c.value;
        const std::string text = JsonUtility::ToJson(door);
        // Matching from the indent to the comma and line break proves that the whole value is on
        // one line, with nothing extra before or after.
        EXPECT_NE(text.find("    \"_label\": \"" + c.written + "\",\n"), std::string::npos) << text;
        SavedDoor back;
        ASSERT_TRUE(JsonUtility::FromJsonOverwrite(text, back));
        EXPECT_EQ(back._label, c.readBack);
    }
}

TEST(JsonUtility, OverwriteKeepsAbsentFieldsAndIgnoresUnknownOnes) {
    SavedDoor door;
    door._opened = false;
    door._position = {5, 6, 7};
    std::vector<std::string> errors;
    ASSERT_TRUE(JsonUtility::FromJsonOverwrite(
        R"({"_opened": true, "speed": 3, "_tools": [7], "_handle": {"x": 0, "y": 0, "z": 0, "w": 1}, "nope": {"deep": [1]}})",
        door, &errors));
    EXPECT_TRUE(errors.empty()) << errors.front();
    EXPECT_TRUE(door._opened);
    EXPECT_EQ(door.speed, 3.0f);
    // An array replaces the old list instead of merging with it: {Key, Coal} becomes {Coal}.
    EXPECT_EQ(door._tools, std::vector<Tool>{Tool::Coal});
    EXPECT_EQ(door._handle.w, 1.0f);
    EXPECT_EQ(door._position.x, 5.0f) << "absent members leave their fields";
    EXPECT_EQ(door._label, "Cellar, \"north\"");
    EXPECT_EQ(door.UniqueID, "door-1");

    // A full round trip through the text gives the same text.
    SavedDoor copy;
    // The copy starts from defaults that differ from `door`, so equal text means every written
    // member was carried over.
    ASSERT_TRUE(JsonUtility::FromJsonOverwrite(JsonUtility::ToJson(door), copy));
    EXPECT_EQ(JsonUtility::ToJson(copy), JsonUtility::ToJson(door));
}

TEST(JsonUtility, SavedOnlyWritesWhatCuttingWouldLeave) {
    SavedDoor door;
    const Json cut = Json::parse(CutDoNotSave(door, JsonUtility::ToJson(door)));
    // The cut text is parsed before comparing because it keeps its leftover spaces, which the
    // SavedOnly text doesn't have.
    EXPECT_EQ(Json::parse(JsonUtility::ToJson(door, true, JsonFields::SavedOnly)), cut);  // same members, same order
    EXPECT_EQ(JsonUtility::ToJson(door, false, JsonFields::SavedOnly), JsonUtility::Dump(cut, false));
}

TEST(JsonUtility, SavedOnlyNeverAppliesDoNotSaveMembers) {
    const char* text = R"({"UniqueID": "other", "_keysRequired": 0, "_opened": true})";
    SavedDoor door;
    // Returns true although two of the three members are left out: skipping a DoNotSave member is
    // not a failure.
    ASSERT_TRUE(JsonUtility::FromJsonOverwrite(text, door, nullptr, JsonFields::SavedOnly));
    EXPECT_EQ(door.UniqueID, "door-1");
    EXPECT_EQ(door._keysRequired, 2);
    EXPECT_TRUE(door._opened);

    // The same text without SavedOnly changes both members, which shows that the mode and not the
    // text kept them out above.
    SavedDoor all;
    ASSERT_TRUE(JsonUtility::FromJsonOverwrite(text, all));
    EXPECT_EQ(all.UniqueID, "other");
    EXPECT_EQ(all._keysRequired, 0);
}

TEST(JsonUtility, MalformedTextChangesNothingAndSaysWhy) {
    // Three kinds of failure: broken syntax, valid JSON that is not an object, and a byte that is
    // not UTF-8. In the trailing-comma case _opened is readable before the fault, so the text has
    // to be parsed to its end before any field is set.
    const std::vector<std::string> cases = {
        "",
        "{",
        R"({"_position": {)",
        R"({"_opened": })",
        R"({"_opened": true,})",
        R"({"_opened": true} trailing)",
        "not json at all",
        "[1, 2]",
        "42",
        "\"text\"",
        std::string("{\"_label\": \"\xff\"}"),
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        SavedDoor door;
        std::vector<std::string> errors;
        EXPECT_FALSE(JsonUtility::FromJsonOverwrite(text, door, &errors));
        ASSERT_FALSE(errors.empty());
        EXPECT_FALSE(errors.front().empty());
        // Comparing the full text covers every described field at once, not just those named in
        // the broken input.
        EXPECT_EQ(JsonUtility::ToJson(door), kDoorPretty);
        EXPECT_FALSE(JsonUtility::FromJsonOverwrite(text, door));  // no error list: still no crash
    }
}

TEST(JsonUtility, MemberOfTheWrongKindIsReportedAndTheRestApplies) {
    SavedDoor door;
    std::vector<std::string> errors;
    // Unlike malformed text, a wrong kind still gives true; the caller learns of it from the error
    // list. Members after a bad one are applied too, as speed and _enabled show.
    EXPECT_TRUE(JsonUtility::FromJsonOverwrite(
        R"({"_opened": "yes", "_position": [1, 2], "_tools": "none", "_label": 5, "speed": 2.5, "_enabled": false})",
        door, &errors));
    EXPECT_FALSE(door._opened);
    EXPECT_EQ(door._position.x, 1.5f);
    EXPECT_EQ(door._tools, (std::vector<Tool>{Tool::Key, Tool::Coal}));
    EXPECT_EQ(door._label, "Cellar, \"north\"");
    EXPECT_EQ(door.speed, 2.5f);
    EXPECT_FALSE(door._enabled);
    // A minimum and not an exact count: the names are checked for three members, and _position
    // only for keeping its value.
    ASSERT_GE(errors.size(), 3u);
    std::string all;
    for (const auto& e : errors) all += e + "\n";
    for (const char* name : {"_opened", "_tools", "_label"})
        EXPECT_NE(all.find(name), std::string::npos) << "no error names " << name << ":\n" << all;
}

namespace {
// Registers a second field under a name the base already uses. One is a bool set to true and the
// other an int of 0, so the written value tells which of them won.
class Shadowing : public SavedThing {
    BW_COMPONENT(Shadowing, SavedThing)
public:
    int _enabledCount = 0;
    static void DescribeFields(FieldTable& t) { t.Serialized("_enabled", &Shadowing::_enabledCount); }
};
} // namespace

TEST(JsonUtility, ANameDeclaredTwiceIsWrittenOnceAndReported) {
    Shadowing s;
    LogCapture log;
    const Json parsed = Json::parse(JsonUtility::ToJson(s));
    // UniqueID, _position and a single _enabled.
    EXPECT_EQ(parsed.size(), 3u);
    EXPECT_EQ(parsed["_enabled"], true) << "the base class's field comes first and wins";
    EXPECT_TRUE(log.Contains(LogLevel::Error, "_enabled"));
}

namespace {
// A plain struct and not a Component: the static DescribeFields is all it declares for
// JsonUtility, and that is enough for nesting it in a record or a list.
struct Waypoint {
    Vector3 position;
    float wait = 0;
    static void DescribeFields(FieldTable& t) {
        t.Public("position", &Waypoint::position);
        t.Public("wait", &Waypoint::wait);
    }
};
struct ScriptedAction {
    int actionType = 0;
    float IdleLength = 0;
    Waypoint first;
    std::vector<Waypoint> list;
    std::string InteractionPointToActivateName;
    static void DescribeFields(FieldTable& t) {
        t.Public("actionType", &ScriptedAction::actionType);
        t.Public("IdleLength", &ScriptedAction::IdleLength);
        t.Public("first", &ScriptedAction::first);
        t.Public("list", &ScriptedAction::list);
        t.Public("InteractionPointToActivateName", &ScriptedAction::InteractionPointToActivateName);
    }
};
} // namespace

TEST(JsonUtility, PlainRecordsNestAndOverwriteMemberByMember) {
    ScriptedAction a;
    a.actionType = 2;
    a.IdleLength = 1.25f;
    a.first = {{1, 2, 3}, 0.5f};
    a.list = {{{0, 0, 1}, 0}};
    a.InteractionPointToActivateName = "Lever";
    EXPECT_EQ(JsonUtility::ToJson(a), R"({
    "actionType": 2,
    "IdleLength": 1.25,
    "first": {
        "position": {
            "x": 1.0,
            "y": 2.0,
            "z": 3.0
        },
        "wait": 0.5
    },
    "list": [
        {
            "position": {
                "x": 0.0,
                "y": 0.0,
                "z": 1.0
            },
            "wait": 0.0
        }
    ],
    "InteractionPointToActivateName": "Lever"
})");

    // Sets only part of `first` and empties the list: a nested record is merged member by member,
    // so wait becomes 4 and position stays, while a list takes the new content whole.
    ASSERT_TRUE(JsonUtility::FromJsonOverwrite(R"({"first": {"wait": 4}, "list": [], "actionType": 5})", a));
    EXPECT_EQ(a.actionType, 5);
    EXPECT_EQ(a.first.wait, 4.0f);
    EXPECT_EQ(a.first.position.y, 2.0f) << "a nested record keeps its absent members";
    EXPECT_TRUE(a.list.empty());
    EXPECT_EQ(a.IdleLength, 1.25f);
    // An empty list is written as [] and not left out.
    EXPECT_EQ(JsonUtility::ToJson(a, false),
              R"({"actionType":5,"IdleLength":1.25,"first":{"position":{"x":1.0,"y":2.0,"z":3.0},"wait":4.0},)"
              R"("list":[],"InteractionPointToActivateName":"Lever"})");
}
