// The fader: the fade's phases and timing, the gate, events, refusals, forced restarts and the image.
#include <gtest/gtest.h>

#include "game/support/ClockFixture.h"
#include "engine/base/Log.h"
#include "engine/render/UI.h"
#include "game/presentation/Fader.h"

namespace bw::test {

using namespace FadeScreenStates;

class FaderTest : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        faderObject = GameObject::Create("Fader");
        image = faderObject->AddComponent<Image>();
        fader = faderObject->AddComponent<Fader>();
        Frames(2);
    }
    // Frames of 10 ms until pred holds; returns how many it took, or -1 after `limit`.
    template <class P>
    int FramesUntil(P pred, int limit = 2000) {
        for (int i = 1; i <= limit; ++i) {
            Frames(1, 0.01);
            if (pred()) return i;
        }
        return -1;
    }
    bool In(auto tag) const { return fader->stateMachine()->IsInState<decltype(tag)>(); }

    GameObject* faderObject = nullptr;
    Image* image = nullptr;
    Fader* fader = nullptr;
    int fadedOut = 0, fadedIn = 0;
    bool gate = false;
};

TEST_F(FaderTest, AFullFadeRunsItsPhasesAndHoldsBlackUntilTheGateOpens) {
    EXPECT_FALSE(fader->IsFading());
    EXPECT_FALSE(image->enabled());  // a clear fader draws nothing
    fader->StartFade([&] { ++fadedOut; }, [&] { ++fadedIn; }, [&] { return gate; }, 2.0f, 0.0f, false);
    EXPECT_TRUE(fader->IsFading());

    // Speed 2: the wait of 0 ends on the first frame, then the fade-out takes 0.5 s.
    Frames(1, 0.01);
    EXPECT_TRUE(In(FadeOut{}));
    float last = 0;
    int frames = FramesUntil([&] {
        EXPECT_GE(fader->Alpha(), last);  // darkens monotonically
        last = fader->Alpha();
        return fadedOut > 0;
    });
    EXPECT_NEAR(frames, 50, 1);
    EXPECT_GE(fader->Alpha(), 1.0f);
    EXPECT_TRUE(image->enabled());
    EXPECT_NEAR(image->color().a, 1.0f, 1e-6f);
    EXPECT_EQ(image->color().r, 0.0f);

    // The gate holds the black screen for as long as it stays shut; the fade-out callback ran once.
    Frames(300, 0.01);
    EXPECT_TRUE(In(WaitToFadeIn{}));
    EXPECT_EQ(fadedOut, 1);
    EXPECT_EQ(fadedIn, 0);
    EXPECT_GE(fader->Alpha(), 1.0f);

    gate = true;
    frames = FramesUntil([&] { return fadedIn > 0; });
    EXPECT_NEAR(frames, 51, 2);
    EXPECT_FALSE(fader->IsFading());
    EXPECT_EQ(fader->Alpha(), 0.0f);
    Frames(1, 0.01);
    EXPECT_FALSE(image->enabled());
    EXPECT_EQ(fadedOut, 1);
    EXPECT_EQ(fadedIn, 1);
}

TEST_F(FaderTest, WaitToFadeIsMeasuredInSecondsTimesSpeed) {
    fader->StartFade(nullptr, nullptr, nullptr, 2.0f, 1.0f, false);
    int frames = FramesUntil([&] { return In(FadeOut{}); });
    EXPECT_NEAR(frames, 50, 1);  // 1 / 2 s
}

TEST_F(FaderTest, EventsFireOnceInListOrderAtTheirProgress) {
    std::vector<std::string> order;
    std::vector<FadeEvent> events = {FadeEvent([&] { order.push_back("0.4"); }, 0.4f),
                                     FadeEvent([&] { order.push_back("0"); }, 0.0f),
                                     FadeEvent([&] { order.push_back("never"); }, 1.5f),
                                     FadeEvent([&] { order.push_back("0.4b"); }, 0.4f)};
    float alphaAtFirst = -1;
    events[1].Callback = [&] {
        order.push_back("0");
        alphaAtFirst = fader->Alpha();
    };
    fader->StartFade([&] { ++fadedOut; }, nullptr, nullptr, 1.0f, 0.0f, false, std::move(events));
    Frames(1, 0.01);  // wait over
    Frames(1, 0.01);  // first fade-out frame
    EXPECT_EQ(order, std::vector<std::string>{"0"});
    EXPECT_NEAR(alphaAtFirst, 0.0001f, 1e-5f);
    FramesUntil([&] { return fadedOut > 0; });
    EXPECT_EQ(order, (std::vector<std::string>{"0", "0.4", "0.4b"}));
    for (const FadeEvent& e : fader->stateMachine()->FadeEvents) EXPECT_EQ(e.WasCalled(), e.Time <= 1.0f);
}

