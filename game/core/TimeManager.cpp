// The game's own frame step (with the hitch cap) and the global slow motion.
#include "game/core/TimeManager.h"

#include "engine/base/Log.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"

namespace bw {

float TimeManager::deltaTime() { return _unscaledDeltaTime * Time::timeScale(); }

void TimeManager::Awake() {
    if (_instance && _instance.get() != this) {
        Object::Destroy(&gameObject());
        return;
    }
    _instance = this;
}

void TimeManager::Start() {
    if (_instance.get() != this) return;
    _prevTime = Time::realtimeSinceStartupAsDouble();
    _unscaledDeltaTime = targetDeltaTime;
}

void TimeManager::Update() {
    if (_instance.get() != this) return;
    const double now = Time::realtimeSinceStartupAsDouble();
    const double step = now - _prevTime;
    _prevTime = now;
    // The application lost focus: the game stands still with its audio, and resumes where it was.
    if (Engine* e = Engine::Instance(); e && e->paused()) {
        _unscaledDeltaTime = 0.0f;
        _lastStepLong = false;
        return;
    }
    const bool isLong = step > MAX_STEP + MAX_STEP_TOLERANCE;
    _unscaledDeltaTime = !isLong ? float(step) : _lastStepLong ? float(MAX_STEP) : 0.0f;
    _lastStepLong = isLong;
}

void TimeManager::OnDestroy() {
    if (_instance.get() != this) return;
    _instance.Reset();
    // A world without a clock does not advance; without this a later world would run on the last step measured.
    _unscaledDeltaTime = 0.0f;
}

void BulletTime::On() {
    if (!_bulletTimeOn && _onTransition) _onTransition(true);
    _everActivated = true;
    _bulletTimeOn = true;
}

void BulletTime::Off() {
    if (_bulletTimeOn && _onTransition) _onTransition(false);
    _bulletTimeOn = false;
}

void BulletTime::Update() {
    // Until the first On() the engine's time scale belongs to whoever else sets it.
    if (!_everActivated) return;
    _timer += Time::unscaledDeltaTime() * _goingToBulletTimeSpeed * (_bulletTimeOn ? 1.0f : -1.0f);
    _timer = Mathf::Clamp01(_timer);
    _timeScale = CurveScale(_timer, _bulletTimeOnTimeScale);
    Time::SetTimeScale(Mathf::Clamp01(_timeScale));
}

}  // namespace bw
