// One entry of the menu's options board: an on/off setting with a label and the button of its state, or a
// stepped value (a volume, the brightness) that moves to its next step on each use. Labels are keys of the
// text file (UiText), never words in the scene.
#pragma once
#include <string>
#include <vector>

#include "engine/core/EventList.h"
#include "engine/core/Ref.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionPoint.h"
#include "engine/render/Renderers.h"
#include "game/core/Singleton.h"

namespace bw {

class ContentCheck;

class Option : public Behaviour {
    BW_COMPONENT(Option, Behaviour)
public:
    enum class OptionState { On = 0, Off = 1 };

    OptionState CurrentState() const { return _currentState; }
    // Only a change relabels the option and swaps its button.
    void SetCurrentState(OptionState state);
    // What the option's button runs.
    virtual void Use();
    // The alpha of every text faded with the board, each keeping its colour.
    void FadeTexts(float alpha);
    void ToggleInteraction(bool enabled);
    InteractionPoint* interactionPoint() const { return _interactionPoint.get(); }
    TextMesh* label() const { return _onOffTextMesh.get(); }

    static void CheckContent(const Option& self, ContentCheck& check);
    static void DescribeFields(FieldTable& t) {
        t.Editor("_interactionPoint", &Option::_interactionPoint);
        t.Editor("_onStateInteractionButton", &Option::_onStateInteractionButton);
        t.Editor("_offStateInteractionButton", &Option::_offStateInteractionButton);
        t.Editor("_onOffTextMesh", &Option::_onOffTextMesh);
        t.Editor("_onText", &Option::_onText);
        t.Editor("_offText", &Option::_offText);
        t.Editor("_buttonScale", &Option::_buttonScale).Range(0.01, 10);
        t.Editor("_textMeshesToFade", &Option::_textMeshesToFade);
        t.Editor("_onUse", &Option::_onUse);
        t.Editor("_currentState", &Option::_currentState);
        t.Method("Use", &Option::Use);
    }

protected:
    void Awake() override;
    // Makes the buttons from their templates once; the board may set the state before that.
    void EnsureButtons();
    virtual void ShowState();

    Ref<InteractionPoint> _interactionPoint;
    Ref<InteractionButton> _onStateInteractionButton;
    Ref<InteractionButton> _offStateInteractionButton;
    Ref<TextMesh> _onOffTextMesh;
    std::string _onText, _offText;  // label keys
    float _buttonScale = 0.5f;
    std::vector<Ref<TextMesh>> _textMeshesToFade;
    EventList _onUse;
    OptionState _currentState = OptionState::On;
    bool _buttonsMade = false;
};

BW_ENUM_NAMES(Option::OptionState, "On", "Off")

// A value stepping through a list on each use (the last step wraps to the first), stored under its
// preference and written to disk at once, then `_onUse` runs so the game applies it.
class SteppedOption : public Option {
    BW_COMPONENT(SteppedOption, Option)
public:
    void Use() override;
    float Value() const { return _value; }
    // The step nearest the stored value (a value of an older build or typed by hand lands on a step).
    void ReadStored();
    std::string LabelText() const;

    static void CheckContent(const SteppedOption& self, ContentCheck& check);
    static void DescribeFields(FieldTable& t) {
        t.Editor("_caption", &SteppedOption::_caption);
        t.Editor("_prefKey", &SteppedOption::_prefKey);
        t.Editor("_steps", &SteppedOption::_steps);
        t.Editor("_defaultValue", &SteppedOption::_defaultValue);
        t.Editor("_asPercent", &SteppedOption::_asPercent);
        t.Editor("_integer", &SteppedOption::_integer);
        t.Editor("_stepNames", &SteppedOption::_stepNames);
    }

protected:
    void Awake() override;
    void ShowState() override;

private:
    std::string _caption;  // label key
    std::string _prefKey;
    std::vector<float> _steps;
    float _defaultValue = 1;
    bool _asPercent = true;
    bool _integer = false;  // stored as an int preference (a size index), not a float
    std::vector<std::string> _stepNames;  // label keys shown instead of the number when given, one per step
    float _value = 1;
    int _index = 0;
};

}  // namespace bw
