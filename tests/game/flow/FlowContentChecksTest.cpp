// The flow's content rules: poses need floors, checkpoints need their box and the right zone volumes,
// volumes keep off the origin. Each case is a small scene set with one fault.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/content/ContentChecker.h"
#include "engine/core/Core.h"
#include "engine/platform/Modules.h"
#include "game/Register.h"

namespace bw {
namespace {

// A floor, a zone volume around x 10..30, a checkpoint at x 20, the new-game and menu poses on floors.
struct World {
    std::string floor = R"({ "name": "Floor", "transform": { "position": [20, -0.1, 0] },
        "components": [ { "type": "BoxCollider", "fields": { "size": [20, 0.2, 10] } } ] })";
    std::string menuFloor = R"({ "name": "MenuFloor", "transform": { "position": [-200, -0.1, 0] },
        "components": [ { "type": "BoxCollider", "fields": { "size": [4, 0.2, 4] } } ] })";
    std::string volume = R"({ "name": "Zone_A", "transform": { "position": [20, 1, 0] },
        "components": [ { "type": "BoxCollider", "fields": { "isTrigger": true, "size": [20, 6, 10] } },
                        { "type": "ZoneVolume", "fields": { "_zone": "TheBeginning" } } ] })";
    std::string checkpoint = R"({ "name": "CP", "transform": { "position": [20, 0.9, 0] },
        "components": [ { "type": "BoxCollider", "fields": { "isTrigger": true, "size": [2, 2, 2] } },
                        { "type": "CheckpointTrigger" } ] })";
    std::string poses = R"({ "name": "Start", "id": "start", "transform": { "position": [15, 0.9, 0] } },
      { "name": "Menu", "id": "menu", "transform": { "position": [-200, 0.9, 0] } },
      { "name": "GameController", "components": [ { "type": "GameController",
          "fields": { "StartNewGameTransform": { "ref": "start" }, "MainMenuTransform": { "ref": "menu" } } } ] })";
    std::string Objects() const {
        return floor + ", " + (menuFloor.empty() ? "" : menuFloor + ", ") + volume + ", " + checkpoint + ", " + poses;
    }
};

class FlowContentChecks : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("bw_flowcheck_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        Resources::SetContentRoot(root);
        EngineConfig cfg;
        cfg.virtualClock = true;
        engine = std::make_unique<Engine>(cfg);
        RegisterEngineComponents();
        RegisterGameComponents();
        Write("build.json", R"({ "scenes": ["S"] })");
    }
    void TearDown() override {
        engine.reset();
        std::filesystem::remove_all(root);
    }
    void Write(const std::string& rel, const std::string& text) {
        auto p = root / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }
    std::vector<ContentError> Check(const World& w) {
        Write("scenes/S.scene.json", "{ \"scene\": \"S\", \"objects\": [" + w.Objects() + "] }");
        return CheckContent({{}, false});
    }
    std::filesystem::path root;
    std::unique_ptr<Engine> engine;
};

TEST_F(FlowContentChecks, EachRuleFailsOnItsFault) {
    EXPECT_TRUE(Check(World{}).empty()) << Check(World{})[0].ToString();

    struct Case {
        const char* what;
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
             w.volume.replace(at, 12, "Elsewhere");
         },
         "GameController", "outside TheBeginning's zone volume"},
        {"volume over the origin",
         [](World& w) {
             w.volume += R"(, { "name": "Zone_C", "components": [ { "type": "BoxCollider", "fields": { "isTrigger": true } },
                                                                { "type": "ZoneVolume", "fields": { "_zone": "C" } } ] })";
         },
         "Zone_C", "covers the origin"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        c.change(w);
        auto errors = Check(w);
        bool found = false;
        std::string all;
        for (const auto& e : errors) {
            all += e.ToString() + "\n";
            found = found || (e.objectPath == c.path && e.message.find(c.message) != std::string::npos);
        }
        EXPECT_TRUE(found) << all;
    }
}

}  // namespace
}  // namespace bw
