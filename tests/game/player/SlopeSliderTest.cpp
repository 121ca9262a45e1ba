// The slide down steep slopes: which contacts start it, how it runs down, that it goes through the
// capsule's sweep (walls stop it), and that a respawn or a death ends it.
#include <gtest/gtest.h>

#include <cmath>

#include "game/player/MovementComponent.h"
#include "game/player/Player.h"
#include "game/player/SlopeSlider.h"
#include "game/support/BodyFixture.h"

namespace bw::test {
namespace {

constexpr float kDt = 1.0f / 60.0f;

// The normal of a slope `degrees` steep that falls away towards +z.
Vector3 SlopeNormal(float degrees) { return Quaternion::Euler(degrees, 0, 0) * Vector3::up(); }

class SlopeSliderTest : public BodyTest {
protected:
    SlopeSlider* Body(Vector3 at, bool capsule, bool player = false) {
        // The player's slope limit: slides start on contacts steeper than 55 degrees.
        return MakeBody<SlopeSlider>(at, capsule, [&](GameObject& go) {
            if (auto* cc = go.GetComponent<CharacterController>()) cc->SetSlopeLimit(55);
            if (player) go.AddComponent<Player>()->UniqueID = "Test/Player";
        });
    }
};

TEST_F(SlopeSliderTest, OnlyContactsSteeperThanTheLimitStartASlide) {
    struct Case { float degrees; bool slides; };
    for (const Case& c : {Case{30, false}, Case{54, false}, Case{56, true}, Case{60, true}, Case{89, true},
                          Case{90, false}, Case{120, false}, Case{180, false}}) {
        SlopeSlider* s = Body({}, false);
        Frames(2);  // contacts come with a frame time (the first frame has none)
        s->HandleSlope(SlopeNormal(c.degrees));
        EXPECT_EQ(s->IsSliding(), c.slides) << c.degrees;
        if (c.slides) {
            Vector3 v = s->SlideVelocity();
            float a = c.degrees / 57.29578f;
            EXPECT_NEAR(v.magnitude(), std::sin(a) * 9.81f * kDt, 1e-5f) << c.degrees;
            EXPECT_LT(v.y, 0) << c.degrees;  // downhill,
            EXPECT_GT(v.z, 0) << c.degrees;  // the way the slope falls
        } else {
            EXPECT_EQ(s->SlideVelocity(), Vector3::zero()) << c.degrees;
        }
        Object::DestroyImmediate(&s->gameObject());
    }
}

TEST_F(SlopeSliderTest, ASlideHoldsForAMomentAfterTheLastContactThenRunsDownWithTheDrag) {
    SlopeSlider* s = Body({0, 50, 0}, false);
    Frames(2);
    for (int i = 0; i < 60; ++i) s->HandleSlope(SlopeNormal(60));
    float start = s->SlideVelocity().magnitude();  // about 8.5 units a second
    Frames(1);
    Frames(7);  // 0.1 s without a steep contact: the slide flag is gone, the speed not yet
    EXPECT_FALSE(s->IsSliding());
    EXPECT_NEAR(s->SlideVelocity().magnitude(), start, 1e-4f);
    Frames(7);  // past 0.2 s it runs down at 10 a second
    float later = s->SlideVelocity().magnitude();
    EXPECT_LT(later, start);
    Frames(6);
    EXPECT_NEAR(s->SlideVelocity().magnitude(), std::max(0.0f, later - 6 * 10 * kDt), 1e-4f);
    Frames(60);
    EXPECT_EQ(s->SlideVelocity(), Vector3::zero());
    // A walkable contact brakes too.
    s->HandleSlope(SlopeNormal(60));
    s->HandleSlope(SlopeNormal(10));
    EXPECT_NEAR(s->SlideVelocity().magnitude(), std::max(0.0f, std::sin(60 / 57.29578f) * 9.81f * kDt - 10 * kDt), 1e-5f);
}

TEST_F(SlopeSliderTest, TheSlideIsSweptSoAWallStopsIt) {
    Box({0, -0.05f, 0}, {20, 0.1f, 20});  // floor, top at 0
    Box({0, 1.5f, 1.0f}, {6, 3, 0.1f});   // a thin wall 0.95 ahead
    SlopeSlider* s = Body({0, 0.98f, 0}, true);
    Frames(2);
    // A hard shove towards the wall, as from a steep face leaning that way.
    for (int i = 0; i < 100; ++i) s->HandleSlope(SlopeNormal(80));
    ASSERT_GT(s->SlideVelocity().z * kDt, 0.1f);  // more than the wall's thickness in one frame
    Frames(30);
    EXPECT_LT(s->transform().position().z, 0.95f - 0.3f + 0.01f);
    EXPECT_GE(s->transform().position().y, 0.97f);  // nor through the floor
}

TEST_F(SlopeSliderTest, ARespawnEndsTheSlideAndADeadPlayerDoesNotSlide) {
    SlopeSlider* s = Body({0, 50, 0}, false, true);
    Player* p = s->gameObject().GetComponent<Player>();
    Frames(1);
    for (int i = 0; i < 10; ++i) s->HandleSlope(SlopeNormal(60));
    p->Die(Vector3::zero(), false);
    Vector3 at = s->transform().position();
    Frames(5);
    EXPECT_EQ(s->transform().position(), at);
    p->Respawn();
    EXPECT_FALSE(s->IsSliding());
    EXPECT_EQ(s->SlideVelocity(), Vector3::zero());
    Vector3 there = s->transform().position();
    Frames(5);
    EXPECT_EQ(s->transform().position(), there);
}

}  // namespace
}  // namespace bw::test
