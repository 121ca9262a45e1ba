#include "game/flow/Option.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/ContentCheck.h"
#include "engine/core/GameObject.h"
#include "engine/core/PlayerPrefs.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionHelper.h"
#include "game/player/InteractionPoint.h"
#include "game/flow/UiText.h"

namespace bw {

void Option::CheckContent(const Option& self, ContentCheck& check) {
    if (!self._interactionPoint) check.Fail(self, "_interactionPoint", "not set");
    if (!self._onStateInteractionButton) check.Fail(self, "_onStateInteractionButton", "not set");
    if (!self._onOffTextMesh) check.Fail(self, "_onOffTextMesh", "not set");
    // A stepped option labels itself from its caption and steps.
    if (dynamic_cast<const SteppedOption*>(&self)) return;
    UiText::Check(self, "_onText", self._onText, check);
    if (self._offStateInteractionButton) UiText::Check(self, "_offText", self._offText, check);
}

void Option::Awake() {
    // A button template stays a template; the option's own buttons are made from it.
    EnsureButtons();
}

void Option::EnsureButtons() {
    if (_buttonsMade) return;
    InteractionPoint* point = _interactionPoint.get();
    if (!point) return;
    _buttonsMade = true;
    Ref<Option> self = this;
    auto use = [self] {
        if (self) self->Use();
    };
    InteractionButton* on = InteractionHelper::AddButtonToInteractionPoint(_onStateInteractionButton.get(), point, use, _buttonScale);
    InteractionButton* off = _offStateInteractionButton
                                 ? InteractionHelper::AddButtonToInteractionPoint(_offStateInteractionButton.get(), point, use, _buttonScale)
                                 : nullptr;
    // Kept under the option, not under its point: a point takes every button beneath it into its list when it
    // starts (the board's points start only once first offered), and the other state's would show beside this
    // one's. The point lays its buttons out where they are drawn, wherever they hang.
    for (InteractionButton* b : {on, off})
        if (b) b->transform().SetParent(&transform(), true);
    // Named for the option, so a scenario can tell which button the gaze rests on.
    if (on) on->gameObject().SetName(gameObject().name() + (off ? " on button" : " button"));
    if (off) off->gameObject().SetName(gameObject().name() + " off button");
    _onStateInteractionButton = on;
    _offStateInteractionButton = off;
    ShowState();
}

void Option::SetCurrentState(OptionState state) {
    EnsureButtons();
    if (state == _currentState) return;
    _currentState = state;
    ShowState();
}

void Option::ShowState() {
    if (TextMesh* t = _onOffTextMesh.get()) t->SetText(UiText::Get(_currentState == OptionState::Off ? _offText : _onText));
    InteractionPoint* point = _interactionPoint.get();
    if (!point) return;
    point->RemoveAllButtons(false);
    InteractionButton* b = _currentState == OptionState::Off && _offStateInteractionButton ? _offStateInteractionButton.get()
                                                                                           : _onStateInteractionButton.get();
    // A button taken off its point stays where it was: the other state's must not linger beside it.
    for (InteractionButton* other : {_onStateInteractionButton.get(), _offStateInteractionButton.get()})
        if (other && other != b) other->gameObject().SetActive(false);
    if (b) point->AddButton(b);
}

void Option::Use() { _onUse.Invoke(); }

void Option::FadeTexts(float alpha) {
    for (const Ref<TextMesh>& r : _textMeshesToFade)
        if (TextMesh* t = r.get()) {
            Color c = t->color();
            c.a = alpha;
            t->SetColor(c);
        }
}

void Option::ToggleInteraction(bool enabled) {
    if (InteractionPoint* p = _interactionPoint.get()) p->SetEnabled(enabled);
}

// ---- stepped ----

void SteppedOption::CheckContent(const SteppedOption& self, ContentCheck& check) {
    if (self._prefKey.empty()) check.Fail(self, "_prefKey", "not set");
    if (self._steps.empty()) check.Fail(self, "_steps", "no steps");
    if (!self._stepNames.empty() && self._stepNames.size() != self._steps.size())
        check.Fail(self, "_stepNames", "one name per step");
    UiText::Check(self, "_caption", self._caption, check);
    for (const std::string& name : self._stepNames) UiText::Check(self, "_stepNames", name, check);
}

void SteppedOption::Awake() {
    ReadStored();
    Option::Awake();
}

void SteppedOption::ReadStored() {
    if (_steps.empty()) return;
    float stored = _integer ? float(PlayerPrefs::GetInt(_prefKey, int(_defaultValue))) : PlayerPrefs::GetFloat(_prefKey, _defaultValue);
    _index = 0;
    for (size_t i = 1; i < _steps.size(); ++i)
        if (std::fabs(_steps[i] - stored) < std::fabs(_steps[size_t(_index)] - stored)) _index = int(i);
    _value = _steps[size_t(_index)];
    if (_buttonsMade) ShowState();
}

std::string SteppedOption::LabelText() const {
    std::string v;
    if (!_stepNames.empty() && size_t(_index) < _stepNames.size()) v = UiText::Get(_stepNames[size_t(_index)]);
    else if (_asPercent) v = std::to_string(int(std::lround(_value * 100))) + "%";
    else v = Format("{0}", _value);
    return UiText::Get(_caption) + ": " + v;
}

void SteppedOption::ShowState() {
    if (TextMesh* t = _onOffTextMesh.get()) t->SetText(LabelText());
    InteractionPoint* point = _interactionPoint.get();
    if (point && _onStateInteractionButton && !point->HasButton(_onStateInteractionButton.get())) point->AddButton(_onStateInteractionButton.get());
}

void SteppedOption::Use() {
    if (_steps.empty()) return;
    _index = (_index + 1) % int(_steps.size());
    _value = _steps[size_t(_index)];
    if (_integer) PlayerPrefs::SetInt(_prefKey, int(std::lround(_value)));
    else PlayerPrefs::SetFloat(_prefKey, _value);
    PlayerPrefs::Save();
    ShowState();
    Debug::Log("Option {0} set to {1}", _prefKey, _value);
    // A use disarms a button until the gaze comes to it again; a value stepped through its list is tapped
    // again and again while the player watches its label.
    if (InteractionButton* b = _onStateInteractionButton.get()) b->StartedLookingAtButton();
    _onUse.Invoke();
}

}  // namespace bw
