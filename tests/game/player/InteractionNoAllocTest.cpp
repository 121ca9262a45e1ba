// The player's interaction frame allocates nothing once warm: standing among points, the gaze moving
// between their buttons, using them, the rings following the head. (A point coming into reach switches its
// buttons' colliders on, which the physics module builds then: that is once per approach, not per frame.)
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Core.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Register.h"
#include "engine/render/Camera.h"
#include "game/core/LayerManager.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionPoint.h"
#include "game/player/PlayerInteraction.h"
#include "game/support/ClockFixture.h"

#include "support/CountingAllocator.h"

namespace bw::test {
namespace {

class InteractionAllocations : public ClockTest {};

TEST_F(InteractionAllocations, TheInteractionFrameAllocatesNothingOnceWarm) {
    Resources::SetContentRoot(std::filesystem::path(BW_SOURCE_DIR) / "content");
    RegisterPhysicsComponents();
    GameObject* camObject = GameObject::Create("MainCamera");
    camObject->SetTag("MainCamera");
    camObject->AddComponent<Camera>();
    Transform& cam = camObject->transform();
    // A row of points with four buttons each along a corridor, and a wall with gaps between some of them.
    for (int i = 0; i < 24; ++i) {
        GameObject* go = GameObject::Create("Point");
        go->transform().SetPosition({float(i) * 0.7f, 1.2f, 0.8f});
        auto* p = go->AddComponent<InteractionPoint>();
        p->SetBlockingLayers(LayerMask(1 << LayerManager::DefaultLayer()));
        for (int b = 0; b < 4; ++b) {
            GameObject* button = GameObject::Create("Button", &go->transform());
            button->AddComponent<BoxCollider>()->SetSize({0.2f, 0.2f, 0.05f});
            button->AddComponent<InteractionButton>();
        }
        if (i % 5 == 2) {
            GameObject* wall = GameObject::Create("Wall");
            wall->transform().SetPosition({float(i) * 0.7f, 1.2f, 0.45f});
            wall->AddComponent<BoxCollider>()->SetSize({0.5f, 2, 0.05f});
        }
    }
    PlayerInteraction interaction;
    PlayerInteraction::Settings settings;
    auto frame = [&](int i, bool walking) {
        // Walking up and down the corridor (or standing, with the head bobbing a little), the gaze sweeping
        // across the buttons ahead.
        float x = walking ? 2 + 10 * (0.5f - 0.5f * std::cos(float(i) * 0.01f)) : 7 + 0.02f * std::sin(float(i) * 0.1f);
        PlayerInteraction::View view;
        view.bodyPosition = {x, 0.9f, 0};
        view.eyePosition = {x, 1.6f, 0};
        float sweep = std::sin(float(i) * 0.05f) * 0.65f;
        view.gazeForward = Vector3(sweep, -0.5f, 1).normalized();
        cam.SetPosition(view.eyePosition);
        cam.SetForward(view.gazeForward);
        engine->StepWith(1.0 / 60.0);
        interaction.Step(view, settings);
        if (i % 17 == 0) interaction.UseCurrentButton();
    };
    for (int i = 0; i < 700; ++i) frame(i, true);  // warm: every point has come into reach and left again
    for (int i = 0; i < 60; ++i) frame(i, false);
    long shown = 0, currentFrames = 0;
    {
        AllocationCounter counter;
        for (int i = 60; i < 660; ++i) {
            frame(i, false);
            shown += long(interaction.CurrentPoints().size());
            currentFrames += interaction.CurrentButton() ? 1 : 0;
        }
        EXPECT_EQ(counter.count(), 0);
    }
    EXPECT_GT(shown, 0);  // the frames did find points
    EXPECT_GT(currentFrames, 0);  // and buttons under the gaze
}

}  // namespace
}  // namespace bw::test
