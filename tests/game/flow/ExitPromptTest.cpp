// The Back button and the exit prompt: which presses count, what a short one does where, and how the gaze
// (or a pointer over the background) picks the answer that a tap confirms.
#include "game/support/SpineFixture.h"
#include "engine/input/Input.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/Collider.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "game/core/LayerManager.h"
#include "game/flow/ExitManager.h"
#include "game/presentation/Fader.h"
#include "game/vr/MxInput.h"

namespace bw {
namespace {
using test::SpineTest;
using Answer = ExitManager::ExitPromptAnswerType;

class ExitPromptTest : public SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        InputManager::Get().Reset();
        engine->AddSystem(&input);
        GameObject::Create("Input")->AddComponent<MxInput>();
        controller = MakeController();
        player = MakePlayer();
        fader = GameObject::Create("Fader")->AddComponent<Fader>();
        BuildPrompt();
        Frames(2);
    }
    void TearDown() override {
        engine->RemoveSystem(&input);
        InputManager::Get().Reset();
        SpineTest::TearDown();
    }
    GameObject* AnswerObject(const char* name, Vector3 at, Vector3 size, Answer type, GameObject* panel) {
        GameObject* go = GameObject::Create(name, &panel->transform());
        go->SetLayer(LayerManager::EquipmentLayer());
        go->transform().SetLocalPosition(at);
        auto* box = go->AddComponent<BoxCollider>();
        box->SetSize(size);
        box->SetIsTrigger(true);
        test::FieldOf<Answer>(go->AddComponent<ExitPromptAnswer>(), "_answerType") = type;
        return go;
    }
    void BuildPrompt() {
        GameObject* go = GameObject::Create("ExitManager");
        go->SetActive(false);
        exit = go->AddComponent<ExitManager>();
        GameObject* panel = GameObject::Create("Prompt", &go->transform());
        auto cutout = std::make_shared<Material>(Shader::Find("Unlit/Cutout"));
        std::vector<ExitManager::ExitPromptAnswerTypeInfo> infos;
        for (auto [name, x, type] : {std::tuple{"Yes", -1.1f, Answer::YES}, std::tuple{"No", 1.1f, Answer::NO}}) {
            GameObject* a = AnswerObject(name, {x, 0, 0}, {1, 1, 0.1f}, type, panel);
            auto* r = a->AddComponent<MeshRenderer>();
            r->SetSharedMaterial(cutout);
            infos.push_back({type, r});
        }
        infos.push_back({Answer::BACKGROUND, {}});
        AnswerObject("Background", {0, 0, 0.3f}, {9, 6, 0.05f}, Answer::BACKGROUND, panel);
        text = GameObject::Create("Question", &panel->transform())->AddComponent<TextMesh>();
        cross = GameObject::Create("Cross", &panel->transform())->AddComponent<Image>();
        test::FieldOf<std::vector<ExitManager::ExitPromptAnswerTypeInfo>>(exit, "_exitPromptAnswerTypeInfos") = infos;
        test::FieldOf<Ref<GameObject>>(exit, "_exitPromptPanelGO") = panel;
        test::FieldOf<Ref<Image>>(exit, "_crossImage") = cross;
        test::FieldOf<Ref<TextMesh>>(exit, "_exitText") = text;
        go->SetActive(true);
    }
    // Back held for `seconds` of frames, then let go.
    void Back(float seconds) {
        input.script().Press(KeyCode::PageUp);
        Frames(int(seconds * 60 + 0.5f));
        input.script().Release(KeyCode::PageUp);
        Frames(2);
    }
    // The rig takes the head's pose in its late step: the prompt sees it in the frame after.
    void Look(float yaw) {
        input.script().SetHeadPose(Quaternion::Euler(0, yaw, 0));
        Frames(2);
    }
    void Tap() {
        input.script().PressMouse(0);
        Frames(2);
        input.script().ReleaseMouse(0);
        Frames(2);
    }
    float Cutoff(Answer a) {
        for (auto& info : test::FieldOf<std::vector<ExitManager::ExitPromptAnswerTypeInfo>>(exit, "_exitPromptAnswerTypeInfos"))
            if (info.answerType == a) return info.renderer->material()->GetFloat("_Cutoff");
        return -1;
    }
    void StartGame() {
        controller->StartNewGame();
        ASSERT_TRUE(FramesUntil([&] { return controller->GameStarted() && !fader->IsFading(); }));
    }

    InputSystem input;
    GameController* controller = nullptr;
    Player* player = nullptr;
    Fader* fader = nullptr;
    ExitManager* exit = nullptr;
    TextMesh* text = nullptr;
    Image* cross = nullptr;
    LogCapture log;
};

