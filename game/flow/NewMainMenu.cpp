#include "game/flow/NewMainMenu.h"

#include "engine/base/Log.h"
#include "engine/input/Input.h"
#include "game/flow/GameController.h"
#include "game/presentation/Fader.h"
#include "game/presentation/SoundManager.h"
#include "game/vr/MxDebugMenu.h"

namespace bw {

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
