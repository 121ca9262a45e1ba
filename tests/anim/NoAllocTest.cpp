// Animation events every few frames into handlers on the figure and on its parent allocate nothing once
// running (zombies fire steps and danger windows all the time): counted with a replaced global operator new.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/anim/AnimationSystem.h"
#include "engine/anim/Animator.h"
#include "engine/anim/Register.h"
#include "engine/core/Core.h"

#include "support/CountingAllocator.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

class Tally : public Behaviour {
    BW_COMPONENT(Tally, Behaviour)
public:
    int steps = 0;
    void Step() { ++steps; }
    static void DescribeFields(FieldTable& t) { t.Method("Step", &Tally::Step); }
};

class Grip : public Behaviour {
    BW_COMPONENT(Grip, Behaviour)
public:
    int hands = 0;
    void HandOn(int side) { hands += side; }
    static void DescribeFields(FieldTable& t) { t.Method("HandOn", &Grip::HandOn); }
};

class Quiet : public Behaviour {
    BW_COMPONENT(Quiet, Behaviour)
};

TEST(AnimationEvents, FiredEveryFewFramesIntoSeveralComponentsAllocateNothing) {
    const fs::path root = fs::temp_directory_path() / ("bw_anim_noalloc_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "clips" / "test");
    fs::create_directories(root / "animators");
    // Steps four times a second on the figure; the hand event is handled by the parent only.
    std::ofstream(root / "clips/test/Shamble.json") << R"({"length": 1, "wrap": "loop",
        "tracks": [ {"path": "Armature", "position": [[0, 0, 0, 0], [1, 0, 0, 1]]} ],
        "events": [ {"function": "Step", "time": 0.1}, {"function": "Step", "time": 0.35},
                    {"function": "Step", "time": 0.6}, {"function": "Step", "time": 0.85},
                    {"function": "HandOn", "time": 0.5, "int": 1} ]})";
    std::ofstream(root / "animators/Shamble.json")
        << R"({ "layers": [ { "name": "Base", "states": [ {"name": "Walk", "clip": "test/Shamble"} ] } ] })";
    Resources::SetContentRoot(root);
    RegisterAnimComponents();
    {
        EngineConfig cfg;
        cfg.virtualClock = true;
        cfg.fixedFrameTime = 1.0 / 60.0;
        Engine engine(cfg);
        SceneManager::SetBuildList({"Main"});
        SceneManager::CreateScene("Main");
        AnimationSystem::Get();
        GameObject* body = GameObject::Create("Body");
        auto* grip = body->AddComponent<Grip>();
        GameObject* figure = GameObject::Create("Figure", &body->transform());
        figure->SetActive(false);
        GameObject::Create("Armature", &figure->transform());
        auto* animator = figure->AddComponent<Animator>();
        animator->SetController(Resources::Load<AnimatorController>("animators/Shamble"));
        figure->AddComponent<Quiet>();
        auto* figureTally = figure->AddComponent<Tally>();
        figure->AddComponent<Quiet>();
        auto* secondTally = figure->AddComponent<Tally>();
        figure->SetActive(true);
        for (int i = 0; i < 120; ++i) engine.Step();  // warm-up: the first loop grows whatever lists it needs

        const int stepsBefore = figureTally->steps;
        const int handsBefore = grip->hands;
        test::AllocationCounter count;
        for (int i = 0; i < 240; ++i) engine.Step();  // four seconds
        const long allocations = count.count();
        EXPECT_EQ(allocations, 0);
        EXPECT_GE(figureTally->steps - stepsBefore, 15);
        EXPECT_EQ(secondTally->steps, figureTally->steps);
        EXPECT_EQ(grip->hands - handsBefore, 4);
    }
    AnimationSystem::Terminate();
    fs::remove_all(root);
}

}  // namespace
}  // namespace bw
