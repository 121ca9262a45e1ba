// Stand-in exit prompt: back to the menu on the Back button.
#include "game/flow/ExitManager.h"

#include "engine/base/Log.h"
#include "engine/input/Input.h"
#include "game/flow/GameController.h"
#include "game/player/Player.h"
#include "game/presentation/Fader.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/MxInput.h"
#include "game/vr/PlayerInput.h"

namespace bw {

void ExitManager::Start() {
    Ref<ExitManager> self = this;
    MxDebugMenu::AddCommand("Menu/Back to menu", [self] {
        if (self) self->RequestBackToMenu();
    });
    _registered = true;
}

void ExitManager::OnDestroy() {
    if (_registered) MxDebugMenu::RemoveCommand("Menu/Back to menu");
}

void ExitManager::Update() {
    // The Back button of any device: Page Up, the gamepad's Start, a connected remote's Back; once per press.
    bool back = PlayerInput::IsBackButton() || (MxInput::GetKey(KeyCode::PageUp) && !MxDebugMenu::TakesKey(KeyCode::PageUp));
    if (back && !_backHeld) RequestBackToMenu();
    _backHeld = back;
}

bool ExitManager::RequestBackToMenu() {
    GameController* gc = GameController::Instance();
    Player* p = Player::Instance();
    Fader* f = Fader::Instance();
    if (!gc || !gc->GameStarted() || (p && p->IsDead()) || (f && f->IsFading())) {
        Debug::Log("Back to menu refused now");
        return false;
    }
    Debug::Log("Back to menu");
    gc->BackToMenu();
    return true;
}

}  // namespace bw
