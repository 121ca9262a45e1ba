// A camera post-process that lifts brightness and lowers contrast so near-black areas smear less on the
// headset's display, and the rig component that drives it (smoothly, toggled by a key).
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Reflection.h"
#include "engine/input/KeyCode.h"
#include "engine/render/Material.h"

namespace bw {


class BlackSmearCorrectionEffect : public Behaviour {
    BW_COMPONENT(BlackSmearCorrectionEffect, Behaviour)
public:
    // The brightness-and-contrast shader, by name ("_Brightness" and "_Contrast", 1 meaning unchanged).
    std::string shader = "Hidden/BrightnessContrast";
    float brightness = 0.0f;
    float contrast = 0.0f;

    // The shader values for the levels: (level + 100) × 0.01.
    static float ShaderLevel(float level) { return (level + 100.0f) * 0.01f; }
    // The effect found it cannot run here (no image effects, or no usable shader) and switched itself off.
    bool unsupported() const { return _unsupported; }
    const Material* material() const { return _material.get(); }

    static void DescribeFields(FieldTable& t) { t.Public("shader", &BlackSmearCorrectionEffect::shader); }

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnRenderImage(RenderTexture* src, RenderTexture* dst) override;

private:
    std::unique_ptr<Material> _material;
    bool _unsupported = false;
};

class BlackSmearCorrection : public Behaviour {
    BW_COMPONENT(BlackSmearCorrection, Behaviour)
public:
    float correctionContrastLevel = -2.0f;
    float correctionBrightnessLevel = 10.0f;
    float smoothTime = 0.1f;
    bool initiallyApplyCorrection = true;
    KeyCode keyToToggleCorrection = KeyCode::F10;  // None: no toggling

    // Sets the targets from the applying flag: the levels, or 0 and 0.
    void SetUpCorrection();
    // What the toggle key does.
    void ToggleCorrection();

    bool isApplyingCorrection() const { return _isApplyingCorrection; }
    float currentContrast() const { return _currentContrast; }
    float currentBrightness() const { return _currentBrightness; }
    const std::vector<Ref<BlackSmearCorrectionEffect>>& effects() const { return _blackSmearCorrectionEffects; }

    static void DescribeFields(FieldTable& t) {
        t.Public("correctionContrastLevel", &BlackSmearCorrection::correctionContrastLevel);
        t.Public("correctionBrightnessLevel", &BlackSmearCorrection::correctionBrightnessLevel);
        t.Public("smoothTime", &BlackSmearCorrection::smoothTime);
        t.Public("initiallyApplyCorrection", &BlackSmearCorrection::initiallyApplyCorrection);
        t.Public("keyToToggleCorrection", &BlackSmearCorrection::keyToToggleCorrection);
    }

protected:
    void Start() override;
    void Update() override;

private:
    static constexpr float SNAP_DISTANCE = 0.01f;
    static constexpr float MAX_SPEED = 100.0f;

    std::vector<Ref<BlackSmearCorrectionEffect>> _blackSmearCorrectionEffects;
    bool _isApplyingCorrection = true;
    float _targetContrast = 0, _currentContrast = 0, _currentContrastVelocity = 0;
    float _targetBrightness = 0, _currentBrightness = 0, _currentBrightnessVelocity = 0;
};

}  // namespace bw
