// The content rules of the floors' sounds: a floor kind's box must be a trigger over a floor, every Footsteps
// must have takes for each kind a box names, and its source. Each case is a small scene with one fault.
#include <gtest/gtest.h>

#include "engine/content/ContentChecker.h"
#include "game/Register.h"
#include "support/ContentFolderFixture.h"

namespace bw {
namespace {

// The defaults make a faultless scene. A case spoils one field, then Objects() joins the pieces,
// which are raw JSON text, so whatever a case puts in must still fit the text around it.
struct Floors {
    std::string floor = R"({ "name": "Floor", "transform": { "position": [0, -0.1, 0] },
        "components": [ { "type": "BoxCollider", "fields": { "size": [20, 0.2, 20] } } ] })";
    std::string volumeBox = R"({ "type": "BoxCollider", "fields": { "isTrigger": true, "size": [4, 2.4, 4] } })";
    std::string kind = "Metal";
    // The floor's top lies at y 0 (centre -0.1, height 0.2), and a box 2.4 high centred at 1.2
    // spans 0 to 2.4, so it just stands on it. At 6 it spans 4.8 to 7.2 and has no floor inside.
    float volumeY = 1.2f;
    std::string metalSteps = R"(["audio/Step"])";
    // The comma belongs to this piece, so clearing it leaves valid JSON before "_woodSteps".
    std::string source = R"("_source": { "ref": "src" },)";
    std::string Objects() const {
        // An emptied box takes its comma with it; otherwise the component list would open with a
        // comma and the scene would fail as bad JSON instead of for the missing box.
        std::string volume = R"({ "name": "Grate", "transform": { "position": [2, )" + std::to_string(volumeY) +
                             R"(, 0] }, "components": [ )" + volumeBox +
                             (volumeBox.empty() ? "" : ", ") + R"({ "type": "FloorKindVolume", "fields": { "_kind": ")" +
                             kind + R"(" } } ] })";
        std::string body = R"({ "name": "Body", "id": "src", "components": [ { "type": "AudioSource" },
            { "type": "Footsteps", "fields": { )" + source + R"( "_woodSteps": ["audio/Step"], "_metalSteps": )" +
                           metalSteps + " } } ] }";
        return floor + ", " + volume + ", " + body;
    }
};

class FootstepContentChecks : public test::ContentFolderTest {
protected:
    void SetUp() override {
        ContentFolderTest::SetUp();
        RegisterGameComponents();
        Write("build.json", R"({ "scenes": ["S"] })");
        Write("audio/Step.json", R"({"length": 0.1, "rate": 8000, "layers": [{"wave": "brown"}]})");
    }
};

TEST_F(FootstepContentChecks, EachRuleReportsItsFault) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas capture nothing.
        void (*change)(Floors&);
        const char* path;     // null: no fault
        const char* message;  // of the fault, or of a warning when `warning`
        bool warning;
    };
    const Case cases[] = {
        {"a grate as it should be", [](Floors&) {}, nullptr, nullptr, false},
        {"no box", [](Floors& f) { f.volumeBox.clear(); }, "Grate", "needs a box collider", false},
        {"a solid box",
         [](Floors& f) { f.volumeBox = R"({ "type": "BoxCollider", "fields": { "size": [4, 2.4, 4] } })"; }, "Grate",
         "must be a trigger", false},
        {"a kind without takes", [](Floors& f) { f.metalSteps = "[]"; }, "Grate", "no takes for Metal", false},
        {"no source for the steps", [](Floors& f) { f.source.clear(); }, "Body", "no audio source", false},
        {"a box in the air", [](Floors& f) { f.volumeY = 6; }, "Grate", "no floor inside its box", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Floors for each case keeps one case's fault out of the next; the scene file is
        // simply overwritten.
        Floors f;
        c.change(f);
        Write("scenes/S.scene.json", "{ \"scene\": \"S\", \"standalone\": true, \"objects\": [" + f.Objects() + "] }");
        std::vector<ContentError> warnings;
        auto errors = CheckContent({{}, false, &warnings});
        std::string all;
        for (const auto& e : errors) all += e.ToString() + "\n";
        for (const auto& e : warnings) all += "warning: " + e.ToString() + "\n";
        // The faultless case must be silent in both lists, warnings included.
        if (!c.path) {
            EXPECT_TRUE(errors.empty() && warnings.empty()) << all;
            continue;
        }
        bool found = false;
        // A fault must sit in the list the case names: a warning reported as an error fails. Other
        // reports beside it are tolerated, and the message needs to match only in part.
        for (const auto& e : c.warning ? warnings : errors)
            found = found || (e.objectPath == c.path && e.message.find(c.message) != std::string::npos);
        EXPECT_TRUE(found) << all;
    }
}

}  // namespace
}  // namespace bw
