// The player's debug toggles offer the label of the real state, whatever changed it.
#include <gtest/gtest.h>

#include <functional>

#include "game/support/ClockFixture.h"
#include "engine/physics/CharacterController.h"
#include "game/core/TimeManager.h"
#include "game/player/MovementComponent.h"
#include "game/player/Player.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/VRController.h"

namespace bw::test {

// Builds one rig with the movement, VR controller and player components, plus a separate
// bullet-time object, so that every command can be run by its label and checked against the
// component holding the state.
class PlayerCommandsTest : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        // The menu is reached through static calls, not through an object of this fixture, so it
        // is cleared before and after each test to keep commands from carrying over.
        MxDebugMenu::Clear();
        GameObject* rig = GameObject::Create("Rig");
        rig->AddComponent<CharacterController>();
        auto* movement = rig->AddComponent<MovementComponent>();  // where gravity lives
        vr = rig->AddComponent<VRController>();
        // The scene names the body's movement for the rig.
        const FieldInfo* f = vr->GetTypeInfo().FindField("_movementComponent");
        // A fatal failure here ends SetUp early, and gtest then skips the test body, so the still
        // null player and bullet are not dereferenced.
        ASSERT_NE(f, nullptr);
        *static_cast<Ref<Component>*>(f->Addr(static_cast<Component*>(vr))) = movement;
        player = rig->AddComponent<Player>();
        bullet = GameObject::Create("BulletTime")->AddComponent<BulletTime>();
        // Runs only once the movement reference is set, so the first frame sees the complete rig.
        Frames(1);
    }
    void TearDown() override {
        ClockTest::TearDown();
        MxDebugMenu::Clear();
    }
    VRController* vr = nullptr;
    Player* player = nullptr;
    BulletTime* bullet = nullptr;
};

TEST_F(PlayerCommandsTest, EachToggleFollowsItsStateWhenSomethingElseChangesIt) {
    struct Toggle {
        const char* first;
        const char* second;
        std::function<void(bool)> setElsewhere;  // true: the state the second label undoes
        std::function<bool()> inSecondState;
    };
    // Gravity is the inverted row: setElsewhere(true) calls SetUseGravity(false), and
    // inSecondState then reads !UseGravity() as true.
    const Toggle toggles[] = {
        {"Commands/Bullet time on", "Commands/Bullet time off",
         [&](bool on) { on ? bullet->On() : bullet->Off(); }, [&] { return bullet->BulletTimeOn(); }},
        {"Commands/Turn off gravity", "Commands/Turn on gravity", [&](bool off) { vr->SetUseGravity(!off); },
         [&] { return !vr->UseGravity(); }},
        {"Commands/Block movement", "Commands/Unblock movement",
         [&](bool block) { block ? vr->BlockMovement() : vr->UnblockMovement(); },
         [&] { return vr->IsMovementBlocked(); }},
        {"Commands/God mode on", "Commands/God mode off", [&](bool on) { player->GodMode = on; },
         [&] { return player->GodMode; }},
    };
    for (const Toggle& t : toggles) {
        t.setElsewhere(false);
        EXPECT_TRUE(MxDebugMenu::RunCommand(t.first)) << t.first;
        EXPECT_TRUE(t.inSecondState()) << t.first;
        // Changes the state without going through the menu, so a label remembered from the last
        // command would now be stale.
        t.setElsewhere(false);  // a death, a cut-scene, a respawn
        EXPECT_FALSE(MxDebugMenu::RunCommand(t.second)) << t.second << " would do the opposite now";
        EXPECT_TRUE(MxDebugMenu::RunCommand(t.first)) << t.first;
        EXPECT_TRUE(t.inSecondState()) << t.first;
        // Undoing through the menu also leaves this toggle in its first state before the next row
        // runs.
        EXPECT_TRUE(MxDebugMenu::RunCommand(t.second)) << t.second;
        EXPECT_FALSE(t.inSecondState()) << t.second;
    }
}

}  // namespace bw::test
