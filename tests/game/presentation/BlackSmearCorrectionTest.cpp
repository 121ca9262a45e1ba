// The black-smear correction (levels, smoothing, the toggle key, effects that cannot run) and, on a headless GL
// device, what it and the fader do to the picture.
#include <gtest/gtest.h>

#include "game/support/ClockFixture.h"
#include "engine/input/InputSystem.h"
#include "engine/input/ScriptedInput.h"
#include "engine/render/UI.h"
#include "game/presentation/BlackSmearCorrection.h"
#include "game/presentation/Fader.h"
#include "render/SceneFixture.h"

namespace bw::test {

// Runs the correction over a rig with two effects, first on a bare clock with scripted keys, then
// on a GL device where pixels can be read. The correction eases its two levels frame by frame and
// hands them to the effects it collected below its object. The clock tests check levels and flags,
// the rendering tests the resulting colours. Each test adds the correction itself, after the
// effects are in place.
class BlackSmearCorrectionTest : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        input = std::make_unique<InputSystem>();
        engine->AddSystem(input.get());
        rig = GameObject::Create("Rig");
        GameObject* eye = GameObject::Create("Eye", &rig->transform());
        effect = eye->AddComponent<BlackSmearCorrectionEffect>();
        GameObject* other = GameObject::Create("Other eye", &rig->transform());
        other->AddComponent<BlackSmearCorrectionEffect>();
        other->SetActive(false);  // inactive children are collected too
    }
    // The engine holds only a plain pointer to the input system, which the fixture owns, so it is
    // taken out of the engine before the base class tears down.
    void TearDown() override {
        engine->RemoveSystem(input.get());
        ClockTest::TearDown();
    }
    std::unique_ptr<InputSystem> input;
    GameObject* rig = nullptr;
    BlackSmearCorrectionEffect* effect = nullptr;
};

// The three points fit 1 + level / 100: a level of 10 gives 1.1 and a level of -2 gives 0.98.
TEST(BlackSmearCorrectionLevels, ShaderValuesOfTheLevels) {
    EXPECT_FLOAT_EQ(BlackSmearCorrectionEffect::ShaderLevel(10), 1.1f);
    EXPECT_FLOAT_EQ(BlackSmearCorrectionEffect::ShaderLevel(-2), 0.98f);
    EXPECT_FLOAT_EQ(BlackSmearCorrectionEffect::ShaderLevel(0), 1.0f);  // unchanged
}

TEST_F(BlackSmearCorrectionTest, StartsAtItsLevelsAndEasesToZeroWhenToggledOff) {
    auto* c = rig->AddComponent<BlackSmearCorrection>();
    Frames(1);
    EXPECT_EQ(c->effects().size(), 2u);
    EXPECT_TRUE(c->isApplyingCorrection());
    EXPECT_FLOAT_EQ(c->currentContrast(), -2.0f);
    EXPECT_FLOAT_EQ(c->currentBrightness(), 10.0f);
    EXPECT_FLOAT_EQ(effect->brightness, 10.0f);

    c->ToggleCorrection();
    float last = c->currentBrightness();
    int frames = 0;
    // Comparing with exact zero works because the level snaps to it at the end. An ease that only
    // came close would run to the bound of 600 and fail the check below.
    while (c->currentBrightness() != 0.0f && frames < 600) {
        Frames(1);
        ++frames;
        EXPECT_LE(c->currentBrightness(), last);  // critically damped: never overshoots
        EXPECT_GE(c->currentBrightness(), 0.0f);
        last = c->currentBrightness();
    }
    EXPECT_LT(frames, 60);  // well within a second at a smoothing time of 0.1 s
    // Contrast starts at -2 and brightness at 10, so contrast is expected to have arrived by the
    // time brightness has.
    EXPECT_EQ(c->currentContrast(), 0.0f);  // snapped exactly, so the effects can switch off
    EXPECT_FALSE(effect->enabled());
}

TEST_F(BlackSmearCorrectionTest, TheKeyTogglesAndNoKeyMeansNoToggling) {
    auto* c = rig->AddComponent<BlackSmearCorrection>();
    Frames(1);
    // A tap is seen in the frame that follows it, so each one needs its own frame before the state
    // is read.
    input->script().Tap(KeyCode::F10);
    Frames(1);
    EXPECT_FALSE(c->isApplyingCorrection());
    input->script().Tap(KeyCode::F10);
    Frames(1);
    EXPECT_TRUE(c->isApplyingCorrection());

    // The same F10 tap that toggled above now has to leave the state alone.
    c->keyToToggleCorrection = KeyCode::None;
    input->script().Tap(KeyCode::F10);
    Frames(1);
    EXPECT_TRUE(c->isApplyingCorrection());
}

