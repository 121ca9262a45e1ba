// Stand-in intro, outro and main menu: just enough of each to carry the play-through between scenes.
#include "game/flow/IntroController.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/math/Quaternion.h"
#include "game/flow/GameController.h"
#include "game/core/TimeManager.h"
#include "game/player/Player.h"
#include "game/presentation/Fader.h"
#include "game/presentation/SoundManager.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/VRController.h"

namespace bw {

namespace {
// The rig's root object joins "MainScene", so that unloading the intro or the outro cannot take it along.
void MoveRigIntoMainScene() {
    VRController* vr = VRController::Instance();
    Scene main = SceneManager::GetSceneByName("MainScene");
    if (!vr || !main.isLoaded()) return;
    GameObject& root = vr->transform().root().gameObject();
    if (root.scene() != main) SceneManager::MoveGameObjectToScene(&root, main);
}
}  // namespace

void IntroController::Start() {
    if (!Player::IsPlayerSceneLoaded()) Player::LoadPlayerScene();
    if (AudioSource* m = _music.get()) _musicVolume = m->volume();
    Update();
    StartCoroutine(Play());
}

float IntroController::TextAlpha(float elapsed, float duration) {
    if (duration <= 0 || elapsed <= 0 || elapsed >= duration) return 0;
    float in = elapsed / (duration / 3), out = (duration - elapsed) / (duration / 4);
    float a = in < out ? in : out;
    a = a > 1 ? 1 : a;
    return a * a * (3 - 2 * a);
}

void IntroController::Skip() {
    if (_skipped) return;
    _skipped = true;
    Debug::Log("Intro skipped");
}

void IntroController::OnDestroy() {
    if (_tapRegistered && VRController::InstanceExists())
        VRController::Instance()->RemoveFastTapEvent({this, &IntroController::Skip});
}

void IntroController::Update() {
    // The rig comes with the player's scene, a few frames after the intro starts.
    if (!_tapRegistered && VRController::InstanceExists()) {
        VRController::Instance()->AddFastTapEvent({this, &IntroController::Skip});
        _tapRegistered = true;
    }
    _elapsed += TimeManager::deltaTime();
    float a = TextAlpha(_elapsed, _duration);
    for (TextMesh* t : {_title.get(), _caption.get()}) {
        if (!t) continue;
        Color c = t->color();
        c.a = a;
        t->SetColor(c);
    }
    // The music dies away with the last fade instead of being cut by the unload.
    if (AudioSource* m = _music.get(); m && _musicVolume >= 0) {
        float left = (_duration - _elapsed) / (_duration / 4);
        m->SetVolume(_musicVolume * (left < 0 ? 0 : left > 1 ? 1 : left));
    }
}

Routine IntroController::Play() {
    Debug::Log("Intro started");
    // Game time, as the scene's clock may not be loaded yet (a run started in the intro).
    const float start = Time::time();
    co_await WaitUntil([this, start] { return _skipped || Time::time() - start >= 1.0f - 1e-4f; });
    if (!SceneManager::GetSceneByName("MainScene").IsValid()) SceneManager::LoadSceneAsync("MainScene");
    co_await WaitUntil([this, start] { return _skipped || Time::time() - start >= std::max(_duration, 1.0f) - 1e-4f; });
    co_await WaitUntil([] { return SceneManager::IsSceneLoaded("MainScene"); });
    SceneManager::SetActiveScene(SceneManager::GetSceneByName("MainScene"));
    co_await WaitUntil([] { return VRController::Instance() != nullptr && GameController::Instance() != nullptr; });
    MoveRigIntoMainScene();
    Debug::Log("Intro finished");
    GameController::Instance()->BackToMenu();
}

void OutroSequencer::Start() {
    if (TextMesh* t = _text.get()) {
        Color c = t->color();
        c.a = 0;
        t->SetColor(c);
    }
    StartCoroutine(Play());
}

void OutroSequencer::Skip() {
    if (_skipped || _shownFor < 0) return;
    _skipped = true;
    Debug::Log("Outro skipped");
}

void OutroSequencer::OnDestroy() {
    if (_tapRegistered && VRController::InstanceExists())
        VRController::Instance()->RemoveFastTapEvent({this, &OutroSequencer::Skip});
}

void OutroSequencer::Update() {
    if (!_tapRegistered && VRController::InstanceExists()) {
        VRController::Instance()->AddFastTapEvent({this, &OutroSequencer::Skip});
        _tapRegistered = true;
    }
    TextMesh* t = _text.get();
    if (!t || _shownFor < 0) return;
    _shownFor += TimeManager::deltaTime();
    float in = _shownFor / (_duration / 3), out = (_duration - _shownFor) / (_duration / 4);
    float a = in < out ? in : out;
    Color c = t->color();
    c.a = a < 0 ? 0 : a > 1 ? 1 : a;
    t->SetColor(c);
}

Routine OutroSequencer::Play() {
    co_await WaitWhile([] { return Fader::Instance() && Fader::Instance()->IsFading(); });
    if (VRController* vr = VRController::Instance()) {
        vr->transform().root().SetPosition(Vector3());
        // Facing the text at +z, whichever way the game ended.
        if (Transform* head = vr->HeadTransform()) {
            Transform* cam = vr->CameraTransform();
            float yaw = cam && cam != head ? -cam->localEulerAngles().y : 0.0f;
            head->SetRotation(Quaternion::Euler(0, yaw, 0));
        }
        vr->BlockMovement();
        vr->SetUseGravity(false);
    }
    Debug::Log("Thanks for playing");
    _shownFor = 0;
    const float start = Time::time();
    co_await WaitUntil([this, start] { return _skipped || Time::time() - start >= _duration - 1e-4f; });
    Debug::Log("Outro finished");
    if (GameController* gc = GameController::Instance()) gc->BackToMenu();
}

void NewMainMenu::Start() {
    const bool canContinue = GameController::CanContinueGame();
    Debug::Log("Main menu ready (continue offered: {0})", canContinue ? "yes" : "no");
    if (TextMesh* t = _continueText.get()) t->gameObject().SetActive(canContinue);
    Ref<NewMainMenu> self = this;
    MxDebugMenu::AddCommand("Menu/New game", [self] {
        if (self) self->NewGame();
    });
    MxDebugMenu::AddCommand("Menu/Continue", [self] {
        if (self) self->Continue();
    });
    _registered = true;
}

void NewMainMenu::OnDestroy() {
    if (!_registered) return;
    MxDebugMenu::RemoveCommand("Menu/New game");
    MxDebugMenu::RemoveCommand("Menu/Continue");
}

void NewMainMenu::Update() {
    if (Input::GetKeyDown(KeyCode::Alpha1)) NewGame();
    else if (Input::GetKeyDown(KeyCode::Alpha2)) Continue();
}

void NewMainMenu::NewGame() {
    GameController* gc = GameController::Instance();
    if (!gc || (Fader::Instance() && Fader::Instance()->IsFading())) return;
    Debug::Log("Menu: new game");
    if (TextMesh* t = _startText.get()) SoundManager::SpawnEffect(SoundManager::SFX::ButtonPress, &t->transform());
    gc->StartNewGame();
}

void NewMainMenu::Continue() {
    GameController* gc = GameController::Instance();
    if (!gc || (Fader::Instance() && Fader::Instance()->IsFading())) return;
    if (!GameController::CanContinueGame()) {
        Debug::Log("Menu: continue is not offered");
        return;
    }
    Debug::Log("Menu: continue");
    if (TextMesh* t = _continueText.get()) SoundManager::SpawnEffect(SoundManager::SFX::ButtonPress, &t->transform());
    gc->ContinueGame();
}

}  // namespace bw
