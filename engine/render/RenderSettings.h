// Scene-wide look: ambient light, exp² fog, the sky material; set from a scene component.
#pragma once

#include <memory>

#include "engine/core/Behaviour.h"
#include "engine/math/Color.h"
#include "engine/render/Material.h"

namespace bw {

enum class FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 };

class RenderSettings {
public:
    // Every shader does exp² fog; the mode is kept for code that sets or reads it.
    static FogMode fogMode;
    static bool fog;
    static Color fogColor;
    static float fogDensity;
    static Color ambientLight;
    static std::shared_ptr<Material> skybox;  // drawn behind everything when set
    static void Reset();
};

// Put on one object of a scene: copies its values into RenderSettings when enabled.
class SceneRenderSettings : public Behaviour {
    BW_COMPONENT(SceneRenderSettings, Behaviour)
public:
    bool fog = false;
    Color fogColor = Color::gray();
    float fogDensity = 0.01f;
    Color ambientLight = Color(0.05f, 0.05f, 0.06f, 1);
    std::shared_ptr<Material> skybox;
    void Apply() const;
    static void DescribeFields(FieldTable& t);

protected:
    void OnEnable() override { Apply(); }
};

}  // namespace bw
