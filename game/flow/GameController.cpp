// The play-through: every transition behind a fade, the checkpoint writer, the object-state store and the time hints.
#include "game/flow/GameController.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/JsonUtility.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "game/core/SaveItem.h"
#include "game/core/TimeManager.h"
#include "game/flow/ExitManager.h"
#include "game/flow/ZoneLoader.h"
#include "game/player/Equipment.h"
#include "game/player/Player.h"
#include "game/player/TorchPlayer.h"
#include "game/presentation/Blood.h"
#include "game/presentation/Fader.h"
#include "game/presentation/HintSystem.h"
#include "game/presentation/SoundManager.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/VRController.h"

namespace bw {

namespace {
// The lower folders reach the controller through GameFlow. Installed whenever this file is linked in, so a
// program that uses the controller without registering the game's components still saves.
const bool kFlowLocated = (GameFlow::SetLocator([]() -> GameFlow* { return GameController::Instance(); }), true);
}  // namespace

namespace {
// Shared by all controllers, so a subscription outlives the controller of one scene. Being local
// to the function, the list is built on first use, whatever order the program's static objects
// start in.
std::vector<std::pair<int, GameController::OnRespawnDelegate>>& RespawnSubscribers() {
    static std::vector<std::pair<int, GameController::OnRespawnDelegate>> list;
    return list;
}
// Counted up before use, so the first id is 1, 0 is never handed out and no id comes back after a
// removal.
int g_nextRespawnId = 0;

// Stands in for the fader's second half when there is none. The callbacks are taken by value
// because the routine outlives the call that started it. An empty condition means no wait.
Routine FadeInWhenAllowed(OnFadedCallback onFadedIn, CanFadeIn canFadeIn) {
    if (canFadeIn) co_await WaitUntil(canFadeIn);
    if (onFadedIn) onFadedIn();
}

// A fade through the one global fader; with no fader in the scenes the steps still run, so a flow never stalls.
void StartTransitionFade(Behaviour& owner, OnFadedCallback onFadedOut, OnFadedCallback onFadedIn, CanFadeIn canFadeIn,
                         float speed, bool force, std::vector<FadeEvent> events = {}) {
    // The fader outlives the controller that asked for the fade (a scene with a controller of its own can go
    // mid-fade): its steps act on the controller only while it lives, and without it the screen opens again.
    Ref<Behaviour> alive(&owner);
    // An empty callback stays empty and is not wrapped, so whoever tests it for emptiness still
    // gets the right answer.
    auto guard = [alive](OnFadedCallback f) -> OnFadedCallback {
        if (!f) return f;
        return [alive, f = std::move(f)] {
            if (alive) f();
        };
    };
    onFadedOut = guard(std::move(onFadedOut));
    onFadedIn = guard(std::move(onFadedIn));
    // Unlike the steps, the condition must answer when the controller is gone, and it answers yes,
    // or the screen would stay black. The test for life comes first because f reads the
    // controller's members.
    if (canFadeIn) canFadeIn = [alive, f = std::move(canFadeIn)] { return !alive || f(); };
    for (auto& e : events) e.Callback = guard(std::move(e.Callback));
    if (Fader* fader = Fader::Instance()) {
        fader->StartFade(std::move(onFadedOut), std::move(onFadedIn), std::move(canFadeIn), speed, 0.0f, force,
                         std::move(events));
        return;
    }
    Debug::LogWarning("No fader: the transition runs without a fade");
    // Without a fade there is no timeline: the events run at once, whatever their moment, then the
    // step at black, and the last step waits for the condition in a routine.
    for (auto& e : events) e.Call();
    if (onFadedOut) onFadedOut();
    owner.StartCoroutine(FadeInWhenAllowed(std::move(onFadedIn), std::move(canFadeIn)));
}
}  // namespace

// The returned id is the only handle on the subscription: keep it for RemoveOnRespawn, or the
// callback stays in the list after its owner has gone.
int GameController::AddOnRespawn(OnRespawnDelegate fn) {
    RespawnSubscribers().emplace_back(++g_nextRespawnId, std::move(fn));
    return g_nextRespawnId;
}

// An id that is unknown or already removed changes nothing, so removing twice does no harm.
void GameController::RemoveOnRespawn(int id) {
    auto& l = RespawnSubscribers();
    l.erase(std::remove_if(l.begin(), l.end(), [id](auto& p) { return p.first == id; }), l.end());
}

size_t GameController::OnRespawnSubscriberCount() { return RespawnSubscribers().size(); }

// Drops empty pieces, so the separator that SaveGameState writes after the last name adds no
// entry, and an empty text gives an empty list. If the separator were ";", "A;B;" would give A at
// 0 and B at 2; at 4, the end of the text, nothing is left to add.
std::vector<std::string> GameController::SplitList(const std::string& text) {
    std::vector<std::string> out;
    const std::string sep = SEPARATOR;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t next = text.find(sep, pos);
        if (next == std::string::npos) next = text.size();
        if (next > pos) out.push_back(text.substr(pos, next - pos));
        pos = next + sep.size();
    }
    return out;
}

