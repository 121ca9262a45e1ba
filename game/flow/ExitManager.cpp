/*
 * Turns presses of Back and Escape into closing the equipment, asking the exit question, returning
 * to the menu or quitting. Update() times the Back press and, while the prompt is up, has
 * ProcessExitPrompt() pick the answer under the gaze or the remote's pointer. A fast tap then runs
 * UseSelectedAnswer() on that pick. ShowExitPrompt() and HideExitPrompt() keep the panels, the
 * selection and the tap registration in step, so the prompt should be opened and closed through
 * them. Leaving a running game is refused while the player is dead or a fade runs.
 */
#include "game/flow/ExitManager.h"

#include <cmath>
#include <string>

#include "engine/base/Log.h"
#include "engine/core/ContentCheck.h"
#include "engine/core/Engine.h"
#include "engine/input/Input.h"
#include "engine/physics/Physics.h"
#include "game/core/LayerManager.h"
#include "game/core/TimeManager.h"
#include "game/flow/GameController.h"
#include "game/flow/UiText.h"
#include "game/player/Equipment.h"
#include "game/player/Player.h"
#include "game/presentation/Fader.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/MxInput.h"
#include "game/vr/MxRemoteController.h"
#include "game/vr/PlayerInput.h"
#include "game/vr/VRController.h"

