// The one global fader: a black full-screen image whose opacity a small state machine drives through
// wait, fade-out, dark, fade-in and idle.
#pragma once
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/Ref.h"
#include "game/core/StateMachine.h"
#include "game/core/Singleton.h"

namespace bw {

class Image;

using OnFadedCallback = std::function<void()>;
using CanFadeIn = std::function<bool()>;

// A callback fired once when the fade-out's progress (its timer, 0 to 1) reaches Time.
class FadeEvent {
public:
    FadeEvent(OnFadedCallback callback, float time) : Time(time), Callback(std::move(callback)) {}
    bool WasCalled() const { return _wasCalled; }
    void Call();

    float Time;
    OnFadedCallback Callback;

private:
    bool _wasCalled = false;
};

class FadeScreenStateMachine : public StateMachine {
public:
    std::vector<FadeEvent> FadeEvents;
    OnFadedCallback OnFadedOut;
    OnFadedCallback OnFadedIn;
    bw::CanFadeIn CanFadeIn;
    float Speed = 1.0f;
    float WaitToFade = 0.0f;
    float DarkScreenDuration = 0.0f;

    // The opacity of the black screen. Kept here so that a headless fader without an image still fades.
    float Alpha() const { return _alpha; }
    void SetAlpha(float alpha);

    // Runs the events due at fade-out progress t, in list order; stops if a callback replaced the list.
    void FireEvents(float t);
    // Bumped whenever FadeEvents is replaced, so a walk over the list notices a callback that replaced it.
    unsigned eventsGeneration() const { return _eventsGeneration; }
    void ReplaceEvents(std::vector<FadeEvent> events);

private:
    Ref<Image> _image;
    bool _imageLookedUp = false;
    float _alpha = 0.0f;
    unsigned _eventsGeneration = 0;
};

// Base of the fader's states: its timer runs in seconds × Speed of game time.
class FadeScreenState : public StateMachine::State {
public:
    void OnEnter(StateMachine& machine) override;
    void Update(StateMachine& machine) override;

protected:
    FadeScreenStateMachine* _fadeScreenStateMachine = nullptr;
    float _stateTimer = 0.0f;
};

namespace FadeScreenStates {

class DoNothing : public FadeScreenState {
public:
    void OnEnter(StateMachine& machine) override;
};

class WaitToFadeOut : public FadeScreenState {
public:
    void Update(StateMachine& machine) override;
};

class FadeOut : public FadeScreenState {
public:
    void OnEnter(StateMachine& machine) override;
    void Update(StateMachine& machine) override;
};

class WaitToFadeIn : public FadeScreenState {
public:
    void Update(StateMachine& machine) override;
};

class FadeIn : public FadeScreenState {
public:
    void OnEnter(StateMachine& machine) override;
    void Update(StateMachine& machine) override;
};

}  // namespace FadeScreenStates

class Fader : public Singleton<Fader> {
    BW_COMPONENT(Fader, Singleton<Fader>)
public:
    static constexpr const char* BUSY_MESSAGE =
        "Hey, FadeScreen state machine is now (un)fading so you cannot start another fade";

    // Fades to black, calls onFadedOut, holds the black screen until canFadeIn allows, fades back and calls
    // onFadedIn. Refused (with BUSY_MESSAGE) while another fade runs unless `force` is set.
    void StartFade(OnFadedCallback onFadedOut, OnFadedCallback onFadedIn, bw::CanFadeIn canFadeIn, float speed,
                   float waitToFade, bool force, std::vector<FadeEvent> events = {});
    // Black at once, then only the fade-in; refused while fading (there is no force here).
    void StartFadeFromBlack(OnFadedCallback onFadedIn, bw::CanFadeIn canFadeIn, float speed);
    // Back to idle and clear at once; the pending fade-out callback is dropped.
    void StopFade();
    bool IsFading() const;
    float Alpha() const;

    // Inspection for tests and debug displays.
    const FadeScreenStateMachine* stateMachine() const { return _stateMachine.get(); }

protected:
    void Start() override;
    void Update() override;

private:
    FadeScreenStateMachine& Machine();
    // The image is drawn exactly while the screen is not clear.
    void SyncImage();

    std::unique_ptr<FadeScreenStateMachine> _stateMachine;
    Ref<Image> _faderImage;
};

}  // namespace bw