// ---- lifecycle ----

void GameController::Awake() {
    Singleton<GameController>::Awake();
    _sceneNamesToLoadAfterContinue.clear();
    Time::SetTargetFrameRate(60);
    // Derived from the rate set just above: 60 frames a second give about 0.0167 s.
    TimeManager::targetDeltaTime = 1.0f / float(Time::targetFrameRate());
    ClearObjectsMet();
    // Loaded only if it is not there yet, so a further controller does not bring in a second
    // player.
    if (!Player::IsPlayerSceneLoaded()) Player::LoadPlayerScene();
}

void GameController::Start() { ApplyStoredMainHand(); }

void GameController::ApplyStoredMainHand() {
    // The player usually arrives a few frames after the controller; the stored hand is applied once he does,
    // and no hand is written back before that.
    if (_mainHandApplied) return;
    Player* p = Player::Instance();
    if (!p) return;
    int hand = PlayerPrefs::GetInt(MAINHAND_KEY, 0);
    // A stored 2, for example, is reported and treated as right.
    if (hand != 0 && hand != 1) {
        Debug::LogWarning("The setting {0} = {1} is no hand (0 right, 1 left); using the right", MAINHAND_KEY, hand);
        hand = 0;
    }
    p->SetMainHand(hand == 1 ? Player::MainHandEnum::Left : Player::MainHandEnum::Right);
    // SetStatisticsData stores the hand only after this is set, so quitting before the player has
    // arrived leaves the stored choice as it was.
    _mainHandApplied = true;
}

void GameController::Update() {
    ApplyStoredMainHand();
    // Comes before the test for a running game, so these keys work in the menu too.
    CheckDevKeys();
    if (!_gameStarted) return;
    _gameplayTime += TimeManager::deltaTime();
    for (auto& h : HintsByTime) {
        // Hints that are due together are shown in the same frame, and each is marked so that it
        // does not return in the next one.
        if (h.Shown || h.GameplayTime > _gameplayTime) continue;
        Player* p = Player::Instance();
        if (SoundManager* s = SoundManager::Instance())
            s->SpawnEffect(SoundManager::SFX::SomethingStrangeHappened, p ? p->HeadTransform() : &transform());
        // Set whether or not a hint system is there to show it: a hint that comes due without one
        // is used up.
        h.Shown = true;
        if (HintSystem* hints = HintSystem::Instance()) hints->ShowHint(h.HintKey, true);
    }
}

void GameController::CheckDevKeys() {
    if (Input::GetKeyUp(KeyCode::F8)) {
        Player* p = Player::Instance();
        if (SoundManager* s = SoundManager::Instance())
            s->SpawnEffect(SoundManager::SFX::SomethingStrangeHappened, p ? p->HeadTransform() : &transform());
    }
    // The two settings are flipped independently, each from its own current value.
    if (Input::GetKeyUp(KeyCode::Space)) {
        Input::SetCursorVisible(!Input::cursorVisible());
        Input::SetCursorLocked(!Input::cursorLocked());
    }
}

