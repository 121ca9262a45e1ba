// The flow's content rules: poses need floors, checkpoints need their box and the right zone volumes,
// volumes keep off the origin. Each case is a small scene set with one fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/content/ContentChecker.h"
#include "engine/core/Core.h"
#include "engine/platform/Modules.h"
#include "game/Register.h"
#include "game/flow/UiText.h"
#include "support/ContentFolderFixture.h"

namespace bw {
namespace {

// A floor, a zone volume around x 10..30, a checkpoint at x 20, the new-game and menu poses on floors.
struct World {
    // Centred at y -0.1 and 0.2 high, so its top is at y 0. It spans x 10..30 and carries both the
    // new-game pose (x 15) and the checkpoint (x 20).
    std::string floor = R"({ "name": "Floor", "transform": { "position": [20, -0.1, 0] },
        "components": [ { "type": "BoxCollider", "fields": { "size": [20, 0.2, 10] } } ] })";
    // Spans x -202..-198, far from the other floor, so removing it takes the ground from the menu
    // pose alone.
    std::string menuFloor = R"({ "name": "MenuFloor", "transform": { "position": [-200, -0.1, 0] },
        "components": [ { "type": "BoxCollider", "fields": { "size": [4, 0.2, 4] } } ] })";
    // Spans x 10..30 and y -2..4. It starts at x 10 to keep off the origin, and it holds the
    // new-game pose, which must lie in the zone named TheBeginning.
    std::string volume = R"({ "name": "Zone_A", "transform": { "position": [20, 1, 0] },
        "components": [ { "type": "BoxCollider", "fields": { "isTrigger": true, "size": [20, 6, 10] } },
                        { "type": "ZoneVolume", "fields": { "_zone": "TheBeginning" } } ] })";
    // The centre is 0.9 above the floor's top, within the 2 m the floor rule allows.
    std::string checkpoint = R"({ "name": "CP", "transform": { "position": [20, 0.9, 0] },
        "components": [ { "type": "BoxCollider", "fields": { "isTrigger": true, "size": [2, 2, 2] } },
                        { "type": "CheckpointTrigger" } ] })";
    // The controller finds its two poses through the ids "start" and "menu", so renaming an id
    // here means changing the matching ref.
    std::string poses = R"({ "name": "Start", "id": "start", "transform": { "position": [15, 0.9, 0] } },
      { "name": "Menu", "id": "menu", "transform": { "position": [-200, 0.9, 0] } },
      { "name": "GameController", "components": [ { "type": "GameController",
          "fields": { "StartNewGameTransform": { "ref": "start" }, "MainMenuTransform": { "ref": "menu" } } } ] })";
    std::string Objects() const {
        // A case may empty menuFloor, and its comma must then go too or the array would not be
        // valid JSON. The other parts must stay filled. A case can add whole objects by appending
        // text that begins with a comma to one of them.
        return floor + ", " + (menuFloor.empty() ? "" : menuFloor + ", ") + volume + ", " + checkpoint + ", " + poses;
    }
};

class FlowContentChecks : public test::ContentFolderTest {
protected:
    void SetUp() override {
        ContentFolderTest::SetUp();
        RegisterGameComponents();
        Write("build.json", R"({ "scenes": ["S"] })");
    }
    std::vector<ContentError> Check(const World& w) {
        // Writes the world as S, the one scene that SetUp lists in build.json.
        Write("scenes/S.scene.json", "{ \"scene\": \"S\", \"objects\": [" + w.Objects() + "] }");
        return CheckContent({{}, false});
    }
};