TEST_F(ExitPromptTest, AShortBackPressDoesWhatItsPlaceAsks) {
    struct Case {
        const char* name;
        bool inGame, promptOpen;
        float held;
        bool shownAfter;
    };
    const Case cases[] = {
        {"menu, short: asks EXIT?", false, false, 0.3f, true},
        {"menu, exactly the limit: nothing", false, false, 0.5f, false},
        {"menu, long: nothing", false, false, 1.0f, false},
        {"prompt open, short: closes it", false, true, 0.3f, false},
    };
    for (const Case& c : cases) {
        if (c.promptOpen) exit->ShowExitPrompt();
        Back(c.held);
        EXPECT_EQ(exit->IsExitPromptShown(), c.shownAfter) << c.name;
        if (c.shownAfter) {
            EXPECT_EQ(text->text(), "EXIT?") << c.name;
        }
        exit->HideExitPrompt();
    }
    EXPECT_TRUE(log.Contains("ExitGameFunction"));

    StartGame();
    // The open inventory goes first, and only it.
    Equipment::Instance()->IsShown = true;  // as its panel being up
    ASSERT_TRUE(Equipment::Instance()->IsShown);
    Back(0.3f);
    EXPECT_FALSE(Equipment::Instance()->IsShown);
    EXPECT_FALSE(exit->IsExitPromptShown());
    Back(0.3f);
    EXPECT_TRUE(exit->IsExitPromptShown());
    EXPECT_EQ(text->text(), "BACK TO MENU?");
    Back(0.3f);
    EXPECT_FALSE(exit->IsExitPromptShown());
    Back(1.0f);
    EXPECT_FALSE(exit->IsExitPromptShown());

    // Dead, then fading: no prompt; and a prompt up when death comes closes.
    exit->ShowExitPrompt();
    player->Die(Vector3(), false);
    Frames(1);
    EXPECT_FALSE(exit->IsExitPromptShown()) << "death closes the prompt";
    Back(0.3f);
    EXPECT_FALSE(exit->IsExitPromptShown()) << "no prompt while dead";
    EXPECT_TRUE(log.Contains("Back to menu refused now"));
}

TEST_F(ExitPromptTest, TheGazePicksAnAnswerAndATapConfirmsIt) {
    StartGame();
    Input::SetCursorLocked(true);
    Look(0);
    Back(0.3f);
    ASSERT_TRUE(exit->IsExitPromptShown());
    // Straight ahead is the background: nothing selected, the cross pulses, YES and NO hidden.
    EXPECT_EQ(exit->selectedAnswerType(), Answer::None);
    EXPECT_TRUE(exit->crossShown());
    EXPECT_EQ(Cutoff(Answer::YES), 1.0f);
    // YES, 11 degrees to the left at 5.5 m: selected on the first frame, fully shown from the second.
    Look(-11.3f);
    EXPECT_EQ(exit->selectedAnswerType(), Answer::YES);
    EXPECT_FLOAT_EQ(Cutoff(Answer::YES), 1.0f);
    Frames(1);
    EXPECT_FLOAT_EQ(Cutoff(Answer::YES), 0.0f);
    EXPECT_FLOAT_EQ(Cutoff(Answer::NO), 1.0f);
    EXPECT_FALSE(exit->crossShown());
    // NO, then a tap: closed, still in the game.
    Look(11.3f);
    EXPECT_EQ(exit->selectedAnswerType(), Answer::NO);
    Tap();
    EXPECT_FALSE(exit->IsExitPromptShown());
    EXPECT_TRUE(controller->GameStarted());
    // The prompt stays where it was put while the head turns: YES then a tap goes to the menu.
    Look(0);
    Back(0.3f);
    Look(-11.3f);
    Tap();
    EXPECT_FALSE(exit->IsExitPromptShown());
    EXPECT_TRUE(log.Contains("Back to menu"));
    ASSERT_TRUE(FramesUntil([&] { return !controller->GameStarted(); }));
}

TEST_F(ExitPromptTest, OnTheBackgroundWithoutARemoteATapCloses) {
    StartGame();
    Input::SetCursorLocked(true);
    Look(0);
    Back(0.3f);
    ASSERT_TRUE(exit->IsExitPromptShown());
    Look(30);  // past NO, still on the background
    EXPECT_EQ(exit->selectedAnswerType(), Answer::None);
    Tap();
    EXPECT_FALSE(exit->IsExitPromptShown());
    EXPECT_TRUE(controller->GameStarted());
}

TEST_F(ExitPromptTest, YesInTheMenuQuits) {
    Input::SetCursorLocked(true);
    Look(0);
    Back(0.3f);
    ASSERT_TRUE(exit->IsExitPromptShown());
    EXPECT_EQ(text->text(), "EXIT?");
    Look(-11.3f);
    Tap();
    EXPECT_TRUE(log.Contains("QuitGameFunction"));
}

}  // namespace
}  // namespace bw