TEST_F(FaderTest, ASecondFadeIsRefusedUnlessForced) {
    int refused = 0;
    fader->StartFade([&] { ++fadedOut; }, nullptr, [&] { return gate; }, 2.0f, 0.0f, false);
    Frames(20, 0.01);
    LogCapture log;
    fader->StartFade([&] { ++refused; }, [&] { ++refused; }, nullptr, 2.0f, 0.0f, false);
    EXPECT_TRUE(log.Contains(Fader::BUSY_MESSAGE));
    FramesUntil([&] { return fadedOut > 0; });
    gate = true;
    FramesUntil([&] { return !fader->IsFading(); });
    EXPECT_EQ(refused, 0);  // the refused caller's callbacks never run

    // A forced fade restarts from the wait; its fade-out starts from clear (the documented flash).
    gate = false;
    int forced = 0;
    fader->StartFade([&] { ++fadedOut; }, nullptr, [&] { return gate; }, 2.0f, 0.0f, false);
    FramesUntil([&] { return fadedOut > 1; });
    EXPECT_TRUE(In(WaitToFadeIn{}));
    fader->StartFade([&] { ++forced; }, nullptr, nullptr, 2.0f, 0.0f, true);
    EXPECT_TRUE(In(WaitToFadeOut{}));
    Frames(2, 0.01);
    EXPECT_LT(fader->Alpha(), 0.01f);
    FramesUntil([&] { return !fader->IsFading(); });
    EXPECT_EQ(forced, 1);
    EXPECT_EQ(fadedOut, 2);
}

TEST_F(FaderTest, FadeFromBlackIsRefusedWhileFadingAndOtherwiseOnlyFadesIn) {
    fader->StartFade(nullptr, nullptr, [&] { return gate; }, 2.0f, 0.0f, false);
    FramesUntil([&] { return In(WaitToFadeIn{}); });
    LogCapture log;
    fader->StartFadeFromBlack([&] { ++fadedIn; }, nullptr, 1.0f);  // already black, but fading: refused
    EXPECT_TRUE(log.Contains(Fader::BUSY_MESSAGE));
    fader->StopFade();
    EXPECT_EQ(fader->Alpha(), 0.0f);
    EXPECT_FALSE(fader->IsFading());

    fader->StartFadeFromBlack([&] { ++fadedIn; }, nullptr, 1.0f);
    EXPECT_EQ(fader->Alpha(), 1.0f);
    EXPECT_TRUE(image->enabled());  // black at once: no clear frame is drawn before the fade-in starts
    EXPECT_EQ(image->color().a, 1.0f);
    EXPECT_TRUE(In(WaitToFadeIn{}));
    int frames = FramesUntil([&] { return fadedIn > 0; });
    EXPECT_NEAR(frames, 101, 2);  // one frame of dark, then 1 s at speed 1
    EXPECT_FALSE(fader->IsFading());
}

TEST_F(FaderTest, StopFadeDropsTheFadeOutCallback) {
    fader->StartFade([&] { ++fadedOut; }, nullptr, nullptr, 2.0f, 0.0f, false);
    Frames(10, 0.01);
    EXPECT_GT(fader->Alpha(), 0.0f);
    fader->StopFade();
    EXPECT_EQ(fader->Alpha(), 0.0f);
    EXPECT_FALSE(image->enabled());
    Frames(100, 0.01);
    EXPECT_EQ(fadedOut, 0);
    EXPECT_FALSE(image->enabled());
    fader->StopFade();  // idle: nothing changes
    EXPECT_FALSE(fader->IsFading());
}

TEST_F(FaderTest, CallbacksThatReplaceTheFadeDoNotPullTheGroundFromUnderIt) {
    // A forced fade from inside an event and from inside the fade-out callback replaces the event list and the
    // callback being run; the captured state below is what a freed callback would lose (ASan catches it).
    auto big = std::make_shared<std::vector<int>>(1000, 7);
    std::vector<FadeEvent> events;
    events.emplace_back([this, big] {
        fader->StartFade([this, big] {
            ++fadedOut;
            fader->StartFade(nullptr, nullptr, nullptr, 4.0f, 0.0f, true);
            EXPECT_EQ(big->at(999), 7);
        }, nullptr, nullptr, 4.0f, 0.0f, true, {FadeEvent([big] { EXPECT_EQ(big->size(), 1000u); }, 0.0f)});
        EXPECT_EQ(big->at(0), 7);
    }, 0.2f);
    events.emplace_back([&] { ADD_FAILURE() << "the replaced list must not be walked on"; }, 0.2f);
    fader->StartFade(nullptr, nullptr, nullptr, 2.0f, 0.0f, false, std::move(events));
    big.reset();
    FramesUntil([&] { return fadedOut > 0; });
    FramesUntil([&] { return !fader->IsFading(); });
    EXPECT_EQ(fadedOut, 1);
}

TEST_F(FaderTest, FollowsTheGameClockSoAHitchDoesNotJumpTheFade) {
    fader->StartFade(nullptr, nullptr, nullptr, 1.0f, 0.0f, false);
    Frames(2, 0.01);
    const float before = fader->Alpha();
    Frames(1, 0.5);  // a load hitch: the game does not advance
    EXPECT_FLOAT_EQ(fader->Alpha(), before);
}

TEST(FaderHeadless, FadesWithoutAnImageAndBeforeItsOwnStart) {
    EngineConfig cfg;
    cfg.virtualClock = true;
    Engine engine(cfg);
    SceneManager::SetBuildList({"Main"});
    SceneManager::CreateScene("Main");
    GameObject::Create("Time")->AddComponent<TimeManager>();
    Fader* fader = GameObject::Create("Fader")->AddComponent<Fader>();
    int out = 0;
    fader->StartFade([&] { ++out; }, nullptr, nullptr, 2.0f, 0.0f, false);  // before the fader's Start
    for (int i = 0; i < 100 && out == 0; ++i) engine.StepWith(0.01);
    EXPECT_EQ(out, 1);
    EXPECT_GE(fader->Alpha(), 1.0f);
}

}  // namespace bw::test
