// The one global fader: a black full-screen image whose opacity a small state machine drives through
// wait, fade-out, dark, fade-in and idle.
#include "game/presentation/Fader.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/math/Mathf.h"
#include "engine/render/UI.h"
#include "game/core/TimeManager.h"

namespace bw {

// Runs one screen fade at a time. StartFade and StartFadeFromBlack store the callbacks, speed and
// waits in the state machine, whose states read them there and write the opacity back through
// SetAlpha. A Fader update advances the current state first and then shows or hides the image to
// match. Callbacks run in the middle of a state's update and may start a new fade, so they are
// copied before the call, and the event list carries a generation number.
void FadeEvent::Call() {
    _wasCalled = true;
    if (Callback) {
        OnFadedCallback cb = Callback;  // the callback may start a fade that replaces this event
        cb();
    }
}

void FadeScreenStateMachine::SetAlpha(float alpha) {
    _alpha = alpha;
    // The lookup happens once, on the first call that has an Owner. A null result is not retried;
    // from then on just _alpha is kept.
    if (!_imageLookedUp && Owner) {
        _image = Owner->GetComponent<Image>();
        _imageLookedUp = true;
    }
    if (Image* image = _image.get()) {
        // The square curve overshoots 1 on the last fade-out frame; the colour itself stays in range.
        image->SetColor(Color(0, 0, 0, Mathf::Clamp01(alpha)));
    }
}

void FadeScreenStateMachine::ReplaceEvents(std::vector<FadeEvent> events) {
    FadeEvents = std::move(events);
    ++_eventsGeneration;
}

// An event is due once its Time is at or below t, so a frame that jumps from 0.4 to 0.7 fires both
// 0.5 and 0.6.
void FadeScreenStateMachine::FireEvents(float t) {
    const unsigned generation = _eventsGeneration;
    for (size_t i = 0; i < FadeEvents.size(); ++i) {
        FadeEvent& e = FadeEvents[i];
        if (e.WasCalled() || e.Time > t) continue;
        e.Call();
        // After a replacement e refers to a destroyed event and i to a place in another list, so
        // neither may be used again.
        if (_eventsGeneration != generation) return;
    }
}

// Overrides call this first, because _fadeScreenStateMachine is null until it has run.
void FadeScreenState::OnEnter(StateMachine& machine) {
    _fadeScreenStateMachine = &dynamic_cast<FadeScreenStateMachine&>(machine);
    _stateTimer = 0.0f;
}

// Speed scales the waits as well as the fades: at Speed 2 a WaitToFade of 1 passes in half a
// second.
void FadeScreenState::Update(StateMachine& machine) {
    _stateTimer += TimeManager::deltaTime() * _fadeScreenStateMachine->Speed;
}

namespace FadeScreenStates {

void DoNothing::OnEnter(StateMachine& machine) {
    FadeScreenState::OnEnter(machine);
    _fadeScreenStateMachine->SetAlpha(0.0f);
}

void WaitToFadeOut::Update(StateMachine& machine) {
    FadeScreenState::Update(machine);
    if (_stateTimer >= _fadeScreenStateMachine->WaitToFade) machine.ChangeState<FadeOut>();
}

void FadeOut::OnEnter(StateMachine& machine) {
    FadeScreenState::OnEnter(machine);
    _fadeScreenStateMachine->SetAlpha(0.0f);
}

void FadeOut::Update(StateMachine& machine) {
    FadeScreenState::Update(machine);
    FadeScreenStateMachine& sm = *_fadeScreenStateMachine;
    const float t = _stateTimer;
    // A timer of 0.5 gives an opacity of 0.25. Events run before OnFadedOut, so one set at Time 1
    // still fires ahead of it.
    sm.SetAlpha(t * t);
    sm.FireEvents(t);
    if (t * t >= 1.0f) {
        if (sm.OnFadedOut) {
            OnFadedCallback cb = sm.OnFadedOut;  // it may clear or replace the stored one
            cb();
        }
        machine.ChangeState<WaitToFadeIn>();
    }
}

void WaitToFadeIn::Update(StateMachine& machine) {
    FadeScreenState::Update(machine);
    FadeScreenStateMachine& sm = *_fadeScreenStateMachine;
    if (_stateTimer < sm.DarkScreenDuration) return;
    // An empty CanFadeIn means yes; otherwise it is asked again on every update until it agrees.
    if (sm.CanFadeIn && !sm.CanFadeIn()) return;
    machine.ChangeState<FadeIn>();
}

void FadeIn::OnEnter(StateMachine& machine) {
    FadeScreenState::OnEnter(machine);
    _fadeScreenStateMachine->SetAlpha(1.0f);
}

void FadeIn::Update(StateMachine& machine) {
    FadeScreenState::Update(machine);
    FadeScreenStateMachine& sm = *_fadeScreenStateMachine;
    // A timer of 0.5 gives 0.75, and the last frame can dip below 0. DoNothing then sets exactly
    // 0, the value SyncImage tests for.
    const float alpha = 1.0f - _stateTimer * _stateTimer;
    sm.SetAlpha(alpha);
    if (alpha <= 0.0f) {
        if (sm.OnFadedIn) {
            OnFadedCallback cb = sm.OnFadedIn;
            cb();
        }
        machine.ChangeState<DoNothing>();
    }
}

}  // namespace FadeScreenStates

FadeScreenStateMachine& Fader::Machine() {
    // Another component may ask for a fade in its own Start, before ours has run.
    if (!_stateMachine) {
        _stateMachine = std::make_unique<FadeScreenStateMachine>();
        _stateMachine->Init(&gameObject());
        _stateMachine->ChangeState<FadeScreenStates::DoNothing>();
    }
    return *_stateMachine;
}

void Fader::Start() {
    Machine();
    _faderImage = GetComponent<Image>();
    if (Image* image = _faderImage.get()) {
        image->fullScreen = true;
        // A fade may already be running by now, so the image takes the current opacity instead of
        // starting clear.
        image->SetColor(Color(0, 0, 0, Mathf::Clamp01(_stateMachine->Alpha())));
        image->SetEnabled(_stateMachine->Alpha() != 0.0f);
    }
}

void Fader::Update() {
    Machine().Update();
    SyncImage();
}

void Fader::SyncImage() {
    if (Image* image = _faderImage.get()) {
        const bool visible = Machine().Alpha() != 0.0f;
        if (image->enabled() != visible) image->SetEnabled(visible);
    }
}

void Fader::StartFade(OnFadedCallback onFadedOut, OnFadedCallback onFadedIn, bw::CanFadeIn canFadeIn, float speed,
                      float waitToFade, bool force, std::vector<FadeEvent> events) {
    FadeScreenStateMachine& sm = Machine();
    if (IsFading() && !force) {
        Debug::LogWarning(BUSY_MESSAGE);
        return;
    }
    sm.OnFadedOut = std::move(onFadedOut);
    sm.OnFadedIn = std::move(onFadedIn);
    sm.CanFadeIn = std::move(canFadeIn);
    sm.Speed = speed;
    sm.WaitToFade = waitToFade;
    sm.ReplaceEvents(std::move(events));
    sm.ChangeState<FadeScreenStates::WaitToFadeOut>();
}

void Fader::StartFadeFromBlack(OnFadedCallback onFadedIn, bw::CanFadeIn canFadeIn, float speed) {
    FadeScreenStateMachine& sm = Machine();
    if (IsFading()) {
        Debug::LogWarning(BUSY_MESSAGE);
        return;
    }
    sm.SetAlpha(1.0f);
    // OnFadedOut, WaitToFade and the events keep their old values, since the two states on this
    // path do not read them.
    sm.OnFadedIn = std::move(onFadedIn);
    sm.CanFadeIn = std::move(canFadeIn);
    sm.Speed = speed;
    sm.ChangeState<FadeScreenStates::WaitToFadeIn>();
    SyncImage();  // black from this very frame, not from the next update on
}

void Fader::StopFade() {
    FadeScreenStateMachine& sm = Machine();
    // OnFadedIn stays stored, but DoNothing does not call it and the next start overwrites it.
    sm.OnFadedOut = nullptr;
    sm.ChangeState<FadeScreenStates::DoNothing>();
    SyncImage();
}

bool Fader::IsFading() const {
    return _stateMachine && !_stateMachine->IsInState<FadeScreenStates::DoNothing>();
}

float Fader::Alpha() const { return _stateMachine ? _stateMachine->Alpha() : 0.0f; }

}  // namespace bw
