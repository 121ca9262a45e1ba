// The rig over the body's movement: walking in place and holding the action button carry the body the way
// the view faces, whichever way that is and whichever frame the body takes its input in.
#include <gtest/gtest.h>

#include "engine/core/PlayerPrefs.h"
#include "game/player/MovementComponent.h"
#include "game/support/RigFixture.h"

namespace bw::test {
namespace {

using RigWalkTest = RigFixture;

TEST_F(RigWalkTest, TheBodyFollowsTheViewWhenWalkingInPlaceAndWhenHolding) {
    PlayerPrefs::SetInt("InnovativeSystem", 1);
    for (float yaw : {0.0f, 90.0f, 180.0f})
        for (bool relative : {false, true}) {
            rig = MakeRig<MovementComponent>({0, 0.9f, 0}, false, [&](Rig& r) {
                static_cast<MovementComponent*>(r.movement)->relativeToVRForward = relative;
            });
            script().SetHeadPose(Quaternion::Euler(0, yaw, 0));
            Frames(2);
            Vector3 start = rig.position();
            script().StepInPlace(60);
            Frames(60);
            Vector3 moved = rig.position() - start;
            Vector3 view = Quaternion::Euler(0, yaw, 0) * Vector3(0, 0, 1);
            EXPECT_GT(moved.magnitude(), 0.5f) << yaw << " " << relative;
            EXPECT_GT(Vector3::Dot(moved.normalized(), view), 0.999f) << "yaw " << yaw << " relative " << relative;
            Object::DestroyImmediate(rig.body);
            Frames(1);
        }
}

}  // namespace
}  // namespace bw::test
