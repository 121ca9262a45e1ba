// The main menu in the study "NewMenu".
#pragma once
#include "engine/core/Ref.h"
#include "engine/render/Renderers.h"
#include "game/core/Singleton.h"

namespace bw {

// Stand-in for the main menu, to be replaced by the real one: new game and continue through debug commands
// ("Menu/New game", "Menu/Continue") or the keys 1 and 2; continue only when a saved game exists, and its
// label only then.
class NewMainMenu : public Behaviour {
    BW_COMPONENT(NewMainMenu, Behaviour)
public:
    void NewGame();
    void Continue();

    static void DescribeFields(FieldTable& t) {
        t.Editor("_startText", &NewMainMenu::_startText);
        t.Editor("_continueText", &NewMainMenu::_continueText);
    }

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    Ref<TextMesh> _startText;
    Ref<TextMesh> _continueText;
    bool _registered = false;
};

}  // namespace bw
