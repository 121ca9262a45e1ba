// Teleport points: the command they form, and where it puts the rig.
#include <gtest/gtest.h>

#include "game/support/ClockFixture.h"
#include "game/devtools/TeleportPoint.h"
#include "game/vr/VRController.h"

namespace bw::test {

using TeleportPointTest = ClockTest;

TEST_F(TeleportPointTest, FormsItsCommandWithoutRegisteringIt) {
    MxDebugMenu::Clear();
    GameObject* rig = GameObject::Create("Rig");
    rig->AddComponent<VRController>();
    GameObject* point = GameObject::Create("Point");
    point->transform().SetPosition({4, 0, -2});
    auto* tp = point->AddComponent<TeleportPoint>();
    // _name is set by the scene author; write it the way the scene loader does.
    const FieldInfo* name = tp->GetTypeInfo().FindField("_name");
    ASSERT_NE(name, nullptr);
    FieldReadContext ctx;
    name->access->Read(Json("Boiler room"), name->Addr(static_cast<Component*>(tp)), ctx);
    Frames(1);
    EXPECT_EQ(tp->CommandPath(), "Teleports/Boiler room");
    EXPECT_FALSE(MxDebugMenu::HasCommand("Teleports/Boiler room"));
    ASSERT_TRUE(tp->Command());
    tp->Command()();
    EXPECT_EQ(rig->transform().position(), Vector3(4, 0, -2));
}

}  // namespace bw::test