TEST_F(FlowContentChecks, EachRuleFailsOnItsFault) {
    // The plain world must pass first, or an error below could not be put down to the case's own
    // change. The [0] after the stream operator is evaluated only when the expectation fails, so
    // it is not reached with an empty list.
    EXPECT_TRUE(Check(World{}).empty()) << Check(World{})[0].ToString();

    struct Case {
        const char* what;
        // A plain function pointer, so the lambdas in the table can capture nothing and work only
        // on the World they are given.
        void (*change)(World&);
        const char* path;
        const char* message;
    };
    const Case cases[] = {
        {"checkpoint without its box",
         [](World& w) { w.checkpoint = R"({ "name": "CP", "components": [ { "type": "CheckpointTrigger" } ] })"; }, "CP",
         "needs a trigger BoxCollider"},
        {"checkpoint outside every volume",
         [](World& w) {
             // Spans x 5..15, which leaves the checkpoint at x 20 outside.
             w.volume = R"({ "name": "Zone_A", "transform": { "position": [10, 1, 0] },
                 "components": [ { "type": "BoxCollider", "fields": { "isTrigger": true, "size": [10, 6, 10] } },
                                 { "type": "ZoneVolume", "fields": { "_zone": "TheBeginning" } } ] })";
         },
         "CP", "lies inside no zone volume"},
        {"cast box touches a volume that misses the centre",
         [](World& w) {
             // Ends at x 18.5: the cast box (x 18..22) reaches into it, the centre (x 20) does not.
             w.volume += R"(, { "name": "Zone_B", "transform": { "position": [14, 1, 0] },
                 "components": [ { "type": "BoxCollider", "fields": { "isTrigger": true, "size": [9, 6, 10] } },
                                 { "type": "ZoneVolume", "fields": { "_zone": "Other" } } ] })";
         },
         "CP", "touches the zone volume of 'Other'"},
        {"checkpoint in the air",
         [](World& w) {
             // The centre is 3.5 above the floor's top, beyond the 2 m limit, but still under the
             // volume's top at y 4, so the zone rule is not what this case breaks.
             w.checkpoint = R"({ "name": "CP", "transform": { "position": [20, 3.5, 0] },
                 "components": [ { "type": "BoxCollider", "fields": { "isTrigger": true, "size": [2, 2, 2] } },
                                 { "type": "CheckpointTrigger" } ] })";
         },
         "CP", "no floor within 2 m"},
        {"menu pose without a floor", [](World& w) { w.menuFloor.clear(); },
         "GameController", "the menu pose has no floor"},
        {"new game outside its zone",
         [](World& w) {
             auto at = w.volume.find("TheBeginning");
             // 12 is the length of "TheBeginning", so only the name between the quotes changes.
             // The box still surrounds the pose, but no volume belongs to that zone any more.
             w.volume.replace(at, 12, "Elsewhere");
         },
         "GameController", "outside TheBeginning's zone volume"},
        {"volume over the origin",
         [](World& w) {
             // Gives neither a transform nor a size, so the volume is left at its default place,
             // which must count as covering the origin.
             w.volume += R"(, { "name": "Zone_C", "components": [ { "type": "BoxCollider", "fields": { "isTrigger": true } },
                                                                { "type": "ZoneVolume", "fields": { "_zone": "C" } } ] })";
         },
         "Zone_C", "covers the origin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new World for each case, so that faults do not add up.
        World w;
        c.change(w);
        auto errors = Check(w);
        bool found = false;
        std::string all;
        for (const auto& e : errors) {
            all += e.ToString() + "\n";
            // Object path and message fragment must match in the same error. Further errors are
            // allowed, since one fault may break more than one rule.
            found = found || (e.objectPath == c.path && e.message.find(c.message) != std::string::npos);
        }
        // Prints everything the check reported, which shows whether the rule stayed silent or its
        // wording or path changed.
        EXPECT_TRUE(found) << all;
    }
}

// Every word on screen is a key of the ui text file: a key it lacks fails the check, naming object and key.
TEST_F(FlowContentChecks, ALabelKeyTheTextFileLacksFailsTheCheck) {
    Write("text/ui_en.txt", "INTRO_TITLE BRASSWICK\nOUTRO_THE_END THE END\n");
    // Loads the labels from the file just written, so that only its two keys are known to the
    // check.
    UiText::Reload();
    World w;
    // Intro and Outro each pair a known key with an unknown one, while the label on Yes has only
    // an unknown one. This covers the three kinds of component here that name keys.
    w.poses += R"(, { "name": "Intro", "components": [ { "type": "IntroController", "fields": { "TextAnimationsTarget": { "ref": "t" },
          "AdditionalTextTarget": { "ref": "t" }, "Animations": [
            { "animationType": "Texts", "textAnimationFrames": [ { "text": "x" } ], "additionalText": "INTRO_TITLE" },
            { "animationType": "Texts", "textAnimationFrames": [ { "text": "y" } ], "additionalText": "INTRO_SKIP_TYPO" } ] } } ] },
      { "name": "Caption", "id": "t", "components": [ { "type": "Text" } ] },
      { "name": "Outro", "components": [ { "type": "OutroSequencer", "fields": { "TextObj": { "ref": "t" }, "Animations": [
            { "type": "Simple", "lines": ["OUTRO_THE_END", "OUTRO_THANKS_TYPO"], "value": 3 } ] } } ] },
      { "name": "Yes", "components": [ { "type": "TextMesh" }, { "type": "UiLabel", "fields": { "_key": "EXIT_YES_TYPO" } } ] })";
    // Keeps only the label errors, so other rules that these bare objects may break do not disturb
    // the comparison.
    std::vector<std::string> found;
    for (const auto& e : Check(w))
        if (e.message.find("no label") != std::string::npos) found.push_back(e.objectPath + ": " + e.message);
    // The whole list is compared, so a report on the valid INTRO_TITLE or OUTRO_THE_END would fail
    // too. The order is that of the objects in the scene.
    const std::vector<std::string> expected = {
        "Intro: no label INTRO_SKIP_TYPO in text/ui_en.txt",
        "Outro: no label OUTRO_THANKS_TYPO in text/ui_en.txt",
        "Yes: no label EXIT_YES_TYPO in text/ui_en.txt",
    };
    EXPECT_EQ(found, expected);
    UiText::Reload();
}