namespace bw {

namespace {
constexpr float kPi = 3.14159265358979f;
float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

// Back on any device: Page Up, the gamepad's Start, a connected remote's Back.
bool BackHeld() {
    // Page Up counts as Back unless the debug menu is using that key itself.
    return PlayerInput::IsBackButton() || (MxInput::GetKey(KeyCode::PageUp) && !MxDebugMenu::TakesKey(KeyCode::PageUp));
}
}  // namespace

void ExitManager::DescribeFields(FieldTable& t) {
    t.Editor("_exitPromptAnswerTypeInfos", &ExitManager::_exitPromptAnswerTypeInfos);
    t.Editor("_exitPromptPanelGO", &ExitManager::_exitPromptPanelGO);
    t.Editor("_exitProgressPanelGO", &ExitManager::_exitProgressPanelGO);
    t.Editor("_crossImage", &ExitManager::_crossImage);
    t.Editor("_shortPressMax", &ExitManager::_shortPressMax).Range(0.01, 10);
    t.Editor("_distanceFromPlayer", &ExitManager::_distanceFromPlayer).Range(0.1, 100);
    // The range leaves out zero because ProcessExitPrompt() divides by this length.
    t.Editor("_buttonPressLength", &ExitManager::_buttonPressLength).Range(0.01, 10);
    t.Editor("_exitText", &ExitManager::_exitText);
    t.Method("ShowExitPrompt", &ExitManager::ShowExitPrompt);
    t.Method("HideExitPrompt", &ExitManager::HideExitPrompt);
}

void ExitManager::CheckContent(const ExitManager& self, ContentCheck& check) {
    if (!self._exitPromptPanelGO) return;  // a scene without the prompt: Back only leaves or closes
    if (self._exitPromptAnswerTypeInfos.size() != size_t(self._exitPromptAnswerTypeInfoCount)) {
        check.Fail(self, "_exitPromptAnswerTypeInfos", "exactly three answers: YES, NO, BACKGROUND");
        return;
    }
    // An answer's enum value must equal its index: YES 0, NO 1, BACKGROUND 2. The size was checked
    // first, so a wrong count gives one failure instead of several.
    for (size_t i = 0; i < self._exitPromptAnswerTypeInfos.size(); ++i)
        if (int(self._exitPromptAnswerTypeInfos[i].answerType) != int(i))
            check.Fail(self, "_exitPromptAnswerTypeInfos", "the answers must be YES, NO, BACKGROUND in this order");
    if (!self._exitText) check.Fail(self, "_exitText", "not set");
}

void ExitManager::Awake() {
    Singleton<ExitManager>::Awake();
    if (GameObject* p = _exitPromptPanelGO.get()) p->SetActive(false);
    if (GameObject* p = _exitProgressPanelGO.get()) p->SetActive(false);
    // Both rays in ProcessExitPrompt() use this mask, so an answer's collider must be on the
    // equipment layer to be found.
    _exitPromptLayerMask = 1 << LayerManager::EquipmentLayer();
    Input::backButtonLeavesApp = false;
    // The handler captures nothing and looks the instance up at the time of the call. With no
    // manager alive it returns false.
    VRController::SetEscapeHandler([] {
        return ExitManager::InstanceExists() && ExitManager::Instance()->EscapeWithFreeCursor();
    });
}

void ExitManager::Start() {
    Ref<ExitManager> self = this;
    MxDebugMenu::AddCommand("Menu/Back to menu", [self] {
        if (self) self->RequestBackToMenu();
    });
    _registered = true;
}

void ExitManager::OnDestroy() {
    if (_registered) MxDebugMenu::RemoveCommand("Menu/Back to menu");
    if (_tapRegistered && VRController::InstanceExists()) VRController::Instance()->RemoveFastTapEvent({this, &ExitManager::UseSelectedAnswer});
    // Another instance may own the handler by now, so it is cleared only by the current one. The
    // comparison comes before the base class does its own teardown.
    if (Instance() == this) VRController::SetEscapeHandler(nullptr);
    Singleton<ExitManager>::OnDestroy();
}

// A missing player or fader does not block the prompt. Update() also asks this while the prompt is
// open, to close it again.
bool ExitManager::CanOpenPrompt() const {
    Player* p = Player::Instance();
    Fader* f = Fader::Instance();
    return !(p && p->IsDead()) && !(f && f->IsFading());
}

void ExitManager::Update() {
    const bool held = BackHeld();
    // Unscaled time keeps the press length true when game time is slowed or stopped. The release
    // frame itself adds nothing.
    if (held) _backPressedTimer += TimeManager::UnscaledDeltaTime();
    if (_wasBackPressed && !held) {
        // A press of exactly the limit is a long one (float sums of frame times land a hair under it).
        if (_backPressedTimer < _shortPressMax - 1e-4f) {
            GameController* gc = GameController::Instance();
            Equipment* equipment = Equipment::Instance();
            // One press does one thing, in this order: close the equipment, close the prompt, ask
            // about leaving the game, ask about quitting.
            if (equipment && equipment->IsShown) equipment->Hide();
            else if (_isExitPromptShown) HideExitPrompt();
            else if (gc && gc->GameStarted()) {
                if (CanOpenPrompt()) ShowExitPrompt();
                else Debug::Log("Back to menu refused now");
            } else ExitGameFunction();
        }
        _backPressedTimer = 0;
    }
    _wasBackPressed = held;

    // A headset has no cursor to free: there Escape (a keyboard beside it) quits at once.
    if (Input::remote().kind != RemoteKind::None && PlayerInput::ShouldQuitApplication()) QuitGameFunction();

    // A death or a fade takes the screen: the question no longer stands.
    if (_isExitPromptShown && !CanOpenPrompt()) HideExitPrompt();
    // The flag is tested again because the line above may just have closed the prompt.
    if (_isExitPromptShown) ProcessExitPrompt();
}

// Returns true on each path, so Escape counts as handled here even when no prompt could be opened.
bool ExitManager::EscapeWithFreeCursor() {
    if (_isExitPromptShown) {
        HideExitPrompt();
        return true;
    }
    GameController* gc = GameController::Instance();
    if (gc && gc->GameStarted() && !CanOpenPrompt()) return true;  // not now; and never a quit by accident
    ShowExitPrompt();
    return true;
}

// Without a rig or a prompt panel nothing changes and the prompt stays closed. A call while it is
// already shown starts it afresh: the selection is cleared and the panel is placed along the
// current view.
void ExitManager::ShowExitPrompt() {
    VRController* vr = VRController::Instance();
    if (!vr || !_exitPromptPanelGO) return;
    _selectedAnswerType = ExitPromptAnswerType::None;
    _buttonPressTimer = 0;
    _usedSelectedButton = false;
    _crossImageTimer = 0;
    _isExitPromptShown = true;
    _initialDirection = vr->Forward();
    _initialDirection.y = 0;
    // The view direction is flattened so the panel stands upright: (0.6, 0.8, 0) becomes (1, 0,
    // 0). Looking straight up or down leaves almost no length to normalize, so +z is used instead.
    _initialDirection = _initialDirection.sqrMagnitude() > 1e-6f ? _initialDirection.normalized() : Vector3(0, 0, 1);
    PlacePrompt();
    _exitPromptPanelGO->SetActive(true);
    if (GameObject* p = _exitProgressPanelGO.get()) p->SetActive(true);
    GameController* gc = GameController::Instance();
    // Kept for UseSelectedAnswer(), so that YES does what the question shown here asked.
    _gameStarted = gc && gc->GameStarted();
    const std::string question = UiText::Get(_gameStarted ? _messageGame : _messageMenu);
    if (TextMesh* t = _exitText.get()) t->SetText(question);
    // Progress 0 sets the icons of all three types to 1, clearing what an earlier prompt left.
    SetExitPromptAnswerIcon(int(ExitPromptAnswerType::YES), 0);
    // Guards against a second registration when the prompt is shown again without being hidden
    // first.
    if (!_tapRegistered) {
        vr->AddFastTapEvent({this, &ExitManager::UseSelectedAnswer});
        _tapRegistered = true;
    }
    Debug::Log("Exit prompt shown: {0}", question);
}

// May be called when no prompt is open; then it just repeats the switching off and logs nothing.
void ExitManager::HideExitPrompt() {
    if (GameObject* p = _exitPromptPanelGO.get()) p->SetActive(false);
    if (GameObject* p = _exitProgressPanelGO.get()) p->SetActive(false);
    if (Image* cross = _crossImage.get()) cross->gameObject().SetActive(false);
    bool wasShown = _isExitPromptShown;
    _isExitPromptShown = false;
    _selectedAnswerType = ExitPromptAnswerType::None;
    if (_tapRegistered && VRController::InstanceExists()) VRController::Instance()->RemoveFastTapEvent({this, &ExitManager::UseSelectedAnswer});
    // Cleared even when the rig is gone, so the next ShowExitPrompt() registers the tap again.
    _tapRegistered = false;
    if (wasShown) Debug::Log("Exit prompt hidden");
}

// Runs on opening and again each frame the prompt is processed. The panel follows the camera's
// position but keeps the direction taken on opening, so the player can turn the head toward an
// answer. A camera at (1, 1.7, 2) with direction (0, 0, 1) and distance 3 puts it at (1, 1.7, 5).
void ExitManager::PlacePrompt() {
    VRController* vr = VRController::Instance();
    Transform* cam = vr ? vr->CameraTransform() : nullptr;
    GameObject* panel = _exitPromptPanelGO.get();
    if (!cam || !panel) return;
    Vector3 at = cam->position() + _initialDirection * _distanceFromPlayer;
    panel->transform().SetPosition(at);
    // Facing the player: its forward points away from him, so its face (toward -z) is toward him.
    panel->transform().SetRotation(Quaternion::LookRotation(_initialDirection, Vector3(0, 1, 0)));
}

// Measures from the player, else from the rig, else from the world origin. The progress panel is
// preferred over the prompt panel; with neither the result is zero.
Vector3 ExitManager::GetRelativePositionToPlayer() const {
    const GameObject* panel = _exitProgressPanelGO ? _exitProgressPanelGO.get() : _exitPromptPanelGO.get();
    if (!panel) return Vector3();
    Vector3 from;
    if (Player* p = Player::Instance()) from = p->transform().position();
    else if (VRController* vr = VRController::Instance()) from = vr->transform().position();
    return panel->transform().position() - from;
}

void ExitManager::ProcessExitPrompt() {
    VRController* vr = VRController::Instance();
    Transform* cam = vr ? vr->CameraTransform() : nullptr;
    if (!cam) return;
    PlacePrompt();

    ExitPromptAnswer* answer = nullptr;
    RaycastHit hit;
    if (Physics::Raycast(cam->position(), vr->Forward(), hit, Physics::Infinity, _exitPromptLayerMask, QueryTriggerInteraction::Collide)) {
        if (Transform* t = hit.transform()) answer = t->gameObject().GetComponent<ExitPromptAnswer>();
        // Over the background a connected pointer aims instead of the gaze. Without one the background is
        // no answer at all, so a tap there closes the prompt rather than doing nothing.
        if (answer && answer->AnswerType() != ExitPromptAnswerType::YES && answer->AnswerType() != ExitPromptAnswerType::NO) {
            MxRemoteController* remote = MxRemoteController::InstanceExists() ? MxRemoteController::Instance() : nullptr;
            // The gaze hit is dropped before the pointer is tried. The pointer may itself return
            // BACKGROUND, and that one stays selected, so a tap there keeps the prompt open.
            answer = nullptr;
            if (remote && remote->IsConnected()) {
                const Transform& rt = remote->transform();
                RaycastHit rh;
                if (Physics::Raycast(rt.position(), rt.forward(), rh, Physics::Infinity, _exitPromptLayerMask, QueryTriggerInteraction::Collide))
                    if (Transform* t = rh.transform()) answer = t->gameObject().GetComponent<ExitPromptAnswer>();
            }
        }
    }

    if (answer) {
        // The first frame on an answer selects it with the timer at 0. From the next frame on the
        // timer is at full length, so the progress goes from 0 to 1 and the icon value from 1 to
        // 0.
        if (answer->AnswerType() == _selectedAnswerType) {
            _buttonPressTimer = _buttonPressLength;
        } else {
            _buttonPressTimer = 0;
            _selectedAnswerType = answer->AnswerType();
            _usedSelectedButton = false;
        }
    } else {
        _selectedAnswerType = ExitPromptAnswerType::None;
        _buttonPressTimer = 0;
    }

    const bool pointing = _selectedAnswerType != ExitPromptAnswerType::None;
    if (Image* cross = _crossImage.get()) {
        // Equal values mean the cross is in the wrong state, since it shows exactly when nothing
        // is pointed at. SetActive() is thus called just on a change.
        if (cross->gameObject().activeSelf() == pointing) cross->gameObject().SetActive(!pointing);
    }
    if (pointing) {
        _crossImageTimer = 0;
        SetExitPromptAnswerIcon(int(_selectedAnswerType), Clamp01(_buttonPressTimer / _buttonPressLength));
    } else {
        _crossImageTimer += TimeManager::deltaTime();
        if (Image* cross = _crossImage.get()) {
            Color c = cross->color();
            // Fades the cross in and out over 2 seconds of game time: alpha is 0 at 0 s, 0.5 at
            // 0.5 s, 1 at 1 s and 0 again at 2 s. The -kPi / 2 shift makes it start invisible.
            c.a = Clamp01((std::sin(_crossImageTimer * kPi - kPi / 2) + 1) * 0.5f);
            cross->SetColor(c);
        }
        // With nothing selected, the YES and NO icons go back to 1, the value for no progress.
        for (const ExitPromptAnswerTypeInfo& info : _exitPromptAnswerTypeInfos)
            if (info.answerType == ExitPromptAnswerType::YES || info.answerType == ExitPromptAnswerType::NO)
                if (MeshRenderer* r = info.renderer.get()) r->material()->SetFloat(materialProgresPropertyName, 1);
    }
}

bool ExitManager::crossShown() const {
    const Image* cross = _crossImage.get();
    // Asks the whole hierarchy, so a cross under an inactive parent counts as not shown.
    return cross && cross->gameObject().activeInHierarchy();
}

void ExitManager::SetExitPromptAnswerIcon(int type, float progress) {
    // A type outside 0 to 2 leaves the icons as they are. Otherwise the chosen one gets 1 -
    // progress and the others go back to 1, so 0.25 gives 0.75.
    if (type < 0 || type > 2) return;
    for (const ExitPromptAnswerTypeInfo& info : _exitPromptAnswerTypeInfos)
        if (MeshRenderer* r = info.renderer.get())
            r->material()->SetFloat(materialProgresPropertyName, int(info.answerType) == type ? 1 - progress : 1);
}

// Acts on the answer ProcessExitPrompt() selected last. BACKGROUND leaves the prompt open, while
// NO and no answer close it.
void ExitManager::UseSelectedAnswer() {
    if (!_isExitPromptShown) return;
    _usedSelectedButton = true;
    switch (_selectedAnswerType) {
    case ExitPromptAnswerType::BACKGROUND: return;
    case ExitPromptAnswerType::YES: {
        bool inGame = _gameStarted;
        // The prompt is closed before the action, so its panels and tap event are gone when the
        // menu or the quit is requested.
        HideExitPrompt();
        if (inGame) RequestBackToMenu();
        else ExitGameFunction(true);
        return;
    }
    default: HideExitPrompt(); return;
    }
}

void ExitManager::ExitGameFunction(bool confirmed) {
    Debug::Log("ExitGameFunction");
    // No headset home to go to on this platform: asked first, then the game quits.
    if (confirmed) QuitGameFunction();
    else if (!_isExitPromptShown) ShowExitPrompt();
}

void ExitManager::QuitGameFunction() {
    Debug::Log("QuitGameFunction");
    if (Engine* e = Engine::Instance()) e->RequestQuit();
}

// Reached from a YES and from the debug command, which skips the prompt, so the conditions are
// checked here too. Returns false when refused, with the game left as it is.
bool ExitManager::RequestBackToMenu() {
    GameController* gc = GameController::Instance();
    if (!gc || !gc->GameStarted() || !CanOpenPrompt()) {
        Debug::Log("Back to menu refused now");
        return false;
    }
    Debug::Log("Back to menu");
    gc->BackToMenu();
    return true;
}

}  // namespace bw