void GameController::OnApplicationQuit() {
    SetStatisticsData(true);
    Singleton<GameController>::OnApplicationQuit();
}

void GameController::OnDestroy() {
    // The wait works on this controller's members, so it has to end before the controller does.
    StopCoroutine(_waitForZones);
    Singleton<GameController>::OnDestroy();
}

// ---- object states ----

bool GameController::CanContinueGame() { return PlayerPrefs::GetInt(SAVE_KEY, 0) == 1; }

bool GameController::PlayerAlive() const {
    // No player counts as not alive, so callers need no test of their own.
    Player* p = Player::Instance();
    return p && !p->IsDead();
}

bool GameController::IsExitPromptShown() const {
    // Asked by the player every frame: the registered manager, never a search through every loaded object.
    ExitManager* exit = ExitManager::InstanceExists() ? ExitManager::Instance() : nullptr;
    return exit && exit->IsExitPromptShown();
}

bool GameController::ExitPromptPosition(Vector3& position) const {
    ExitManager* exit = Object::FindObjectOfType<ExitManager>();
    if (!exit) return false;
    // Where the prompt hangs now, not where its manager sits.
    GameObject* panel = exit->promptPanel();
    position = panel ? panel->transform().position() : exit->transform().position();
    return true;
}

void GameController::HideExitPrompt() {
    if (ExitManager* exit = Object::FindObjectOfType<ExitManager>()) exit->HideExitPrompt();
}

// Tells a loading object whether there is a state to read: true once it was met in this
// play-through or its id came back with the checkpoint.
bool GameController::ShouldObjectLoadState(const std::string& uniqueID) const {
    return _objectsMet.Contains(uniqueID);
}

void GameController::ClearObjectsMet() { _objectsMet.Clear(); }

void GameController::SetObjectMet(const std::string& uniqueID) { _objectsMet.Add(uniqueID); }

std::string GameController::GetObjectState(const SaveItem& item) const {
    // The snapshot in memory is newer than the stored state and wins over it. An object with
    // neither gets an empty text.
    const std::string key = item.UniqueID + "_save";
    if (auto it = _objectsCurrentState.find(key); it != _objectsCurrentState.end()) return it->second;
    return PlayerPrefs::GetString(key, "");
}

void GameController::SaveObject(const SaveItem& item) {
    // Kept in memory only. SaveGameState writes it to the store at the next checkpoint; a respawn
    // before that throws it away.
    _objectsCurrentState[item.UniqueID + "_save"] =
        SaveItem::CutOffUnnecessaryFields(item, JsonUtility::ToJson(item, true));
}

void GameController::SaveGameState(const std::vector<std::string>& loadedSceneNames) {
    std::string met;
    // A first pass over the ids measures the text, so that it is allocated once however many
    // objects were met.
    size_t length = 0;
    for (std::string_view id : _objectsMet.ordered()) length += id.size() + 3;
    met.reserve(length);
    for (std::string_view id : _objectsMet.ordered()) met.append(id).append(SEPARATOR);
    PlayerPrefs::SetString(OBJECTS_MET_KEY, met);
    std::string zones;
    for (const auto& z : loadedSceneNames) zones += z + SEPARATOR;
    PlayerPrefs::SetString(LOADED_SCENE_NAMES_KEY, zones);
    if (Player* p = Player::Instance()) p->SaveState();
    if (TorchPlayer* t = TorchPlayer::Instance()) t->SaveState();
    if (Equipment* e = Equipment::Instance()) e->SaveState();
    // Written together with the player, torch and equipment, so the stored objects belong to the
    // same moment as the rest of the checkpoint.
    for (const auto& [key, value] : _objectsCurrentState) PlayerPrefs::SetString(key, value);
    // From here on CanContinueGame says yes, and a death leads to RespawnState and no longer to
    // RestartFromNewGame.
    PlayerPrefs::SetInt(SAVE_KEY, 1);
    // Passes false to leave the writing to the Save below: the whole checkpoint goes out in one
    // call, whose result decides whether the player is told.
    SetStatisticsData(false);
    if (!PlayerPrefs::Save()) {
        // The store has logged why; the player must know this checkpoint did not keep the progress (yet: a
        // save that found the file locked goes through by itself when the lock is released).
        Debug::LogError("Checkpoint: the progress could not be saved");
        if (HintSystem* h = HintSystem::Instance()) h->ShowHint("save-failed", false);
    }
}

