// The shipped Player and MainScene drawn: the fader really hides what is behind it, and the debug menu can be
// read in one view and in both eyes.
#include <cstdlib>
#include <filesystem>

#include "render/SceneFixture.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Resources.h"
#include "engine/platform/Modules.h"
#include "engine/render/UI.h"
#include "game/Register.h"
#include "game/core/TimeManager.h"
#include "game/presentation/BlackSmearCorrection.h"
#include "game/presentation/DialogueManager.h"
#include "game/presentation/Fader.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/VRController.h"

namespace bw::test {

class ShippedScenesDrawn : public RenderSceneTest {
protected:
    static constexpr int kW = 160, kH = 90;
    void SetUp() override {
        RenderSceneTest::SetUp();
        if (IsSkipped()) return;
        RegisterEngineComponents();
        RegisterGameComponents();
        MxDebugMenu::Clear();
        PlayerPrefs::OpenInMemory();
        Resources::SetContentRoot(std::filesystem::path(BW_SOURCE_DIR) / "content");
        SceneManager::SetBuildList({"MainScene", "Player", "Intro", "NewMenu", "TheBeginning", "FirstPart_Corridor",
                                    "ThanksForPlaying"});
    }
    void TearDown() override {
        RenderSceneTest::TearDown();
        MxDebugMenu::Clear();
    }
    // Mean brightness (0 to 1) of the columns [x0, x1) of the last frame.
    double Brightness(int x0 = 0, int x1 = kW) {
        rs->device()->ReadScreen(_px);
        double sum = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = x0; x < x1; ++x) {
                size_t i = (size_t(y) * kW + size_t(x)) * 4;
                sum += _px[i] + _px[i + 1] + _px[i + 2];
            }
        return sum / (3.0 * 255.0 * kH * (x1 - x0));
    }
    // Pixels of columns [x0, x1) and rows [y0, y1) (from the bottom) brighter than 0.7: text, not the dim room.
    int BrightPixelsIn(int x0, int x1, int y0, int y1, int width) {
        rs->device()->ReadScreen(_px);
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                size_t i = (size_t(y) * size_t(width) + size_t(x)) * 4;
                if (_px[i] + _px[i + 1] + _px[i + 2] > 0.7 * 3 * 255) ++n;
            }
        return n;
    }
    // Pixels of [x0, x1) brighter than 0.7: text, not the dim room behind it.
    int BrightPixels(int x0, int x1) {
        rs->device()->ReadScreen(_px);
        int n = 0;
        for (int y = 0; y < kH; ++y)
            for (int x = x0; x < x1; ++x) {
                size_t i = (size_t(y) * kW + size_t(x)) * 4;
                if (_px[i] + _px[i + 1] + _px[i + 2] > 0.7 * 3 * 255) ++n;
            }
        return n;
    }
};

TEST_F(ShippedScenesDrawn, TheFaderBlacksOutTheViewAndOpensItAgain) {
    MakeSystem(false, false, kW, kH);
    GameObject::Create("Time")->AddComponent<TimeManager>();
    ASSERT_TRUE(SceneManager::LoadSceneAdditive("Player"));
    ASSERT_TRUE(SceneManager::LoadSceneAdditive("NewMenu"));
    Frame(2);
    VRController* rig = VRController::Instance();
    ASSERT_NE(rig, nullptr);
    rig->transform().SetPosition({-200, 0.9f, 0});  // the menu's pose, in its lit room
    rig->BlockMovement();                            // held there, as the menu holds the player
    rig->SetUseGravity(false);
    Frame(3);
    // The smear correction rides on the rig and drives the effect of every camera of it.
    auto* smear = rig->GetComponent<BlackSmearCorrection>();
    ASSERT_NE(smear, nullptr);
    std::vector<Camera*> cameras;
    rig->gameObject().GetComponentsInChildren<Camera>(cameras, true);
    ASSERT_FALSE(cameras.empty());
    EXPECT_EQ(smear->effects().size(), cameras.size());
    for (const auto& e : smear->effects()) EXPECT_NE(e->GetComponent<Camera>(), nullptr);
    Fader* fader = Fader::Instance();
    ASSERT_NE(fader, nullptr);
    const double lit = Brightness();
    ASSERT_GT(lit, 0.05) << "the menu room itself must be visible";

    bool canFadeIn = false;
    fader->StartFade(nullptr, nullptr, [&] { return canFadeIn; }, 2.0f, 0.0f, false);
    for (int i = 0; i < 120 && fader->Alpha() < 0.5f; ++i) Frame();
    const double half = Brightness();
    for (int i = 0; i < 120 && fader->Alpha() < 1.0f; ++i) Frame();
    Frame(5);
    const double black = Brightness();
    EXPECT_LT(half, lit * 0.75) << "half-way through the fade the view is dimmer";
    EXPECT_LT(black, 0.02) << "at black nothing of the scene shows (lit " << lit << ")";

    canFadeIn = true;
    for (int i = 0; i < 240 && fader->IsFading(); ++i) Frame();
    Frame(2);
    EXPECT_NEAR(Brightness(), lit, lit * 0.15) << "clear again after the fade-in";
}

