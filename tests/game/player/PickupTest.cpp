// Loose objects on the pointer: held along the line with their offset, twisted with it, righted after a drop
// before they fall, thrown with the speed of their last move.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "game/player/PickupBase.h"
#include "game/player/RemotePointer.h"
#include "game/support/ClockFixture.h"

namespace bw::test {
namespace {

class PickupTest : public ClockTest {
protected:
    template <class P = PickupBase>
    P* Make(const Vector3& at, const Quaternion& rotation = Quaternion::identity()) {
        GameObject* go = GameObject::Create("Bottle");
        go->SetActive(false);
        go->transform().SetPositionAndRotation(at, rotation);
        go->AddComponent<BoxCollider>()->SetSize({0.1f, 0.3f, 0.1f});
        go->AddComponent<Rigidbody>();
        P* p = go->AddComponent<P>();
        go->SetActive(true);
        return p;
    }
    RemotePointer* Pointer(const Vector3& at, const Quaternion& rotation = Quaternion::identity()) {
        auto* p = GameObject::Create("Pointer")->AddComponent<RemotePointer>();
        p->transform().SetPositionAndRotation(at, rotation);
        return p;
    }
};

TEST_F(PickupTest, HeldAlongTheLineWithItsOffsetAndTwistedWithIt) {
    RemotePointer* pointer = Pointer({0, 1, 0});
    // 2 units along the line and 0.1 to the side of it.
    PickupBase* p = Make({0.1f, 1, 2}, Quaternion::Euler(0, 30, 0));
    Frames(1);
    p->Pickup(pointer);
    EXPECT_TRUE(pointer->IsLockedDistance()) << "the line keeps its length while it holds something";
    EXPECT_TRUE(p->body()->isKinematic());
    EXPECT_EQ(p->holder(), pointer);
    // The pointer turns 90 degrees to the right and rises: the object keeps its place on the line.
    pointer->transform().SetPositionAndRotation({0, 1.5f, 0}, Quaternion::Euler(0, 90, 0));
    Frames(1);
    const float along = std::sqrt(0.1f * 0.1f + 4.0f);
    const Vector3 offset = Vector3(0.1f, 1, 2) - (Vector3(0, 1, 0) + Vector3(0, 0, 1) * along);
    const Vector3 want = Vector3(0, 1.5f, 0) + Vector3(1, 0, 0) * along + offset;
    EXPECT_LT(Vector3::Distance(p->transform().position(), want), 1e-4f);
    // Twisting the remote 90 degrees about its line twists the object 90 degrees about it.
    const Quaternion before = p->transform().rotation();
    pointer->transform().SetRotation(Quaternion::AngleAxis(90, Vector3(1, 0, 0)) * Quaternion::Euler(0, 90, 0));
    Frames(1);
    const Quaternion turn = p->transform().rotation() * Quaternion::Inverse(before);
    EXPECT_NEAR(Quaternion::Angle(turn, Quaternion::AngleAxis(90, Vector3(1, 0, 0))), 0, 0.5f);
    p->Drop();
    EXPECT_FALSE(pointer->IsLockedDistance());
    EXPECT_EQ(p->holder(), nullptr);
}

TEST_F(PickupTest, ADropRightsItOverASecondKeepingItsHeadingThenItFalls) {
    GameObject* floor = GameObject::Create("Floor");
    floor->transform().SetPosition({0, -0.5f, 0});
    floor->AddComponent<BoxCollider>()->SetSize({10, 1, 10});
    RemotePointer* pointer = Pointer({0, 1, 0});
    const Quaternion authored = Quaternion::Euler(0, 40, 0);
    PickupBase* p = Make({0, 0.15f, 1}, authored);  // resting on the floor
    // No turning before the first drop: nothing to right.
    Frames(30);
    EXPECT_NEAR(Quaternion::Angle(p->transform().rotation(), authored), 0, 0.1f);
    p->Pickup(pointer);
    pointer->transform().SetRotation(Quaternion::Euler(-40, 70, 25));  // aimed up and twisted
    Frames(1);
    p->Drop();
    const Vector3 dropped = p->transform().position();
    Frames(30);
    EXPECT_TRUE(p->body()->isKinematic()) << "still held in the air while it rights itself";
    EXPECT_LT(Vector3::Distance(p->transform().position(), dropped), 1e-4f);
    Frames(31);
    // Upright as it was when grabbed, with the heading it was dropped with.
    const float heading = (Quaternion::Euler(-40, 70, 25) * authored).eulerAngles().y;
    EXPECT_NEAR(Quaternion::Angle(p->transform().rotation(), Quaternion::Euler(0, heading, 0)), 0, 0.5f);
    Frames(5);
    EXPECT_FALSE(p->body()->isKinematic());
    Frames(60);
    EXPECT_LT(p->transform().position().y, dropped.y - 0.3f) << "then it falls";
}

TEST_F(PickupTest, AThrowPushesAlongTheLastMoveByItsSpeed) {
    struct Case {
        Vector3 moved;
        float dt;
        float multiplier;
        Vector3 force;
    };
    const Case cases[] = {
        {{0.05f, 0, 0}, 1.0f / 60, 1, {3, 0, 0}},
        {{0, 0, -0.05f}, 1.0f / 60, 2.5f, {0, 0, -7.5f}},
        {{0.05f, 0, 0}, 0, 1, {3, 0, 0}},  // a frame of no time: the target step
        {{0, 0, 0}, 1.0f / 60, 1, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        const Vector3 f = ThrowablePickup::ThrowForce(c.moved, c.dt, c.multiplier);
        EXPECT_TRUE(std::isfinite(f.x) && std::isfinite(f.y) && std::isfinite(f.z));
        EXPECT_LT(Vector3::Distance(f, c.force), 1e-3f) << c.dt << " " << c.multiplier;
    }
    // Let go mid-swing, it is dynamic at once and moves the way it was swung.
    RemotePointer* pointer = Pointer({0, 1, 0});
    auto* bottle = Make<ThrowablePickup>({0, 1, 1});
    bottle->body()->SetMass(0.05f);
    Frames(1);
    bottle->Pickup(pointer);
    for (int i = 0; i < 5; ++i) {
        pointer->transform().SetPosition({0.05f * float(i + 1), 1, 0});
        Frames(1);
    }
    bottle->Drop();
    EXPECT_FALSE(bottle->body()->isKinematic());
    const float x = bottle->transform().position().x;
    Frames(10);
    EXPECT_GT(bottle->transform().position().x, x + 0.01f);
}

TEST_F(PickupTest, TheHighlightIsClamped) {
    PickupBase* p = Make({0, 1, 0});
    for (auto [in, out] : {std::pair{2.0f, 1.0f}, std::pair{-1.0f, 0.0f}, std::pair{0.4f, 0.4f}}) {
        p->Highlight(in);
        EXPECT_FLOAT_EQ(p->highlight(), out);
    }
}

}  // namespace
}  // namespace bw::test