void GameController::LoadGameState() {
    // Reads just the controller's own share. Player, equipment and torch load theirs later, at
    // black, where the change cannot be seen.
    _objectsMet.Restore(PlayerPrefs::GetString(OBJECTS_MET_KEY, ""), SEPARATOR);
    _sceneNamesToLoadAfterContinue = SplitList(PlayerPrefs::GetString(LOADED_SCENE_NAMES_KEY, ""));
}

void GameController::SetStatisticsData(bool save) {
    Debug::Log("SetStatisticsData({0})", save ? "True" : "False");
    // The hand is stored only after the stored one was applied; before that the player may still
    // hold a default.
    if (Player* p = Player::Instance(); p && _mainHandApplied)
        PlayerPrefs::SetInt(MAINHAND_KEY, int(p->MainHand()));
    // Quitting from the menu would otherwise put 0 over the time the last checkpoint stored.
    if (_gameStarted) PlayerPrefs::SetFloat(GAMEPLAY_TIME_KEY, _gameplayTime);
    if (save) PlayerPrefs::Save();
}

// ---- shared steps ----

void GameController::ClearGameState() {
    ClearObjectsMet();
    Equipment* e = Equipment::Instance();
    Player* p = Player::Instance();
    TorchPlayer* t = TorchPlayer::Instance();
    // The running equipment is emptied first; the calls that follow deal with what was saved of
    // it.
    if (e) e->Clear();
    if (e) e->ClearState();
    if (p) p->ClearState();
    if (t) t->ClearState();
    // What the last play-through left in memory must not reach this one's first checkpoint.
    if (e) e->ResetSavedState();
    if (p) p->ResetSavedState();
    if (t) t->ResetSavedState();
    PlayerPrefs::DeleteKey(OBJECTS_MET_KEY);
    // An older play-through's zones would be waited for on a death before this one's first checkpoint.
    PlayerPrefs::DeleteKey(LOADED_SCENE_NAMES_KEY);
    // Makes CanContinueGame say no, and sends a death before the first checkpoint to
    // RestartFromNewGame.
    PlayerPrefs::SetInt(SAVE_KEY, 0);
}

void GameController::EnableMovement() {
    // The counterpart of the blocking and the gravity switch in the transitions. It runs as their
    // last step, when the zones have had their chance to load and there is ground to stand on.
    if (VRController* vr = VRController::Instance()) {
        vr->UnblockMovement();
        vr->SetUseGravity(true);
    }
}

void GameController::PlacePlayer(const Transform* where) {
    Player* p = Player::Instance();
    if (!p || !where) return;
    // The position goes to the player and the rotation to his head alone. Without a player or a
    // pose nothing moves.
    p->transform().SetPosition(where->position());
    if (Transform* head = p->HeadTransform()) head->SetRotation(where->rotation());
}

void GameController::DetachPlayerIntoActiveScene() {
    // A player carried by something of a zone (a lift cabin) would be unloaded with it.
    Player* p = Player::Instance();
    if (!p) return;
    Scene active = SceneManager::GetActiveScene();
    GameObject& go = p->gameObject();
    // Both conditions are needed: a player without a parent can still belong to a zone's scene and
    // would go with it.
    if (go.transform().parent() == nullptr && go.scene() == active) return;
    go.transform().SetParent(nullptr, true);
    if (go.scene() != active) SceneManager::MoveGameObjectToScene(&go, active);
}

