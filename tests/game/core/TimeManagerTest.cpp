// The game clock's hitch cap and time scale, and the slow-motion curve.
#include <gtest/gtest.h>

#include <vector>

#include "game/support/ClockFixture.h"
#include "engine/base/Log.h"
#include "engine/math/Mathf.h"
#include "game/core/TimeManager.h"

namespace bw::test {

using TimeManagerTest = ClockTest;

TEST_F(TimeManagerTest, ALoneLongStepIsDroppedAndARunOfThemAdvancesByTheCap) {
    Frames(2);  // the first frame measures from Start, in the same frame
    struct Case {
        double step;
        float expected;
    };
    const Case cases[] = {
        {1.0 / 60.0, 1.0f / 60.0f}, {0.05, 0.05f}, {0.1, 0.1f},  // exactly 0.1 s is kept
        {0.15, 0.0f}, {0.02, 0.02f},                              // a lone hitch, then normal again
        {0.10005, 0.0f}, {1.0 / 60.0, 1.0f / 60.0f},              // just over the cap is a hitch too
        {0.5, 0.0f}, {0.11, 0.1f}, {0.3, 0.1f}, {0.11, 0.1f},     // a slow machine: capped, not frozen
        {0.02, 0.02f}, {0.2, 0.0f},                               // and the run ends with the first short step
    };
    for (const Case& c : cases) {
        engine->StepWith(c.step);
        EXPECT_NEAR(TimeManager::deltaTime(), c.expected, 1e-6f) << "step " << c.step;
        EXPECT_NEAR(TimeManager::UnscaledDeltaTime(), c.expected, 1e-6f) << "step " << c.step;
    }
}

TEST_F(TimeManagerTest, ExactTenthIsKeptLateInALongSession) {
    // A clock far from zero: float rounding of the difference must not turn a 0.1 s frame into a hitch.
    Frames(1);
    for (int i = 0; i < 36; ++i) engine->StepWith(99.9);  // an hour of real time, all hitches
    Frames(1);
    engine->StepWith(0.1);
    EXPECT_NEAR(TimeManager::deltaTime(), 0.1f, 1e-5f);
}

TEST_F(TimeManagerTest, DeltaTimeFollowsTheEngineTimeScale) {
    Frames(2, 0.02);
    Time::SetTimeScale(0.3f);
    Frames(1, 0.02);
    EXPECT_NEAR(TimeManager::deltaTime(), 0.3f * 0.02f, 1e-6f);
    EXPECT_NEAR(TimeManager::UnscaledDeltaTime(), 0.02f, 1e-6f);
}

TEST_F(TimeManagerTest, ASecondTimeManagerDestroysItsOwnObject) {
    Frames(1);
    GameObject* second = GameObject::Create("Time 2");
    second->AddComponent<TimeManager>();
    Ref<GameObject> secondRef = second;
    Ref<GameObject> firstRef = timeObject;
    Frames(1);
    EXPECT_FALSE(secondRef);
    EXPECT_TRUE(firstRef);
    engine->StepWith(0.04);
    EXPECT_NEAR(TimeManager::deltaTime(), 0.04f, 1e-6f);
}

TEST_F(TimeManagerTest, WithoutATimeManagerTheGameDoesNotAdvance) {
    Frames(3, 0.05);
    ASSERT_GT(TimeManager::deltaTime(), 0.0f);
    Object::DestroyImmediate(timeObject);
    EXPECT_EQ(TimeManager::deltaTime(), 0.0f);
    // A new one takes over as the instance.
    GameObject::Create("Time again")->AddComponent<TimeManager>();
    Frames(2, 0.05);
    EXPECT_NEAR(TimeManager::deltaTime(), 0.05f, 1e-6f);
}

// ---- slow motion ----

TEST(BulletTimeCurve, ScaleIsOnePointThreeMinusTSquaredClamped) {
    struct Case {
        float timer, scale;
    };
    const Case cases[] = {
        {0.0f, 1.0f}, {0.5f, 1.0f}, {0.547f, 1.0f}, {0.6f, 0.94f}, {0.7f, 0.81f}, {0.9f, 0.49f}, {1.0f, 0.3f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(Mathf::Clamp01(BulletTime::CurveScale(c.timer, 0.3f)), c.scale, 1e-5f) << "t " << c.timer;
}

class BulletTimeTest : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        bullet = GameObject::Create("BulletTime")->AddComponent<BulletTime>();
        Frames(1);
    }
    BulletTime* bullet = nullptr;
};

TEST_F(BulletTimeTest, TimeScaleIsUntouchedUntilFirstActivated) {
    Time::SetTimeScale(0.5f);
    Frames(10);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.5f);
    bullet->Off();  // switching off what was never on does not activate it either
    Frames(10);
    EXPECT_FLOAT_EQ(Time::timeScale(), 0.5f);
}

TEST_F(BulletTimeTest, SlowsDownAlongTheCurveAndBackInHalfASecondEachWay) {
    bullet->On();
    // 0.05 s of real time per frame moves the parameter by 0.1 (speed 2).
    const float expectedIn[] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.94f, 0.81f, 0.66f, 0.49f, 0.3f, 0.3f};
    for (float e : expectedIn) {
        Frames(1, 0.05);
        EXPECT_NEAR(Time::timeScale(), e, 1e-4f);
    }
    EXPECT_TRUE(bullet->BulletTimeOn());
    // The game clock slows with it.
    EXPECT_NEAR(TimeManager::deltaTime(), 0.3f * 0.05f, 1e-5f);

    bullet->Off();
    const float expectedOut[] = {0.49f, 0.66f, 0.81f, 0.94f, 1.0f, 1.0f};
    for (float e : expectedOut) {
        Frames(1, 0.05);
        EXPECT_NEAR(Time::timeScale(), e, 1e-4f);
    }
    // Once activated it keeps writing the scale, also when fully off.
    Time::SetTimeScale(0.7f);
    Frames(1, 0.05);
    EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
}

TEST_F(BulletTimeTest, OnAndOffWithinAQuarterSecondNeverLeavesFullSpeed) {
    bullet->On();
    for (int i = 0; i < 5; ++i) {  // 0.25 s: the parameter peaks at 0.5, below the 0.548 knee
        Frames(1, 0.05);
        EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    }
    bullet->Off();
    for (int i = 0; i < 10; ++i) {
        Frames(1, 0.05);
        EXPECT_FLOAT_EQ(Time::timeScale(), 1.0f);
    }
}

TEST_F(BulletTimeTest, TheTransitionIsAnnouncedOnlyOnAChange) {
    static std::vector<bool> seen;
    seen.clear();
    BulletTime::SetTransitionHandler([](bool into) { seen.push_back(into); });
    bullet->On();
    bullet->On();
    bullet->Off();
    bullet->Off();
    BulletTime::SetTransitionHandler(nullptr);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

}  // namespace bw::test
