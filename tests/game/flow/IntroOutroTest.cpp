// The intro's slides (fades, frames, captions, skipping) and the closing pages (standing, scrolling, the tap
// that cuts them short), each on a rig built in code at the origin.
#include "game/support/SpineFixture.h"
#include "engine/render/UI.h"
#include "game/flow/IntroController.h"
#include "game/flow/OutroSequencer.h"
#include "game/presentation/Fader.h"
#include "support/TheoraClip.h"

namespace bw {
namespace {
using test::SpineTest;

// Supplies what the intro and the outro both need, a rig, a TimeManager and a "Player" scene, and
// captures the log, since a finish is counted by its log line.
class IntroOutroTest : public SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        SceneManager::CreateScene("Player");
        GameObject::Create("Time")->AddComponent<TimeManager>();
        rig = test::MakeRig(Vector3(0, 0.9f, 0));
    }
    Text* MakeText(const char* name) { return GameObject::Create(name)->AddComponent<Text>(); }
    // The number beside each text is how long it stands fully shown; the fades of 1 s in and 1 s
    // out come on top.
    static IntroAnimation Texts(std::vector<std::pair<std::string, float>> frames, std::string caption, bool skippable) {
        IntroAnimation a;
        a.animationType = IntroAnimationType::Texts;
        for (auto& [t, d] : frames) a.textAnimationFrames.push_back({t, d});
        a.additionalText = std::move(caption);
        a.skippable = skippable;
        return a;
    }
    // The object is inactive until its targets and animations are set. Its start routine runs with
    // the first frame after that, so a test may still add fields, such as the video player, before
    // it calls Frames.
    IntroController* MakeIntro(std::vector<IntroAnimation> animations) {
        GameObject* go = GameObject::Create("Intro");
        go->SetActive(false);
        auto* intro = go->AddComponent<IntroController>();
        text = MakeText("Story");
        caption = MakeText("Caption");
        intro->TextAnimationsTarget = text;
        intro->AdditionalTextTarget = caption;
        intro->Animations = std::move(animations);
        go->SetActive(true);
        return intro;
    }
    // Turns seconds into whole frames at 60 a second, rounded to the nearest: 0.45 s is 27 frames.
    void Seconds(float s) { Frames(int(s * 60 + 0.5f)); }
    // Counts lines that contain the text over the whole test so far, so a second finish in one
    // test makes the count 2.
    int LogCount(const std::string& line) {
        int n = 0;
        for (const auto& l : log.lines())
            if (l.find(line) != std::string::npos) ++n;
        return n;
    }
    LogCapture log;
    test::Rig rig;
    Text* text = nullptr;
    Text* caption = nullptr;
};

TEST_F(IntroOutroTest, ThreeTextFramesFadeInAndOutEachWithTheCaptionKeptBetweenThem) {
    // After a title with a caption of its own (1 s in, 1 s up, 1 s out, the 0.5 s pause).
    IntroController* intro = MakeIntro({Texts({{"title", 1}}, "INTRO_TITLE", false),
                                        Texts({{"one", 2}, {"two", 1}, {"three", 1.5f}}, "INTRO_TAP_TO_SKIP", true)});
    Frames(1);  // the start routine finds the rig and sets up the first frame
    ASSERT_FALSE(intro->finished());
    Seconds(3.5f);
    EXPECT_EQ(caption->color().a, 0.0f) << "the title's caption is gone";
    struct Sample {
        float at;  // seconds since the start
        const char* shown;
        float alpha, captionAlpha;
    };
    // Frame one: in over 1 s, 2 s up, out over 1 s; the caption comes in with it and stays until the end.
    const Sample samples[] = {
        {0.5f, "one", 0.5f, 0.5f}, {1.5f, "one", 1, 1},    {3.5f, "one", 0.5f, 1}, {4.25f, "two", 0.25f, 1},
        {6.5f, "two", 0.5f, 1},     {7.5f, "three", 0.5f, 1}, {8.75f, "three", 1, 1}, {10.0f, "three", 0.5f, 0.5f},
    };
    float now = 0;
    for (const Sample& s : samples) {
        // Sample times count from the start, so only the difference to the last sample is run.
        Seconds(s.at - now);
        now = s.at;
        EXPECT_EQ(text->text(), s.shown) << s.at;
        EXPECT_NEAR(text->color().a, s.alpha, 0.03f) << s.at;
        EXPECT_NEAR(caption->color().a, s.captionAlpha, 0.03f) << s.at;
        EXPECT_EQ(caption->text(), "Tap to skip") << s.at;
    }
    // Brings the time to 10.6 s, just past the end of the last fade at 10.5 s.
    Seconds(0.6f);
    EXPECT_TRUE(intro->finished());
    EXPECT_EQ(LogCount("Intro finished"), 1);
}

