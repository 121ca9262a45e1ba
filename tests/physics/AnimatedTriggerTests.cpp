// A hand volume on an animated bone: a trigger without a rigidbody, moved by writing its transform and
// switched on only for a strike. It must report the player's capsule it is switched on inside.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/Core.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsSystem.h"
#include "engine/physics/Register.h"

namespace bw {

class HandTouchRecorder : public Behaviour {
    BW_COMPONENT(HandTouchRecorder, Behaviour)
public:
    int enter = 0, exit = 0;
    std::string last;
    void OnTriggerEnter(Collider& c) override {
        ++enter;
        last = c.gameObject().name();
    }
    void OnTriggerExit(Collider&) override { ++exit; }
};

namespace {

constexpr float kStep = 0.02f;

class AnimatedTrigger : public ::testing::Test {
protected:
    void SetUp() override {
        Resources::SetContentRoot(std::filesystem::path(BW_SOURCE_DIR) / "content");
        RegisterPhysicsComponents();
        EngineConfig cfg;
        cfg.virtualClock = true;
        cfg.fixedFrameTime = kStep;
        engine = std::make_unique<Engine>(cfg);
        Time::SetFixedDeltaTime(kStep);
        SceneManager::CreateScene("Main");

        GameObject* floor = GameObject::Create("Floor");
        floor->transform().SetPosition({0, -0.5f, 0});
        floor->AddComponent<BoxCollider>()->SetSize({20, 1, 20});

        player = GameObject::Create("Player");
        player->SetLayer(LayerMask::NameToLayer("Player"));
        player->transform().SetPosition({0, 0.9f, 0});
        auto* cc = player->AddComponent<CharacterController>();
        cc->SetHeight(1.8f);
        cc->SetRadius(0.3f);
        playerSeen = player->AddComponent<HandTouchRecorder>();

        // Body, armature, bone: the hand sphere sits three levels down, none of them a rigidbody.
        GameObject* body = GameObject::Create("Zombie");
        body->SetLayer(LayerMask::NameToLayer("Zombie"));
        body->transform().SetPosition({0, 0, 2});
        GameObject* arm = GameObject::Create("Arm");
        arm->transform().SetParent(&body->transform(), false);
        hand = GameObject::Create("Hand");
        hand->SetLayer(LayerMask::NameToLayer("Zombie"));
        hand->transform().SetParent(&arm->transform(), false);
        hand->transform().SetLocalPosition({0, 1.2f, -0.5f});  // reaching, but short of the capsule
        sphere = hand->AddComponent<SphereCollider>();
        sphere->SetRadius(0.12f);
        sphere->SetIsTrigger(true);
        sphere->SetEnabled(false);
        handSaw = hand->AddComponent<HandTouchRecorder>();
        engine->Step();
    }
    void TearDown() override { engine.reset(); }

    std::unique_ptr<Engine> engine;
    GameObject* player = nullptr;
    GameObject* hand = nullptr;
    SphereCollider* sphere = nullptr;
    HandTouchRecorder* handSaw = nullptr;
    HandTouchRecorder* playerSeen = nullptr;
};

}  // namespace

TEST_F(AnimatedTrigger, SwitchedOnInsideTheCapsuleEntersOnTheNextStep) {
    // The animation lunges the bone into the capsule while the window is still shut: nothing.
    hand->transform().SetPosition({0.05f, 1.2f, 0.1f});
    engine->Step();
    EXPECT_EQ(handSaw->enter, 0);
    // The danger window opens with the hand already inside.
    sphere->SetEnabled(true);
    engine->Step();
    EXPECT_EQ(handSaw->enter, 1);
    EXPECT_EQ(handSaw->last, "Player");
    EXPECT_EQ(playerSeen->enter, 1);
    // Staying inside gives no second enter; closing the window gives no exit.
    engine->Step();
    sphere->SetEnabled(false);
    engine->Step();
    EXPECT_EQ(handSaw->enter, 1);
    EXPECT_EQ(handSaw->exit, 0);
    // The next swing's window opens inside again: a fresh enter.
    sphere->SetEnabled(true);
    engine->Step();
    EXPECT_EQ(handSaw->enter, 2);
}

TEST_F(AnimatedTrigger, ABoneSweptIntoTheCapsuleWhileOnEnters) {
    sphere->SetEnabled(true);
    engine->Step();
    EXPECT_EQ(handSaw->enter, 0);
    // The arm, not the hand, is what the animation turns: the child's world position follows.
    Transform* arm = hand->transform().parent();
    arm->SetLocalPosition({0, 0, -1.5f});
    engine->Step();
    EXPECT_EQ(handSaw->enter, 1);
    arm->SetLocalPosition({0, 0, 0});
    engine->Step();
    EXPECT_EQ(handSaw->exit, 1);
}

}  // namespace bw
