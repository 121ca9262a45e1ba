/*
 * Offers a new game, and a continued one when GameController allows it, and passes the choice on
 * to GameController. Start hangs a button on each offered interaction point and registers two
 * debug commands. Buttons, number keys and commands all end in StartGame or ContinueGame, which do
 * nothing while the fader is fading. EnableInteraction and DisableInteraction let the options
 * board take the menu out of use while it is open, and GetTextMeshes hands it the labels to fade.
 */
#include "game/flow/NewMainMenu.h"

#include "engine/base/Log.h"
#include "engine/core/ContentCheck.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/SceneManager.h"
#include "engine/input/Input.h"
#include "game/flow/GameController.h"
#include "game/player/InteractionHelper.h"
#include "game/player/InteractionPoint.h"
#include "game/presentation/Fader.h"
#include "game/presentation/SoundManager.h"
#include "game/vr/MxDebugMenu.h"
#include "game/vr/VRController.h"
#include "game/world/Book.h"

namespace bw {

// The labels and the book are not required: the code tests each of them before use and goes on
// without it.
void NewMainMenu::CheckContent(const NewMainMenu& self, ContentCheck& check) {
    if (!self._useButtonTemplate) check.Fail(self, "_useButtonTemplate", "not set");
    if (!self._startGameInteractionPoint) check.Fail(self, "_startGameInteractionPoint", "not set");
    if (!self._continueGameInteractionPoint) check.Fail(self, "_continueGameInteractionPoint", "not set");
}

void NewMainMenu::Start() {
    const bool canContinue = GameController::CanContinueGame();
    // The callbacks outlive this call, so they hold a Ref and test it before they touch the menu.
    Ref<NewMainMenu> self = this;
    if (InteractionButton* b = InteractionHelper::AddButtonToInteractionPoint(_useButtonTemplate.get(), _startGameInteractionPoint.get(), [self] {
            if (self) self->StartGame();
        }, 0.5f))
        b->gameObject().SetName("New game button");
    if (canContinue) {
        if (InteractionButton* b = InteractionHelper::AddButtonToInteractionPoint(_useButtonTemplate.get(), _continueGameInteractionPoint.get(), [self] {
                if (self) self->ContinueGame();
            }, 0.5f))
            b->gameObject().SetName("Continue button");
        // The book lies open from the first frame when a game can be continued; otherwise the
        // continue label is hidden below.
        if (Book* b = _continueGameBook.get()) b->InstantOpenBook();
    } else if (TextMesh* t = _continueText.get()) {
        t->gameObject().SetActive(false);
    }
    EnableInteraction();
    if (VRController* vr = VRController::Instance()) vr->BlockMovement();
    Debug::Log("Main menu ready (continue offered: {0})", canContinue ? "yes" : "no");
    MxDebugMenu::AddCommand("Menu/New game", [self] {
        if (self) self->StartGame();
    });
    MxDebugMenu::AddCommand("Menu/Continue", [self] {
        if (self) self->ContinueGame();
    });
    // OnDestroy removes the commands by name, so a menu destroyed before its Start must not remove
    // what it did not add.
    _registered = true;
}

void NewMainMenu::OnDestroy() {
    if (!_registered) return;
    MxDebugMenu::RemoveCommand("Menu/New game");
    MxDebugMenu::RemoveCommand("Menu/Continue");
}

void NewMainMenu::Update() {
    // The menu never lets the player walk, whatever unblocked him on the way in.
    if (VRController* vr = VRController::Instance())
        if (SceneManager::IsSceneLoaded("NewMenu") && !vr->IsMovementBlocked()) vr->BlockMovement();
    // With both keys down in the same frame, the new game wins.
    if (Input::GetKeyDown(KeyCode::Alpha1)) StartGame();
    else if (Input::GetKeyDown(KeyCode::Alpha2)) ContinueGame();
}

void NewMainMenu::EnableInteraction() {
    if (InteractionPoint* p = _startGameInteractionPoint.get()) p->SetEnabled(true);
    // Asked again on each call, so the point follows the present answer and not the one Start saw.
    if (InteractionPoint* p = _continueGameInteractionPoint.get()) p->SetEnabled(GameController::CanContinueGame());
}

void NewMainMenu::DisableInteraction() {
    if (InteractionPoint* p = _startGameInteractionPoint.get()) p->SetEnabled(false);
    if (InteractionPoint* p = _continueGameInteractionPoint.get()) p->SetEnabled(false);
}

std::vector<TextMesh*> NewMainMenu::GetTextMeshes() const {
    std::vector<TextMesh*> texts;
    GetTextMeshes(texts);
    return texts;
}

void NewMainMenu::GetTextMeshes(std::vector<TextMesh*>& texts) const {
    texts.clear();
    if (TextMesh* t = _startText.get()) texts.push_back(t);
    if (TextMesh* t = _optionsText.get()) texts.push_back(t);
    // A label that is not offered stays out of the list, so the board does not fade it in or out.
    if (GameController::CanContinueGame())
        if (TextMesh* t = _continueText.get()) texts.push_back(t);
}

void NewMainMenu::StartGame() {
    GameController* gc = GameController::Instance();
    // A second tap during the fade must not start the game twice. A missing fader counts as not
    // fading.
    if (!gc || (Fader::Instance() && Fader::Instance()->IsFading())) return;
    Debug::Log("Menu: new game");
    // The label only gives the sound its transform; without a label the game starts silently.
    if (TextMesh* t = _startText.get()) SpawnSound(SoundManager::SFX::ButtonPress, &t->transform());
    gc->StartNewGame();
}

void NewMainMenu::ContinueGame() {
    GameController* gc = GameController::Instance();
    if (!gc || (Fader::Instance() && Fader::Instance()->IsFading())) return;
    // The key and the debug command get here even when Start made no continue button, so the offer
    // is tested once more.
    if (!GameController::CanContinueGame()) {
        Debug::Log("Menu: continue is not offered");
        return;
    }
    Debug::Log("Menu: continue");
    if (TextMesh* t = _continueText.get()) SpawnSound(SoundManager::SFX::ButtonPress, &t->transform());
    gc->ContinueGame();
}

void NewMainMenu::VRModeChange() {
    VRController* vr = VRController::Instance();
    if (!vr) return;
    using T = VRController::VRType;
    // A type other than these two is left as it is, and is still stored below.
    if (vr->CurrentPlayerType == T::NONE) vr->SetPlayerType(T::STEREO_POINTER, false);
    else if (vr->CurrentPlayerType == T::STEREO_POINTER) vr->SetPlayerType(T::NONE, false);
    // Read back from the controller after the switch, so the preference holds the type really in
    // force.
    PlayerPrefs::SetInt(SelectedVRTypeKey, int(vr->CurrentPlayerType));
    PlayerPrefs::Save();
}

}  // namespace bw
