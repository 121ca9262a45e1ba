// GameController: runs a play-through (start-up, new game, continue, respawn, menu, finish) and writes the checkpoints.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/core/Transform.h"
#include "game/core/GameFlow.h"
#include "game/core/Singleton.h"
#include "game/flow/ObjectsMetList.h"

namespace bw {

class ContentCheck;

class SaveItem;

class GameController : public Singleton<GameController>, public GameFlow {
    BW_COMPONENT(GameController, Singleton<GameController>)
public:
    static constexpr const char* SAVE_KEY = "SAVE";
    static constexpr const char* OBJECTS_MET_KEY = "ObjectsMet";
    static constexpr const char* SEPARATOR = "%%%";
    static constexpr const char* LOADED_SCENE_NAMES_KEY = "LoadedSceneNames";
    static constexpr const char* GAMEPLAY_TIME_KEY = "GameplayTime";
    static constexpr const char* MAINHAND_KEY = "MainHand";

    // Raised once per respawn, after the zones are gone and before the saved state is reloaded.
    using OnRespawnDelegate = std::function<void()>;
    static int AddOnRespawn(OnRespawnDelegate fn);
    static void RemoveOnRespawn(int id);
    static size_t OnRespawnSubscriberCount();

    struct HintByTime {
        float GameplayTime = 0;
        std::string HintKey;
        bool Shown = false;
        static void DescribeFields(FieldTable& t) {
            t.Public("GameplayTime", &HintByTime::GameplayTime);
            t.Public("HintKey", &HintByTime::HintKey);
            t.Public("Shown", &HintByTime::Shown);
        }
    };

    Ref<Transform> StartNewGameTransform;
    Ref<Transform> MainMenuTransform;
    std::vector<HintByTime> HintsByTime;

    void StartNewGame();
    void ContinueGame();
    static bool CanContinueGame();
    void Respawn(bool showBlood) override;
    void BackToMenu();
    void FinishGame();
    bool GameStarted() const { return _gameStarted; }

    bool ShouldObjectLoadState(const std::string& uniqueID) const override;
    void SetObjectMet(const std::string& uniqueID) override;
    // The item's pending snapshot when there is one (a zone left and entered again before the next
    // checkpoint keeps its changes), otherwise what the last checkpoint stored.
    std::string GetObjectState(const SaveItem& item) const override;
    void SaveObject(const SaveItem& item) override;
    bool PlayerAlive() const override;
    bool IsExitPromptShown() const override;
    bool ExitPromptPosition(Vector3& position) const override;
    void HideExitPrompt() override;
    void SaveGameState(const std::vector<std::string>& loadedSceneNames);
    void LoadGameState();
    void SetStatisticsData(bool save);

    // Splits a stored "%%%" list, dropping empty pieces.
    static std::vector<std::string> SplitList(const std::string& text);

    // Read-only views for tools and tests.
    std::vector<std::string> objectsMet() const { return {_objectsMet.ordered().begin(), _objectsMet.ordered().end()}; }
    const std::map<std::string, std::string>& objectsCurrentState() const { return _objectsCurrentState; }
    float gameplayTime() const { return _gameplayTime; }
    bool canFadeIn() const { return _canFadeIn; }
    const std::vector<std::string>& sceneNamesToLoadAfterContinue() const { return _sceneNamesToLoadAfterContinue; }
    bool waitingForZones() const { return _waitForZones.IsRunning(); }

    // Content rules checked by the content checker (see engine/core/ContentCheck.h).
    static void CheckContent(const GameController& self, ContentCheck& check);
    static void DescribeFields(FieldTable& t) {
        t.Public("StartNewGameTransform", &GameController::StartNewGameTransform);
        t.Public("MainMenuTransform", &GameController::MainMenuTransform);
        t.Public("HintsByTime", &GameController::HintsByTime);
        t.Editor("_torchHack", &GameController::_torchHack, DoNotSave);
        t.Editor("_zoneWaitSeconds", &GameController::_zoneWaitSeconds, DoNotSave);
        t.Method("StartNewGame", &GameController::StartNewGame);
        t.Method("ContinueGame", &GameController::ContinueGame);
        t.Method("BackToMenu", &GameController::BackToMenu);
        t.Method("FinishGame", &GameController::FinishGame);
        t.Method("Respawn", &GameController::Respawn);
    }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

private:
    void ClearGameState();
    void EnableMovement();
    void NewGameAtBlack();
    void ContinueAtBlack();
    void RespawnFade(int transition);
    void RespawnAtBlack(int transition);
    void RespawnState(int transition);
    void RestartFromNewGame(int transition);
    void MenuAtBlack();
    void FinishAtBlack();
    void PlacePlayer(const Transform* where);
    void DetachPlayerIntoActiveScene();
    void StartWaitForZones();
    Routine WaitForZones(int transition);
    bool ZonesReady() const;
    void ApplyStoredMainHand();
    void CheckDevKeys();

    ObjectsMetList _objectsMet;
    void ClearObjectsMet();
    std::map<std::string, std::string> _objectsCurrentState;
    float _gameplayTime = 0;
    bool _canFadeIn = false;
    bool _gameStarted = false;
    std::vector<std::string> _sceneNamesToLoadAfterContinue;
    bool _torchHack = false;
    // How long (real seconds) each stage of the wait for zones may take before the controller
    // asks for the missing zones, and then opens the screen anyway.
    float _zoneWaitSeconds = 10.0f;

    // Counts transitions, so a step of an interrupted transition (a blood callback, a wait for zones)
    // that arrives after the return to the menu does nothing.
    int _transition = 0;
    bool _mainHandApplied = false;
    Coroutine _waitForZones;
};

}  // namespace bw
