// The game's own frame step (with the hitch cap) and the global slow motion.
#pragma once
#include "engine/core/Behaviour.h"
#include "game/core/Singleton.h"

namespace bw {

// Runs before every other game component so that deltaTime() belongs to the frame being played.
// One per run: a later copy destroys its own object.
class TimeManager : public Behaviour {
    BW_COMPONENT(TimeManager, Behaviour)
public:
    static constexpr int ExecutionOrder = -1000;
    // A single step longer than this is a hitch, a pause or a load: the game does not advance in that frame.
    // When long steps follow each other the machine is simply slow; each then advances by MAX_STEP, so a
    // game below 10 frames a second runs slowly instead of standing still.
    static constexpr double MAX_STEP = 0.1;
    // Clock rounding: a frame of exactly MAX_STEP, read as a difference of two clock values, is still kept.
    static constexpr double MAX_STEP_TOLERANCE = 1e-6;

    // The measured step × the engine's time scale; what all per-frame game logic advances by.
    static float deltaTime();
    static float UnscaledDeltaTime() { return _unscaledDeltaTime; }
    // 1 / the target frame rate; the game controller writes it at start-up.
    static inline float targetDeltaTime = 1.0f / 60.0f;

    static TimeManager* Instance() { return _instance.get(); }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    static inline Ref<TimeManager> _instance;
    static inline float _unscaledDeltaTime = 0.0f;
    double _prevTime = 0.0;  // double: a float clock at an hour of play cannot tell 0.1 s from 0.1000xx s
    bool _lastStepLong = false;
};

// Slows the whole game down (to 0.3 by default) and back up along 1.3 − t² over half a second of real time.
class BulletTime : public Singleton<BulletTime> {
    BW_COMPONENT(BulletTime, Singleton<BulletTime>)
public:
    void On();
    void Off();
    // Called on every change between normal and slow time (true: into slow motion). The player's folder
    // fills it with the transition sound at the player; this folder knows neither.
    using TransitionHandler = void (*)(bool intoBulletTime);
    static void SetTransitionHandler(TransitionHandler handler) { _onTransition = handler; }
    bool BulletTimeOn() const { return _bulletTimeOn; }

    // The scale the curve gives for a transition parameter t in [0, 1], before and after clamping.
    static float CurveScale(float timer, float bulletTimeOnTimeScale) {
        return 1.0f - timer * timer + bulletTimeOnTimeScale;
    }

    static void DescribeFields(FieldTable& t) {
        t.Editor("_bulletTimeOnTimeScale", &BulletTime::_bulletTimeOnTimeScale);
        t.Editor("_goingToBulletTimeSpeed", &BulletTime::_goingToBulletTimeSpeed);
    }

protected:
    void Update() override;

private:
    float _bulletTimeOnTimeScale = 0.3f;
    float _goingToBulletTimeSpeed = 2.0f;
    float _timeScale = 1.0f;
    float _timer = 0.0f;
    bool _everActivated = false;
    bool _bulletTimeOn = false;
    static inline TransitionHandler _onTransition = nullptr;
};

}  // namespace bw
