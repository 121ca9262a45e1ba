// Stand-in for the intro, to be replaced by the real one: it ends after a set time and hands over to the menu.
#pragma once
#include "game/core/Singleton.h"

namespace bw {

class IntroController : public Behaviour {
    BW_COMPONENT(IntroController, Behaviour)
public:
    static void DescribeFields(FieldTable& t) { t.Editor("_duration", &IntroController::_duration); }

protected:
    void Start() override;

private:
    Routine Play();
    float _duration = 1.5f;
};

// Stand-in for the closing sequence, to be replaced by the real one: it waits for the fade, shows for a set
// time and returns to the menu.
class OutroSequencer : public Behaviour {
    BW_COMPONENT(OutroSequencer, Behaviour)
public:
    static void DescribeFields(FieldTable& t) { t.Editor("_duration", &OutroSequencer::_duration); }

protected:
    void Start() override;

private:
    Routine Play();
    float _duration = 2.0f;
};

// Stand-in for the main menu, to be replaced by the real one: new game and continue through debug commands
// ("Menu/New game", "Menu/Continue") or the keys 1 and 2; continue only when a saved game exists.
class NewMainMenu : public Behaviour {
    BW_COMPONENT(NewMainMenu, Behaviour)
public:
    void NewGame();
    void Continue();

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    bool _registered = false;
};

}  // namespace bw