TEST_F(ShippedScenesDrawn, TheDebugMenuReadsInOneViewAndInBothEyes) {
    for (bool stereo : {false, true}) {
        SCOPED_TRACE(stereo ? "stereo" : "mono");
        MakeSystem(stereo, false, kW, kH);
        ASSERT_TRUE(SceneManager::LoadSceneAdditive("MainScene"));
        ASSERT_TRUE(SceneManager::LoadSceneAdditive("Player"));
        Frame(3);
        VRController* rig = VRController::Instance();
        ASSERT_NE(rig, nullptr);
        rig->transform().SetPosition({-200, 0.9f, 0});
        MxDebugMenu* menu = Object::FindObjectOfType<MxDebugMenu>();
        ASSERT_NE(menu, nullptr);
        MxDebugMenu::Show();
        Frame(2);
        const int half = stereo ? kW / 2 : kW;
        const int closedLeft = BrightPixels(0, half);
        menu->SetOpen(true);
        Frame(2);
        // Every eye gets the panel, with enough lit pixels for lines of text.
        for (int eye = 0; eye < (stereo ? 2 : 1); ++eye)
            EXPECT_GT(BrightPixels(eye * half, (eye + 1) * half), closedLeft + 60) << "eye " << eye;
        menu->SetOpen(false);
        Frame(2);
        EXPECT_LE(BrightPixels(0, half), closedLeft + 20) << "closed, it is gone";
        SceneManager::UnloadSceneAsync("Player");
        SceneManager::UnloadSceneAsync("MainScene");
        Frame(3);
    }
}

// A headset's rig draws with a camera of its own: the subtitle goes with it, in the lower third of both eyes,
// legible over the room on its backdrop.
TEST_F(ShippedScenesDrawn, SubtitlesReadUnderTheHandsetCameraInBothEyes) {
    // Large enough for the letters to be letters: a 640 x 360 window, two eyes of 320.
    constexpr int W = 640, H = 360;
    MakeSystem(true, false, W, H);
    ASSERT_TRUE(SceneManager::LoadSceneAdditive("MainScene"));
    ASSERT_TRUE(SceneManager::LoadSceneAdditive("Player"));
    Frame(3);
    VRController* rig = VRController::Instance();
    ASSERT_NE(rig, nullptr);
    rig->transform().SetPosition({-200, 0.9f, 0});
    rig->SetPlayerType(VRController::VRType::STEREO_HANDSET_RIG, false);
    Frame(2);
    Transform* cam = rig->CameraTransform();
    ASSERT_NE(cam, nullptr);
    ASSERT_EQ(cam->gameObject().name(), "HandsetCamera");
    DialogueManager* dialogue = DialogueManager::Instance();
    ASSERT_NE(dialogue, nullptr);
    const int half = W / 2;
    // The lower third of each eye, where the line sits (rows from the bottom).
    auto lowerThird = [&](int eye) { return BrightPixelsIn(eye * half, (eye + 1) * half, 0, H / 3, W); };
    const int before[2] = {lowerThird(0), lowerThird(1)};
    dialogue->PlayDialogue("record_doctor");
    Frame(2);
    EXPECT_EQ(dialogue->subtitleText()->transform().parent(), cam);
    EXPECT_TRUE(dialogue->backdrop()->gameObject().activeInHierarchy());
    EXPECT_EQ(dialogue->source()->gameObject().name(), "HandsetCamera");
    EXPECT_TRUE(dialogue->source()->isPlaying());
    if (const char* dir = std::getenv("BW_TEST_SHOTS")) rs->SaveScreenshot(std::string(dir) + "/subtitles_handset.png");
    // Lines of letters, and nothing of it above the lower third.
    for (int eye = 0; eye < 2; ++eye) {
        EXPECT_GT(lowerThird(eye), before[eye] + 300) << "eye " << eye;
        EXPECT_LT(BrightPixelsIn(eye * half, (eye + 1) * half, H / 3, H, W), 20) << "eye " << eye;
    }
    // Back to the desktop rig mid-line: the line and the voice come back with its camera.
    rig->SetPlayerType(VRController::VRType::STEREO_POINTER, false);
    Frame(2);
    EXPECT_EQ(dialogue->subtitleText()->transform().parent(), rig->CameraTransform());
    EXPECT_TRUE(dialogue->source()->isPlaying());
    EXPECT_GT(dialogue->source()->time(), 0.0f);
    dialogue->StopDialogue();
    SceneManager::UnloadSceneAsync("Player");
    SceneManager::UnloadSceneAsync("MainScene");
    Frame(3);
}

}  // namespace bw::test
