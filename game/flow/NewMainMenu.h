// The main menu in the study "NewMenu".
#pragma once
#include "engine/core/Ref.h"
#include "engine/render/Renderers.h"
#include "game/core/Singleton.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionPoint.h"

namespace bw {

// Stand-in for the main menu, to be replaced by the real one: new game and continue through debug commands
// ("Menu/New game", "Menu/Continue"), the keys 1 and 2, or the buttons of two interaction points in front of
// the menu pose; continue only when a saved game exists, and its label and point only then.
class NewMainMenu : public Behaviour {
    BW_COMPONENT(NewMainMenu, Behaviour)
public:
    void NewGame();
    void Continue();

    static void DescribeFields(FieldTable& t) {
        t.Editor("_startText", &NewMainMenu::_startText);
        t.Editor("_continueText", &NewMainMenu::_continueText);
        t.Editor("_buttonTemplate", &NewMainMenu::_buttonTemplate);
        t.Editor("_newGamePoint", &NewMainMenu::_newGamePoint);
        t.Editor("_continuePoint", &NewMainMenu::_continuePoint);
    }

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    Ref<TextMesh> _startText;
    Ref<TextMesh> _continueText;
    Ref<InteractionButton> _buttonTemplate;
    Ref<InteractionPoint> _newGamePoint;
    Ref<InteractionPoint> _continuePoint;
    bool _registered = false;
};

}  // namespace bw