// ---- new game ----

void GameController::StartNewGame() {
    // The gate that holds the screen black. It is closed before the fade is asked for, so a true
    // left over from the last transition cannot open this one early.
    _canFadeIn = false;
    if (VRController* vr = VRController::Instance()) vr->BlockMovement();
    // Runs before the fade, so the old checkpoint is given up as soon as a new game is asked for,
    // not when the screen is black.
    ClearGameState();
    StartTransitionFade(
        *this, [this] { NewGameAtBlack(); },
        [this] {
            if (HintSystem* hints = HintSystem::Instance()) hints->ShowHint("gamestarts_wakeup", true);
            EnableMovement();
        },
        [this] { return _canFadeIn; }, 2.0f, false);
}

void GameController::NewGameAtBlack() {
    ZoneLoader* loader = ZoneLoader::Instance();
    if (loader) {
        loader->Unload("NewMenu");
        // A refusal is an error only if the zone is not already on its way. In that case the gate
        // is opened by hand, because no callback will come to do it.
        if (!loader->Load("TheBeginning", [this] { _canFadeIn = true; }) && !loader->IsLoading("TheBeginning")) {
            Debug::LogError("GameController: \"TheBeginning\" cannot be loaded; the screen opens without it");
            _canFadeIn = true;
        }
    } else {
        _canFadeIn = true;
    }
    // From here Update counts the time, starting at 0, and shows the timed hints.
    _gameStarted = true;
    _gameplayTime = 0;
    PlacePlayer(StartNewGameTransform.get());
    // A death before the first checkpoint puts the player back where this game began.
    if (Player* p = Player::Instance(); p && StartNewGameTransform)
        p->SetRespawnDirection(StartNewGameTransform->position(), StartNewGameTransform->rotation());
}

// ---- continue ----

void GameController::ContinueGame() {
    if (Equipment* e = Equipment::Instance()) e->Clear();
    _canFadeIn = false;
    LoadGameState();
    // Gravity stays off until the zones are there: the player is placed before his floor is loaded
    // and would fall. WaitForZones turns it on again.
    if (VRController* vr = VRController::Instance()) vr->SetUseGravity(false);
    StartTransitionFade(
        *this, [this] { ContinueAtBlack(); }, [this] { EnableMovement(); }, [this] { return _canFadeIn; }, 2.0f, false);
}

void GameController::ContinueAtBlack() {
    Player* p = Player::Instance();
    // The player comes first because the test below needs his loaded position.
    if (p) p->LoadState();
    if (Equipment* e = Equipment::Instance()) e->LoadState();
    TorchPlayer* torch = TorchPlayer::Instance();
    if (torch) torch->LoadState();

    static const Vector3 kFixPoint(35.89465f, 1.833547f, 3.615216f);
    // With the torch active, a player within 2 units of the point is moved: at x = 37 and the same
    // y and z he is about 1.1 away, so he is. The respawn pose moves with him, and the zone to
    // wait for is exchanged, or the wait would look for the zone of the place he has left.
    if (_torchHack && torch && torch->IsActive() && p && Vector3::Distance(p->transform().position(), kFixPoint) <= 2.0f) {
        const Vector3 moved(56.389f, 1.834f, -15.986f);
        p->transform().SetPosition(moved);
        p->SetRespawnDirection(moved, Quaternion::Euler(0, 90, 0));
        auto& names = _sceneNamesToLoadAfterContinue;
        if (std::find(names.begin(), names.end(), "FirstPart_RichRoom") != names.end()) {
            names.erase(std::remove(names.begin(), names.end(), "FirstPart_RichRoom"), names.end());
            names.push_back("FirstPart_InterrockBegin");
        }
    }

    _gameStarted = true;
    _gameplayTime = PlayerPrefs::GetFloat(GAMEPLAY_TIME_KEY, 0.0f);
    // Hints from before the checkpoint count as seen. With 600 s stored, a hint for 300 s is
    // skipped, while one for exactly 600 s is still to come.
    for (auto& h : HintsByTime)
        if (h.GameplayTime < _gameplayTime) h.Shown = true;

    ZoneLoader* loader = ZoneLoader::Instance();
    // The wait begins after the menu has gone, since ZonesReady refuses as long as it is loaded.
    if (loader && loader->IsSceneLoaded("NewMenu")) loader->Unload("NewMenu", [this] { StartWaitForZones(); });
    else StartWaitForZones();
}