// The custom light is last writer wins: two enabled where the player stands (one zone, or two zones whose
// volumes overlap) are warned about; the check itself still passes.
TEST_F(FlowContentChecks, TwoCustomLightsEnabledInZonesLoadedTogetherAreWarnedAbout) {
    // Replaces the list from SetUp: the two added scenes bear the names of the zones, and that
    // name links a volume in S to the lights in its zone's scene.
    Write("build.json", R"({ "scenes": ["S", "TheBeginning", "Corridor"] })");
    // Builds one scene object whose light component is switched on or off; the object itself has
    // no other setting.
    auto light = [](const char* name, bool on) {
        return std::string(R"({ "name": ")") + name + R"(", "components": [ { "type": "CustomLight", "enabled": )" +
               (on ? "true" : "false") + " } ] }";
    };
    struct Case {
        const char* what;
        std::string beginning, corridor;
        float corridorVolumeX;  // the corridor volume's centre; the first zone's spans x 10..30
        const char* warnedPath;  // nullptr: no warning
        const char* message;
    };
    // The corridor volume is 20 wide. Centred at 35 it spans 25..45 and shares 25..30 with the
    // first zone; centred at 60 it spans 50..70 and touches nothing. The warning is expected on
    // the later light of a pair, with the earlier one named in its message.
    const Case cases[] = {
        {"one each, volumes overlap", light("RoomLight", true), light("HallLight", true), 35, "HallLight",
         "'RoomLight' of zone 'TheBeginning' is too, and the two zones load together"},
        {"one each, volumes apart", light("RoomLight", true), light("HallLight", true), 60, nullptr, ""},
        {"the other one switched off", light("RoomLight", true), light("HallLight", false), 35, nullptr, ""},
        {"two in one zone", light("RoomLight", true) + ", " + light("Lamp", true), light("HallLight", false), 60, "Lamp",
         "a second custom light enabled in zone 'TheBeginning' beside 'RoomLight'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        // Appended to the volume text, so it lands in S beside the first zone's volume; only its x
        // differs between cases.
        w.volume += R"(, { "name": "Zone_B", "transform": { "position": [)" + std::to_string(c.corridorVolumeX) + R"(, 1, 0] },
            "components": [ { "type": "BoxCollider", "fields": { "isTrigger": true, "size": [20, 6, 10] } },
                            { "type": "ZoneVolume", "fields": { "_zone": "Corridor" } } ] })";
        Write("scenes/S.scene.json", "{ \"scene\": \"S\", \"objects\": [" + w.Objects() + "] }");
        Write("scenes/TheBeginning.scene.json", "{ \"scene\": \"TheBeginning\", \"objects\": [" + c.beginning + "] }");
        Write("scenes/Corridor.scene.json", "{ \"scene\": \"Corridor\", \"objects\": [" + c.corridor + "] }");
        std::vector<ContentError> warnings;
        ContentCheckOptions o;
        o.prefabs = false;
        // Warnings go into this list and errors come back as the return value, so the two can be
        // judged apart.
        o.warnings = &warnings;
        auto errors = CheckContent(o);
        // A doubled light must only warn, so any error at all fails the case.
        for (const auto& e : errors) ADD_FAILURE() << e.ToString();
        if (!c.warnedPath) {
            for (const auto& e : warnings) ADD_FAILURE() << "unexpected warning: " << e.ToString();
            // Nothing is left to compare: the empty message of such a case is never looked at.
            continue;
        }
        // Stops the test before warnings[0] is read from an empty list. Exactly one also means
        // that a pair is reported once, not from both sides.
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].objectPath, c.warnedPath);
        EXPECT_NE(warnings[0].message.find(c.message), std::string::npos) << warnings[0].ToString();
    }
}

}  // namespace
}  // namespace bw