TEST_F(IntroOutroTest, ATapSkipsOnlyASkippableAnimationAndTheNextStartsAfterThePause) {
    IntroController* intro =
        MakeIntro({Texts({{"logo", 3}}, "", false), Texts({{"story", 5}}, "INTRO_TAP_TO_SKIP", true), Texts({{"end", 5}}, "", false)});
    Frames(1);
    Seconds(2);
    // At 2 s the logo is fully up, and the tap must change nothing.
    intro->FastTap();
    Frames(1);
    EXPECT_EQ(intro->currentAnimation(), 0) << "the logo cannot be skipped";
    EXPECT_EQ(text->text(), "logo");
    // The logo ends at 5 s and the pause at 5.5 s, so at about 5.6 s the story has just begun to
    // show.
    Seconds(3.6f);  // logo out, the pause, the story fades in
    ASSERT_EQ(text->text(), "story");
    EXPECT_GT(text->color().a, 0.0f);
    intro->FastTap();
    // The skip moves the index on at once and blanks both texts, but the old text stays in its
    // target until the pause is over.
    EXPECT_EQ(intro->currentAnimation(), 2);
    EXPECT_EQ(text->color().a, 0.0f);
    EXPECT_EQ(caption->color().a, 0.0f);
    // Without this rule a double tap would run past the last animation.
    intro->FastTap();  // ignored during the pause
    EXPECT_EQ(intro->currentAnimation(), 2);
    // The pause is 0.5 s: 0.45 s is still inside it, and 0.1 s more is past it.
    Seconds(0.45f);
    EXPECT_EQ(text->text(), "story") << "the next animation waits for the pause";
    Seconds(0.1f);
    EXPECT_EQ(text->text(), "end");
}

TEST_F(IntroOutroTest, AVideoLastsItsFadesAndItsClipAndTheFogClosesInAtFifteenPercent) {
    // 20 frames at 10 fps: a clip of 2 s, between fades of 1 s.
    auto clip = VideoClip::FromMemory(test::EncodeFlatClip(32, 16, 10, std::vector<test::ClipRgb>(20, {200, 60, 40})),
                                      "videos/intro.ogv", nullptr);
    ASSERT_TRUE(clip);
    IntroAnimation video;
    video.animationType = IntroAnimationType::Video;
    video.videoClip = clip;
    IntroController* intro = MakeIntro({video});
    intro->VideoPlayer = GameObject::Create("Player")->AddComponent<VideoPlayer>();
    MeshRenderer* surface = GameObject::Create("Surface")->AddComponent<MeshRenderer>();
    intro->VideoTargetRenderer = surface;
    ParticleSystem* fog = GameObject::Create("Fog")->AddComponent<ParticleSystem>();
    // Starts in the opposite state, a cone and not shell only, so the sample's check sees both
    // settings change.
    fog->SetShape(ParticleShape::Cone);
    fog->main.shellOnly = false;
    intro->FakeFogParticles = fog;
    Frames(1);
    ASSERT_FALSE(intro->finished());
    struct Sample {
        float at;  // seconds since the start
        bool shown, playing, shell;
        float alpha;
    };
    // The clip runs from 1 to 3 s. Fifteen percent of its 2 s is 0.3 s, so the fog changes at 1.3
    // s, between the samples at 1.25 and 1.35. The surface stays shown during the last fade,
    // although the player has stopped.
    const Sample samples[] = {
        {0.5f, true, false, false, 0.5f}, {1.25f, true, true, false, 1},  {1.35f, true, true, true, 1},
        {2.9f, true, true, true, 1},      {3.5f, true, false, true, 0.5f}, {3.95f, true, false, true, 0.05f},
    };
    float now = 0;
    for (const Sample& s : samples) {
        Seconds(s.at - now);
        now = s.at;
        EXPECT_EQ(surface->enabled(), s.shown) << s.at;
        EXPECT_EQ(intro->VideoPlayer->isPlaying(), s.playing) << s.at;
        EXPECT_EQ(fog->main.shape == ParticleShape::Hemisphere && fog->main.shellOnly, s.shell) << s.at;
        EXPECT_NEAR(surface->material()->color().a, s.alpha, 0.03f) << s.at;
        EXPECT_FALSE(intro->finished()) << s.at;
    }
    Seconds(0.1f);
    EXPECT_TRUE(intro->finished());
    // The surface is switched off at the end, not just left transparent.
    EXPECT_FALSE(surface->enabled());
}