// ---- waiting for zones (continue and respawn) ----

void GameController::StartWaitForZones() {
    // One wait at a time: two of them would each open the screen and respawn the player.
    StopCoroutine(_waitForZones);
    _waitForZones = StartCoroutine(WaitForZones(_transition));
}

bool GameController::ZonesReady() const {
    ZoneLoader* loader = ZoneLoader::Instance();
    if (!loader) return true;
    // An empty list passes here, which is why WaitForZones also asks that some scene is loaded.
    for (const auto& n : _sceneNamesToLoadAfterContinue)
        if (!loader->IsSceneLoaded(n)) return false;
    return !loader->IsSceneLoaded("NewMenu");
}

Routine GameController::WaitForZones(int transition) {
    ZoneLoader* loader = ZoneLoader::Instance();
    // Names the loader does not know would never load: drop them now.
    std::vector<std::string> known;
    for (const auto& n : _sceneNamesToLoadAfterContinue) {
        if (!loader || loader->IsKnownLevel(n)) known.push_back(n);
        else Debug::LogError("GameController: the saved zone \"{0}\" is unknown and is not waited for", n);
    }
    // ZonesReady reads this same list, so a dropped name no longer holds it up.
    _sceneNamesToLoadAfterContinue = known;

    // Measured in real time, so slowed or paused game time does not stretch the limit.
    const double start = Time::realtimeSinceStartupAsDouble();
    bool asked = false;
    // The end of a successful wait and of one that was given up: both open the gate, restore
    // gravity and bring the player back to life.
    auto open = [this] {
        _canFadeIn = true;
        if (VRController* vr = VRController::Instance()) vr->SetUseGravity(true);
        if (Player* p = Player::Instance()) p->Respawn();
    };
    for (;;) {
        // Checked on each pass: BackToMenu raises the number, and an outdated wait must not open
        // the screen or respawn the player over the menu.
        if (transition != _transition) co_return;
        loader = ZoneLoader::Instance();
        // Without a loader there is nothing to wait for, and the first pass ends the wait.
        const bool anyLoaded = !loader || !loader->GetLoadedScenes().empty();
        if (anyLoaded && ZonesReady()) {
            open();
            co_return;
        }
        const double waited = Time::realtimeSinceStartupAsDouble() - start;
        // Two stages, so that the screen cannot stay black for good. With a limit of 10 s, the
        // missing zones are asked for directly at 10 s, once, and at 20 s the screen opens with
        // whatever is there.
        if (!asked && waited >= _zoneWaitSeconds) {
            asked = true;
            std::string missing;
            for (const auto& n : _sceneNamesToLoadAfterContinue)
                if (loader && !loader->IsSceneLoaded(n)) missing += (missing.empty() ? "" : ", ") + n;
            Debug::LogError("GameController: zones still not loaded after {0} s ({1}); loading them", _zoneWaitSeconds,
                            missing.empty() ? std::string("none loaded at all") : missing);
            if (loader)
                for (const auto& n : _sceneNamesToLoadAfterContinue) loader->Load(n);
        } else if (asked && waited >= 2.0 * _zoneWaitSeconds) {
            Debug::LogError("GameController: zones still not loaded after {0} s; the screen opens anyway",
                            2.0f * _zoneWaitSeconds);
            open();
            co_return;
        }
        // Looks again on the next frame while no scene is loaded, and ten times a second after
        // that.
        if (!anyLoaded) co_await NextFrame();
        else co_await WaitForSeconds(0.1);
    }
}