TEST_F(BlackSmearCorrectionTest, ZeroLevelsLeaveEveryEffectOff) {
    auto* c = rig->AddComponent<BlackSmearCorrection>();
    // Both levels are replaced before the first frame, so the correction never runs with its
    // defaults of 10 and -2.
    c->correctionBrightnessLevel = 0;
    c->correctionContrastLevel = 0;
    Frames(3);
    for (const auto& e : c->effects()) EXPECT_FALSE(e->enabled());
}

TEST_F(BlackSmearCorrectionTest, AnEffectWithoutImageEffectsSwitchesItselfOffOnce) {
    // Headless there is no image-effect support: the effect turns itself off and is not switched on again.
    auto* c = rig->AddComponent<BlackSmearCorrection>();
    // Several frames, because the levels stay above or below zero all along and the correction
    // must not switch the effect back on in a later one.
    Frames(5);
    EXPECT_TRUE(effect->unsupported());
    EXPECT_FALSE(effect->enabled());
    EXPECT_EQ(effect->material(), nullptr);
    EXPECT_FLOAT_EQ(effect->contrast, c->currentContrast());  // still receives the values
}

}  // namespace bw::test

namespace bw::test {

// ---- on a real headless GL device (skipped where EGL has none) ----

using PresentationRenderTest = RenderSceneTest;

TEST_F(PresentationRenderTest, CorrectionLiftsTheCameraImageAndLeavesItWhenOff) {
    GameObject* rig = GameObject::Create("Rig");
    Camera* cam = MakeCamera({0, 0, -3});
    // The camera goes under the rig before the correction is added there, so that its effect is
    // among those collected.
    cam->transform().SetParent(&rig->transform());
    // The scene is empty, so the pixel is this grey. Contrast turns 0.2 into 0.206 and brightness
    // turns that into 0.2266, far enough from 0.2 for the tolerance of 0.01 to tell them apart.
    cam->backgroundColor = Color(0.2f, 0.2f, 0.2f, 1);
    auto* effect = cam->gameObject().AddComponent<BlackSmearCorrectionEffect>();
    auto* correction = rig->AddComponent<BlackSmearCorrection>();
    Frame(2);
    ASSERT_FALSE(effect->unsupported());
    ASSERT_TRUE(effect->enabled());
    // ((0.2 − 0.5) × 0.98 + 0.5) × 1.1
    EXPECT_NEAR(Pixel(5, 5).r, 0.2266f, 0.01f);

    correction->ToggleCorrection();
    for (int i = 0; i < 120 && effect->enabled(); ++i) Frame();
    EXPECT_FALSE(effect->enabled());
    // One more frame is drawn with the effect already off, so the pixel cannot come from a frame
    // that still had it.
    Frame();
    EXPECT_NEAR(Pixel(5, 5).r, 0.2f, 0.01f);
}

TEST_F(PresentationRenderTest, FaderDarkensTheWholeViewAndDrawsNothingWhenClear) {
    GameObject::Create("Time")->AddComponent<TimeManager>();
    Camera* cam = MakeCamera({0, 0, -3});
    cam->backgroundColor = Color(0.8f, 0.8f, 0.8f, 1);
    GameObject* go = GameObject::Create("Fader");
    auto* image = go->AddComponent<Image>();
    auto* fader = go->AddComponent<Fader>();
    Frame(2);
    EXPECT_FALSE(image->enabled());
    EXPECT_NEAR(Pixel(5, 5).r, 0.8f, 0.02f);

    bool gate = false;
    // The gate holds the fader at black until it turns true. It is captured by reference, so the
    // last loop waits for the fade to end before the variable goes.
    fader->StartFade(nullptr, nullptr, [&] { return gate; }, 1.0f, 0.0f, false);
    // Stops partway, at the first frame with an alpha of 0.25 or more. Black at alpha 0.25 over
    // the grey of 0.8 leaves 0.6.
    for (int i = 0; i < 40 && fader->Alpha() < 0.25f; ++i) Frame();
    const float a = fader->Alpha();
    EXPECT_NEAR(Pixel(5, 5).r, 0.8f * (1 - a), 0.03f);
    EXPECT_NEAR(Pixel(60, 60).r, 0.8f * (1 - a), 0.03f);
    for (int i = 0; i < 200 && !fader->stateMachine()->IsInState<FadeScreenStates::WaitToFadeIn>(); ++i) Frame();
    Frame();
    EXPECT_NEAR(Pixel(5, 5).r, 0.0f, 0.01f);
    gate = true;
    for (int i = 0; i < 200 && fader->IsFading(); ++i) Frame();
    Frame();
    EXPECT_FALSE(image->enabled());
    EXPECT_NEAR(Pixel(5, 5).r, 0.8f, 0.02f);
}

}  // namespace bw::test
