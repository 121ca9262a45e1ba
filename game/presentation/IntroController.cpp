// Stand-in intro, outro and main menu: just enough of each to carry the play-through between scenes.
#include "game/presentation/IntroController.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/SceneManager.h"
#include "engine/input/Input.h"
#include "game/core/GameController.h"
#include "game/player/Player.h"
#include "game/presentation/Fader.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/VRController.h"

namespace bw {

namespace {
// The rig's root object joins "MainScene", so that unloading the intro or the outro cannot take it along.
void MoveRigIntoMainScene() {
    // Without a rig or a loaded MainScene nothing moves and no error is raised; Play calls this
    // only after it has waited for both.
    VRController* vr = VRController::Instance();
    Scene main = SceneManager::GetSceneByName("MainScene");
    if (!vr || !main.isLoaded()) return;
    // The topmost object is moved, so everything that hangs under it goes along with the rig
    // component.
    GameObject& root = vr->transform().root().gameObject();
    if (root.scene() != main) SceneManager::MoveGameObjectToScene(&root, main);
}
}  // namespace

void IntroController::Start() {
    if (!Player::IsPlayerSceneLoaded()) Player::LoadPlayerScene();
    StartCoroutine(Play());
}

Routine IntroController::Play() {
    Debug::Log("Intro started");
    co_await WaitForSeconds(1.0);
    if (!SceneManager::GetSceneByName("MainScene").IsValid()) SceneManager::LoadSceneAsync("MainScene");
    // The second already waited counts towards _duration: the default 1.5 leaves 0.5 s here, and a
    // value of 1 or less leaves 0 instead of a negative wait.
    co_await WaitForSeconds(_duration > 1.0f ? _duration - 1.0f : 0.0f);
    co_await WaitUntil([] { return SceneManager::IsSceneLoaded("MainScene"); });
    SceneManager::SetActiveScene(SceneManager::GetSceneByName("MainScene"));
    // Both are needed below: the rig is what gets moved, and the controller is used without a null
    // check.
    co_await WaitUntil([] { return VRController::Instance() != nullptr && GameController::Instance() != nullptr; });
    MoveRigIntoMainScene();
    Debug::Log("Intro finished");
    GameController::Instance()->BackToMenu();
}

void OutroSequencer::Start() { StartCoroutine(Play()); }

Routine OutroSequencer::Play() {
    // A missing Fader counts as not fading, so the outro then goes straight on.
    co_await WaitWhile([] { return Fader::Instance() && Fader::Instance()->IsFading(); });
    if (VRController* vr = VRController::Instance()) {
        vr->transform().root().SetPosition(Vector3());
        // With movement blocked and gravity off the player stays at the origin just set.
        vr->BlockMovement();
        vr->SetUseGravity(false);
    }
    Debug::Log("Thanks for playing");
    co_await WaitForSeconds(_duration);
    Debug::Log("Outro finished");
    if (GameController* gc = GameController::Instance()) gc->BackToMenu();
}

void NewMainMenu::Start() {
    Debug::Log("Main menu ready (continue offered: {0})", GameController::CanContinueGame() ? "yes" : "no");
    // The commands hold a Ref and test it before use, so one run after the menu is destroyed does
    // nothing.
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
    // Destroyed before Start ran, the menu has added no commands and must not remove any.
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
    // A choice made during a fade is dropped, not queued, so a second press cannot start another
    // change of scene on top.
    if (!gc || (Fader::Instance() && Fader::Instance()->IsFading())) return;
    Debug::Log("Menu: new game");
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
    gc->ContinueGame();
}

}  // namespace bw