// ---- respawn ----

void GameController::Respawn(bool showBlood) {
    // Taken now and handed through the blood, the fade and the unloading. If BackToMenu raises the
    // number meanwhile, the later steps see the difference and do nothing.
    const int transition = _transition;
    if (showBlood) {
        // The fade follows when the blood has run its course; without a blood effect it starts at
        // once.
        if (Blood* blood = Blood::Instance()) {
            blood->StartBlood([this, transition] {
                if (transition == _transition) RespawnFade(transition);
            });
            return;
        }
    }
    RespawnFade(transition);
}

void GameController::RespawnFade(int transition) {
    std::vector<FadeEvent> events;
    events.emplace_back(
        [this] {
            if (SoundManager* s = SoundManager::Instance()) s->SpawnEffect(SoundManager::SFX::Heartbeat, &transform());
        },
        0.4f);
    StartTransitionFade(
        *this, [this, transition] { RespawnAtBlack(transition); }, [this] { EnableMovement(); },
        [this] { return _canFadeIn; }, 1.5f, false, std::move(events));
}

void GameController::RespawnAtBlack(int transition) {
    if (transition != _transition) return;
    LoadGameState();
    // Closed here, at black, and opened again by WaitForZones or by the restart once there is
    // something to stand on.
    _canFadeIn = false;
    if (VRController* vr = VRController::Instance()) {
        vr->BlockMovement();
        vr->SetUseGravity(false);
    }
    DetachPlayerIntoActiveScene();
    ZoneLoader* loader = ZoneLoader::Instance();
    if (!loader) {
        RespawnState(transition);
        return;
    }
    if (PlayerPrefs::GetInt(SAVE_KEY, 0) != 1) {
        // No checkpoint yet in this play-through: start it over from where it began.
        loader->UnloadAll([this, transition] { RestartFromNewGame(transition); });
        return;
    }
    loader->PrepareForRespawn();
    loader->UnloadAll([this, transition] { RespawnState(transition); });
}

void GameController::RespawnState(int transition) {
    if (transition != _transition) return;
    // Runs over a copy, so a subscriber may add or remove subscriptions while it is called. One
    // removed during the loop is still called this time.
    for (auto& [id, fn] : std::vector(RespawnSubscribers()))
        if (fn) fn();
    if (Blood* blood = Blood::Instance()) blood->Vanish();
    // Snapshots taken after the last checkpoint belong to the life that just ended.
    _objectsCurrentState.clear();
    Equipment* e = Equipment::Instance();
    // Emptied before loading, or things picked up since the checkpoint would be kept beside the
    // stored ones.
    if (e) e->Clear();
    if (e) e->LoadState();
    if (Player* p = Player::Instance()) p->LoadState();
    if (TorchPlayer* t = TorchPlayer::Instance()) t->LoadState();
    // Read again from the store: the list that an earlier wait shortened is not relied on.
    _sceneNamesToLoadAfterContinue = SplitList(PlayerPrefs::GetString(LOADED_SCENE_NAMES_KEY, ""));
    if (ZoneLoader* loader = ZoneLoader::Instance()) loader->Respawn([this] { StartWaitForZones(); });
    else StartWaitForZones();
}

