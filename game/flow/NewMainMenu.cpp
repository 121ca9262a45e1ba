#include "game/flow/NewMainMenu.h"

#include "engine/base/Log.h"
#include "engine/input/Input.h"
#include "game/flow/GameController.h"
#include "game/player/InteractionHelper.h"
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
    // The entries as the player meets them in the game: a button to look at and tap.
    auto addButton = [&](InteractionPoint* point, const char* name, void (NewMainMenu::*action)()) {
        InteractionButton* b = InteractionHelper::AddButtonToInteractionPoint(
            _buttonTemplate.get(), point, [self, action] {
                if (NewMainMenu* m = self.get()) (m->*action)();
            },
            0.5f);
        if (b) b->gameObject().SetName(name);
    };
    addButton(_newGamePoint.get(), "New Game Button", &NewMainMenu::NewGame);
    if (InteractionPoint* p = _continuePoint.get()) {
        addButton(p, "Continue Button", &NewMainMenu::Continue);
        p->SetEnabled(canContinue);
    }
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
