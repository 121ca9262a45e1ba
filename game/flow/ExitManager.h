// The platform's Back button everywhere in the game: a short press closes the inventory or the exit prompt,
// or opens the prompt ("EXIT?" in the menu, "BACK TO MENU?" in a game). Its YES and NO are aimed at with the
// gaze (or, over the prompt's background, with a connected pointer remote) and answered with a fast tap.
// On a desktop Page Up is Back, and Escape with the cursor free opens the same prompt.
#pragma once
#include <vector>

#include "engine/core/Ref.h"
#include "engine/render/Renderers.h"
#include "engine/render/UI.h"
#include "game/core/Singleton.h"

namespace bw {

class ExitPromptAnswer;

class ExitManager : public Singleton<ExitManager> {
    BW_COMPONENT(ExitManager, Singleton<ExitManager>)
public:
    enum class ExitPromptAnswerType { YES = 0, NO = 1, BACKGROUND = 2, Count = 3, None = 4 };

    struct ExitPromptAnswerTypeInfo {
        ExitPromptAnswerType answerType = ExitPromptAnswerType::YES;
        Ref<MeshRenderer> renderer;  // the answer's icon; its material's "_Cutoff" shows the progress
        static void DescribeFields(FieldTable& t) {
            t.Public("answerType", &ExitPromptAnswerTypeInfo::answerType);
            t.Public("renderer", &ExitPromptAnswerTypeInfo::renderer);
        }
    };

    static constexpr const char* materialProgresPropertyName = "_Cutoff";
    // Label keys of the question asked in the menu and in a game.
    static constexpr const char* _messageMenu = "EXIT_PROMPT_MENU";
    static constexpr const char* _messageGame = "EXIT_PROMPT_GAME";

    void ShowExitPrompt();
    void HideExitPrompt();
    bool IsExitPromptShown() const { return _isExitPromptShown; }
    // Nothing sets it: it reads false (kept for the callers that ask).
    bool IsPointingOnPrompt() const { return _isPointingOnPrompt; }
    // The prompt's position relative to the player, which limits the pointer's ray while the prompt is up.
    Vector3 GetRelativePositionToPlayer() const;
    void UseSelectedAnswer();
    void SetExitPromptAnswerIcon(int type, float progress);
    // Without a VR home to go to (a desktop), from a Back press it asks "EXIT?"; from YES it quits.
    void ExitGameFunction(bool confirmed = false);
    void QuitGameFunction();
    // The debug shortcut and YES in a game: refused while no game runs, while the player is dead or while a
    // fade runs (the transitions of a death or a continue must not be cut short).
    bool RequestBackToMenu();

    // Read by tests.
    ExitPromptAnswerType selectedAnswerType() const { return _selectedAnswerType; }
    float buttonPressTimer() const { return _buttonPressTimer; }
    bool crossShown() const;
    GameObject* promptPanel() const { return _exitPromptPanelGO.get(); }

    static void CheckContent(const ExitManager& self, ContentCheck& check);
    static void DescribeFields(FieldTable& t);

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void ProcessExitPrompt();
    void PlacePrompt();
    bool EscapeWithFreeCursor();
    bool CanOpenPrompt() const;

    int _exitPromptAnswerTypeInfoCount = 3;
    std::vector<ExitPromptAnswerTypeInfo> _exitPromptAnswerTypeInfos;
    Ref<GameObject> _exitPromptPanelGO;
    Ref<GameObject> _exitProgressPanelGO;
    Ref<Image> _crossImage;
    bool _wasBackPressed = false;
    float _backPressedTimer = 0;
    float _shortPressMax = 0.5f;
    bool _isExitPromptShown = false;
    bool _isPointingOnPrompt = false;
    float _distanceFromPlayer = 5.5f;
    int _exitPromptLayerMask = 0;
    float _crossImageTimer = 0;
    ExitPromptAnswerType _selectedAnswerType = ExitPromptAnswerType::None;
    float _buttonPressTimer = 0;
    float _buttonPressLength = 1;
    bool _usedSelectedButton = false;
    Vector3 _initialDirection;
    Ref<TextMesh> _exitText;
    bool _gameStarted = false;
    bool _registered = false;
    bool _tapRegistered = false;
};

BW_ENUM_NAMES(ExitManager::ExitPromptAnswerType, "YES", "NO", "BACKGROUND", "Count", "None")

// On each answer's collider (on the equipment layer): which answer it is.
class ExitPromptAnswer : public Behaviour {
    BW_COMPONENT(ExitPromptAnswer, Behaviour)
public:
    ExitManager::ExitPromptAnswerType AnswerType() const { return _answerType; }
    static void DescribeFields(FieldTable& t) { t.Editor("_answerType", &ExitPromptAnswer::_answerType); }

private:
    ExitManager::ExitPromptAnswerType _answerType = ExitManager::ExitPromptAnswerType::BACKGROUND;
};

}  // namespace bw