void GameController::RestartFromNewGame(int transition) {
    if (transition != _transition) return;
    for (auto& [id, fn] : std::vector(RespawnSubscribers()))
        if (fn) fn();
    if (Blood* blood = Blood::Instance()) blood->Vanish();
    _objectsCurrentState.clear();
    // Unlike RespawnState, nothing is loaded: without a checkpoint the objects met, the equipment
    // and the torch go back to their beginning.
    ClearObjectsMet();
    Equipment* e = Equipment::Instance();
    Player* p = Player::Instance();
    TorchPlayer* t = TorchPlayer::Instance();
    if (e) {
        e->Clear();
        e->ResetSavedState();
    }
    if (t) t->ResetSavedState();
    if (p) {
        p->ResetSavedState();
        // Set after the reset, so that the new game's pose is the one that remains.
        if (StartNewGameTransform)
            p->SetRespawnDirection(StartNewGameTransform->position(), StartNewGameTransform->rotation());
    }
    PlacePlayer(StartNewGameTransform.get());
    // Can be called long after the request, when the zone has loaded, so it checks the transition
    // once more before it touches the player.
    auto open = [this, transition] {
        if (transition != _transition) return;
        _canFadeIn = true;
        if (VRController* vr = VRController::Instance()) vr->SetUseGravity(true);
        if (Player* pl = Player::Instance()) pl->Respawn();
    };
    ZoneLoader* loader = ZoneLoader::Instance();
    if (!loader || !loader->Load("TheBeginning", open)) {
        if (loader && loader->IsLoading("TheBeginning")) return;
        Debug::LogError("GameController: \"TheBeginning\" cannot be loaded; the screen opens without it");
        open();
    }
}

// ---- back to the menu ----

void GameController::BackToMenu() {
    // Done at once, before the fade, so that a zone unloaded from now on cannot take the player
    // along.
    DetachPlayerIntoActiveScene();
    if (Equipment* e = Equipment::Instance()) e->SaveState();
    _canFadeIn = false;
    if (VRController* vr = VRController::Instance()) {
        vr->SetUseGravity(false);
        vr->BlockMovement();
    }
    // Whatever the interrupted transition still had pending must not act on the menu.
    ++_transition;
    StopCoroutine(_waitForZones);
    // The one transition that forces its fade, as it may have to replace one that is running. It
    // has no last step, so the movement blocked above is not released by this fade.
    StartTransitionFade(*this, [this] { MenuAtBlack(); }, nullptr, [this] { return _canFadeIn; }, 2.0f, true);
}

void GameController::MenuAtBlack() {
    // Stops the clock and the timed hints, and keeps a quit in the menu from storing a play time.
    _gameStarted = false;
    if (TorchPlayer* t = TorchPlayer::Instance()) t->Extinguish(false, false, true);
    MxDebugMenu::Show();
    // A return to the menu that cut a respawn short: the player lives again before he is placed.
    if (Player* p = Player::Instance(); p && p->IsDead()) p->Respawn();
    PlacePlayer(MainMenuTransform.get());
    if (ZoneLoader* loader = ZoneLoader::Instance()) {
        loader->LoadAbsolute("NewMenu", [this] {
            // The snapshots go when the menu has loaded and not before, so that those taken during
            // the change are cleared as well.
            _canFadeIn = true;
            _objectsCurrentState.clear();
        });
    } else {
        _canFadeIn = true;
        _objectsCurrentState.clear();
    }
}

// ---- finish ----

void GameController::FinishGame() {
    _canFadeIn = false;
    // A finished game cannot be continued: its checkpoint is given up before the fade begins.
    ClearGameState();
    // A quarter of the speed used for a new game, and without a last step, so movement and gravity
    // are left as they are.
    StartTransitionFade(*this, [this] { FinishAtBlack(); }, nullptr, [this] { return _canFadeIn; }, 0.5f, false);
}

void GameController::FinishAtBlack() {
    // Comes before the load, or a player still attached to something in the last zone could be
    // unloaded with it.
    DetachPlayerIntoActiveScene();
    if (ZoneLoader* loader = ZoneLoader::Instance()) loader->LoadAbsolute("ThanksForPlaying", [this] { _canFadeIn = true; });
    else _canFadeIn = true;
}

}  // namespace bw
