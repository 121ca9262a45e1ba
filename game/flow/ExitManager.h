// Stand-in for the exit prompt, to be replaced by the real one: the Back button (Page Up on a desktop) or the
// debug command "Menu/Back to menu" returns to the menu at once, without asking.
#pragma once
#include "engine/core/Behaviour.h"

namespace bw {

class ExitManager : public Behaviour {
    BW_COMPONENT(ExitManager, Behaviour)
public:
    // Refused while no game runs, while the player is dead or while a fade runs (the transitions of a death
    // or a continue must not be cut short).
    bool RequestBackToMenu();
    // This stand-in asks nothing, so there is never a prompt on screen to hide.
    bool IsExitPromptShown() const { return false; }
    void HideExitPrompt() {}

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    bool _registered = false;
    bool _backHeld = false;
};

}  // namespace bw
