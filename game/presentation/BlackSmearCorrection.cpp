// A camera post-process that lifts brightness and lowers contrast so near-black areas smear less on the
// headset's display, and the rig component that drives it (smoothly, toggled by a key).
#include "game/presentation/BlackSmearCorrection.h"

#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/math/Mathf.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Shader.h"

namespace bw {

void BlackSmearCorrectionEffect::OnEnable() {
    // Once support was found missing, later enables stop here without searching for the shader
    // again.
    if (_unsupported) {
        SetEnabled(false);
        return;
    }
    std::shared_ptr<Shader> s = Graphics::supportsImageEffects() ? Shader::Find(shader) : nullptr;
    if (!s || !s->isSupported()) {
        _unsupported = true;
        SetEnabled(false);
        return;
    }
    // The material exists only while the effect is enabled: OnDisable frees it and the next
    // OnEnable builds a new one.
    _material = std::make_unique<Material>(std::move(s));
    _material->name = "BlackSmearCorrection (hidden)";
}

void BlackSmearCorrectionEffect::OnDisable() { _material.reset(); }

void BlackSmearCorrectionEffect::OnRenderImage(RenderTexture* src, RenderTexture* dst) {
    // The image must be copied even when there is nothing to correct, or the destination would not
    // receive the picture.
    if (!_material || (brightness == 0.0f && contrast == 0.0f)) {
        Graphics::Blit(src, dst);
        return;
    }
    _material->SetFloat("_Brightness", ShaderLevel(brightness));
    _material->SetFloat("_Contrast", ShaderLevel(contrast));
    Graphics::Blit(src, dst, _material.get());
}

void BlackSmearCorrection::Start() {
    std::vector<BlackSmearCorrectionEffect*> found;
    gameObject().GetComponentsInChildren<BlackSmearCorrectionEffect>(found, true);
    // The effects are gathered once, so one added below this object later is not driven.
    _blackSmearCorrectionEffects.assign(found.begin(), found.end());
    _isApplyingCorrection = initiallyApplyCorrection;
    SetUpCorrection();
    // Starting at the targets makes the initial correction apply at once instead of fading in.
    _currentContrast = _targetContrast;
    _currentBrightness = _targetBrightness;
    _currentContrastVelocity = 0;
    _currentBrightnessVelocity = 0;
}

// Sets the targets only; Update moves the current levels towards them.
void BlackSmearCorrection::SetUpCorrection() {
    _targetContrast = _isApplyingCorrection ? correctionContrastLevel : 0.0f;
    _targetBrightness = _isApplyingCorrection ? correctionBrightnessLevel : 0.0f;
}

void BlackSmearCorrection::ToggleCorrection() {
    // A toggle in the middle of a fade turns it round from the level reached, since current values
    // and velocities are kept.
    _isApplyingCorrection = !_isApplyingCorrection;
    SetUpCorrection();
}

namespace {
// Moves one value towards its target. The velocity carries over between calls, so each value needs
// its own.
void Follow(float& current, float target, float& velocity, float smoothTime, float maxSpeed, float dt, float snap) {
    if (current == target) return;
    current = Mathf::SmoothDamp(current, target, velocity, smoothTime, maxSpeed, dt);
    // Smooth damping slows down as it nears the target, so the last bit is snapped. Landing
    // exactly on the target lets the early return above work and lets Update see a true zero.
    if (std::fabs(current - target) < snap) {
        current = target;
        velocity = 0;
    }
}
}  // namespace

void BlackSmearCorrection::Update() {
    // Read before the levels move, so a key press already takes effect in this frame.
    if (keyToToggleCorrection != KeyCode::None && Input::GetKeyDown(keyToToggleCorrection)) ToggleCorrection();
    const float dt = Time::deltaTime();
    Follow(_currentContrast, _targetContrast, _currentContrastVelocity, smoothTime, MAX_SPEED, dt, SNAP_DISTANCE);
    Follow(_currentBrightness, _targetBrightness, _currentBrightnessVelocity, smoothTime, MAX_SPEED, dt,
           SNAP_DISTANCE);
    // Tests the current levels, not the targets, so the effects stay on until a fade-out has
    // reached zero.
    const bool active = _currentContrast != 0.0f || _currentBrightness != 0.0f;
    for (Ref<BlackSmearCorrectionEffect>& ref : _blackSmearCorrectionEffects) {
        BlackSmearCorrectionEffect* e = ref.get();
        // An effect destroyed since Start leaves an empty reference here.
        if (!e) continue;
        e->contrast = _currentContrast;
        e->brightness = _currentBrightness;
        // An effect that cannot run here stays off instead of being switched on and off again every frame.
        const bool want = active && !e->unsupported();
        if (e->enabled() != want) e->SetEnabled(want);
    }
}

}  // namespace bw