TEST_F(IntroOutroTest, ACaptionKeyTheTextFileLacksShowsTheKeyAndIsLoggedOnce) {
    // The caption is set again at every frame of the animation: the log names the file and key only once.
    MakeIntro({Texts({{"one", 0.5f}, {"two", 0.5f}, {"three", 0.5f}}, "INTRO_NO_SUCH_CAPTION", true)});
    // Three frames of 2.5 s each (1 in, 0.5 up, 1 out) take 7.5 s, so all of them have set the
    // caption by now.
    Seconds(8);
    EXPECT_EQ(caption->text(), "INTRO_NO_SUCH_CAPTION");
    EXPECT_EQ(LogCount("text/ui_en.txt: no label INTRO_NO_SUCH_CAPTION"), 1);
}

TEST_F(IntroOutroTest, AnEmptyIntroAndASecondFinishGoToTheMenuOnce) {
    SceneManager::SetBuildList({"MainScene", "Player"});
    GameObject::Create("GameController")->AddComponent<GameController>();
    IntroController* intro = MakeIntro({});
    Frames(2);
    EXPECT_TRUE(intro->finished());
    // The empty list has already finished the intro, so this is the second finish and must log
    // nothing more.
    intro->IntroFinished();
    Frames(2);
    EXPECT_EQ(LogCount("Intro finished"), 1);
    // No tap listener may stay on the rig once the intro is over.
    EXPECT_EQ(rig.vr->fastTapEventCount(), 0u);
}

class OutroTest : public IntroOutroTest {
protected:
    void SetUp() override {
        IntroOutroTest::SetUp();
        GameObject* f = GameObject::Create("Fader");
        f->AddComponent<Fader>();
        GameObject::Create("GameController")->AddComponent<GameController>();
    }
    OutroSequencer* MakeOutro(std::vector<OutroSequencer::Animation> pages, bool tap) {
        GameObject* area = GameObject::Create("Area");
        area->AddComponent<Image>()->size = Vector2(600, 400);
        GameObject* t = GameObject::Create("Pages", &area->transform());
        text = t->AddComponent<Text>();
        text->unitsPerPixel = 1;
        text->fontSize = 20;
        text->size = Vector2(560, 100);
        GameObject* go = GameObject::Create("Outro");
        go->SetActive(false);
        auto* outro = go->AddComponent<OutroSequencer>();
        outro->TextObj = text;
        outro->FadeSpeed = 1;
        outro->Animations = std::move(pages);
        test::FieldOf<bool>(outro, "_addFastTap") = tap;
        go->SetActive(true);
        return outro;
    }
    // The value depends on the type: seconds of standing for a Simple page, units a second for a
    // BottomToTop one.
    static OutroSequencer::Animation Page(OutroSequencer::AnimationType type, std::vector<std::string> lines, float value) {
        OutroSequencer::Animation a;
        a.type = type;
        a.lines = std::move(lines);
        a.value = value;
        return a;
    }
};

TEST_F(OutroTest, ASimplePageStandsFullyShownForItsTimeThenFades) {
    OutroSequencer* outro = MakeOutro({Page(OutroSequencer::AnimationType::Simple, {"OUTRO_THANKS", "OUTRO_THE_END"}, 4)}, false);
    Frames(1);
    EXPECT_EQ(text->text(), "THANK YOU FOR PLAYING\nTHE END");
    // The fade in takes 1 s at speed 1, and the page then stands until 5 s. The checks fall at
    // 1.05, 4.95 and 5.15 s, just inside each state, and the last fade is over by 6.15 s.
    Seconds(1.05f);
    EXPECT_EQ(outro->state(), OutroSequencer::State::TextAnimation);
    Seconds(3.9f);
    EXPECT_EQ(outro->state(), OutroSequencer::State::TextAnimation);
    EXPECT_NEAR(text->color().a, 1.0f, 1e-5f);
    Seconds(0.2f);
    EXPECT_EQ(outro->state(), OutroSequencer::State::FadeOut);
    Seconds(1);
    EXPECT_EQ(LogCount("Outro finished"), 1);
    EXPECT_FALSE(outro->enabled());
}

