// Scene render settings.
#include "engine/render/RenderSettings.h"

namespace bw {

// Holds the scene-wide look as static values that the render phase reads afresh each frame, so a
// change shows from the next one. A scene component overwrites them on being enabled: the last one
// enabled wins, and disabling it restores nothing.
FogMode RenderSettings::fogMode = FogMode::ExponentialSquared;
bool RenderSettings::fog = false;
Color RenderSettings::fogColor = Color::gray();
float RenderSettings::fogDensity = 0.01f;
Color RenderSettings::ambientLight = Color(0.05f, 0.05f, 0.06f, 1);
std::shared_ptr<Material> RenderSettings::skybox;

// Repeats the initial values above, so the two lists have to change together.
void RenderSettings::Reset() {
    fogMode = FogMode::ExponentialSquared;
    fog = false;
    fogColor = Color::gray();
    fogDensity = 0.01f;
    ambientLight = Color(0.05f, 0.05f, 0.06f, 1);
    skybox.reset();
}

void SceneRenderSettings::DescribeFields(FieldTable& t) {
    t.Public("fog", &SceneRenderSettings::fog);
    t.Public("fogColor", &SceneRenderSettings::fogColor);
    t.Public("fogDensity", &SceneRenderSettings::fogDensity).Range(0, std::numeric_limits<double>::infinity());
    t.Public("ambientLight", &SceneRenderSettings::ambientLight);
    t.Public("skybox", &SceneRenderSettings::skybox);
}

// Leaves fogMode alone. A component without a skybox clears the global one.
void SceneRenderSettings::Apply() const {
    RenderSettings::fog = fog;
    RenderSettings::fogColor = fogColor;
    RenderSettings::fogDensity = fogDensity;
    RenderSettings::ambientLight = ambientLight;
    RenderSettings::skybox = skybox;
}

}  // namespace bw
