// The main menu in the study "NewMenu": the player looks at the buttons of NEW GAME, or of CONTINUE beside an
// open book, and taps. Movement stays blocked while the menu is loaded. Keys 1 and 2 and the debug commands
// "Menu/New game" and "Menu/Continue" are developers' shortcuts to the same.
#pragma once
#include <vector>

#include "engine/core/Ref.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionPoint.h"
#include "engine/render/Renderers.h"
#include "game/core/Singleton.h"
#include "game/world/Book.h"

namespace bw {

class ContentCheck;

class NewMainMenu : public Behaviour {
    BW_COMPONENT(NewMainMenu, Behaviour)
public:
    static constexpr const char* SelectedVRTypeKey = "SelectedVRType";

    void StartGame();
    void ContinueGame();
    void EnableInteraction();
    void DisableInteraction();
    // The labels the options board fades: start and options, and continue when a game can be continued.
    std::vector<TextMesh*> GetTextMeshes() const;
    // The same into `texts` (cleared first), whose room is kept: the options board asks on every slide.
    void GetTextMeshes(std::vector<TextMesh*>& texts) const;
    // Switches between the desktop view and the pointer headset. The type is stored under "SelectedVRType"
    // and never read back by the game: the platform picks the type at start.
    void VRModeChange();

    // Kept for the shortcuts and the scenarios.
    void NewGame() { StartGame(); }
    void Continue() { ContinueGame(); }

    static void CheckContent(const NewMainMenu& self, ContentCheck& check);
    static void DescribeFields(FieldTable& t) {
        t.Editor("_continueGameBook", &NewMainMenu::_continueGameBook);
        t.Editor("_useButtonTemplate", &NewMainMenu::_useButtonTemplate);
        t.Editor("_startGameInteractionPoint", &NewMainMenu::_startGameInteractionPoint);
        t.Editor("_continueGameInteractionPoint", &NewMainMenu::_continueGameInteractionPoint);
        t.Editor("_continueText", &NewMainMenu::_continueText);
        t.Editor("_startText", &NewMainMenu::_startText);
        t.Editor("_optionsText", &NewMainMenu::_optionsText);
        t.Method("StartGame", &NewMainMenu::StartGame);
        t.Method("ContinueGame", &NewMainMenu::ContinueGame);
    }

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    Ref<Book> _continueGameBook;
    Ref<InteractionButton> _useButtonTemplate;
    Ref<InteractionPoint> _startGameInteractionPoint;
    Ref<InteractionPoint> _continueGameInteractionPoint;
    Ref<TextMesh> _continueText;
    Ref<TextMesh> _startText;
    Ref<TextMesh> _optionsText;
    bool _registered = false;
};

}  // namespace bw
