// Stand-ins for the intro, the closing sequence and the main menu, to be replaced by the real ones.
#pragma once
#include "engine/audio/AudioSource.h"
#include "engine/core/Ref.h"
#include "engine/render/Renderers.h"
#include "game/core/Singleton.h"

namespace bw {

class ContentCheck;

// The intro stand-in: a title and a caption fade in and out with the music over a set time, then it hands
// over to the menu.
class IntroController : public Behaviour {
    BW_COMPONENT(IntroController, Behaviour)
public:
    // Content rules checked by the content checker (see engine/core/ContentCheck.h).
    static void CheckContent(const IntroController& self, ContentCheck& check);
    static void DescribeFields(FieldTable& t) {
        t.Editor("_duration", &IntroController::_duration);
        t.Editor("_title", &IntroController::_title);
        t.Editor("_caption", &IntroController::_caption);
        t.Editor("_music", &IntroController::_music);
    }
    // Opacity of the texts `elapsed` seconds into an intro of `duration`: in over the first third, out over
    // the last quarter.
    static float TextAlpha(float elapsed, float duration);
    // A fast tap: straight to the menu.
    void Skip();

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    Routine Play();
    bool _skipped = false;
    bool _tapRegistered = false;
    float _duration = 1.5f;
    Ref<TextMesh> _title;
    Ref<TextMesh> _caption;
    Ref<AudioSource> _music;
    float _elapsed = 0;
    float _musicVolume = -1;
};

// Stand-in for the closing sequence, to be replaced by the real one: it waits for the fade, shows its text for
// a set time and returns to the menu.
class OutroSequencer : public Behaviour {
    BW_COMPONENT(OutroSequencer, Behaviour)
public:
    // Content rules checked by the content checker (see engine/core/ContentCheck.h).
    static void CheckContent(const OutroSequencer& self, ContentCheck& check);
    static void DescribeFields(FieldTable& t) {
        t.Editor("_duration", &OutroSequencer::_duration);
        t.Editor("_text", &OutroSequencer::_text);
    }

    // A fast tap: back to the menu now.
    void Skip();

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    Routine Play();
    bool _skipped = false;
    bool _tapRegistered = false;
    float _duration = 2.0f;
    Ref<TextMesh> _text;
    float _shownFor = -1;  // < 0: still fading in from the finish
};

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