TEST_F(OutroTest, AScrollingPageStartsBelowTheAreaAndEndsPastItsTop) {
    // 10 lines of 20 units: 200 units high, scrolled at 100 units a second through an area 400 high.
    std::vector<std::string> lines(10, "OUTRO_THE_END");
    OutroSequencer* outro = MakeOutro({Page(OutroSequencer::AnimationType::BottomToTop, lines, 100)}, false);
    // One frame lets the outro lay out the page and place it before the position is read.
    Frames(1);
    // The page's top starts at the area's bottom: its lower edge one page lower.
    EXPECT_FLOAT_EQ(text->transform().localPosition().y, -200 - 200);
    EXPECT_FLOAT_EQ(outro->maxY(), 200);
    Seconds(1.0f);  // the fade in; no scrolling yet
    EXPECT_NEAR(text->transform().localPosition().y, -400, 1);
    // From -400 until the lower edge passes +200: 6 s.
    Seconds(5.9f);
    // The scroll runs from 1 to 7 s: 600 units at 100 a second. This check falls at 6.9 s and the
    // next at 7.1 s.
    EXPECT_EQ(outro->state(), OutroSequencer::State::TextAnimation);
    Seconds(0.2f);
    EXPECT_EQ(outro->state(), OutroSequencer::State::FadeOut);
    EXPECT_GT(text->transform().localPosition().y, 200);
}

TEST_F(OutroTest, AScrollingPageWithoutSpeedStandsInsteadOfScrollingForEver) {
    OutroSequencer* outro = MakeOutro({Page(OutroSequencer::AnimationType::BottomToTop, {"OUTRO_THE_END"}, 0)}, false);
    // With speed 0 the page would never reach the top, so it stands for 4 s instead. The sum is
    // fade in, standing and fade out, with 0.05 s to spare on each fade.
    Seconds(1.05f + 4 + 1.05f);
    EXPECT_EQ(LogCount("Outro finished"), 1);
    EXPECT_FALSE(outro->enabled());
}

TEST_F(OutroTest, TheTapCountsOnlyFromFiveSecondsAndIsGoneOnceThePagesEnd) {
    {
        // The natural end takes the tap away: the next tap (NEW GAME in the menu) is the menu's.
        OutroSequencer* outro = MakeOutro({Page(OutroSequencer::AnimationType::Simple, {"OUTRO_THE_END"}, 4)}, true);
        // The page is already fading out, between 5 and 6 s, and the tap is registered even so,
        // because it goes by the time since the start and not by the state.
        Seconds(5.5f);
        EXPECT_EQ(rig.vr->fastTapEventCount(), 1u);
        Seconds(1.2f);
        EXPECT_FALSE(outro->enabled());
        Frames(1);
        EXPECT_EQ(rig.vr->fastTapEventCount(), 0u);
        EXPECT_EQ(LogCount("Outro finished"), 1);
        // The first outro goes before the second is made, so the listener counts below belong to
        // the second alone.
        Object::Destroy(&outro->gameObject());
        Frames(1);
    }
    // A page of 30 s keeps the natural end far away: only the tap can finish this one.
    OutroSequencer* outro = MakeOutro({Page(OutroSequencer::AnimationType::Simple, {"OUTRO_THE_END"}, 30)}, true);
    Seconds(4.9f);
    EXPECT_FALSE(outro->tapRegistered());
    EXPECT_EQ(rig.vr->fastTapEventCount(), 0u);
    Seconds(0.2f);
    EXPECT_EQ(rig.vr->fastTapEventCount(), 1u);
    outro->FastTap();
    // The count includes the first outro's line, so 2 means that the tap added exactly one.
    EXPECT_EQ(LogCount("Outro finished"), 2);
    Frames(1);
    EXPECT_EQ(rig.vr->fastTapEventCount(), 0u);
}

}  // namespace
}  // namespace bw
