// The light of the engine's own test scenes, which load without the game's components: publishes
// the one point or spot light that the lit shaders read ("_LightPositionRadius",
// "_LightColorIntensity", "_LightAngleScaleOffset", "_LightForward") from its transform every
// frame. Game scenes use the game's CustomLight instead.
#pragma once

#include "engine/core/Behaviour.h"
#include <vector>

#include "engine/math/Color.h"

namespace bw {

class ShaderLight : public Behaviour {
    BW_COMPONENT(ShaderLight, Behaviour)
public:
    Color color = Color(1, 0.78f, 0.47f, 1);
    float range = 10;
    float intensity = 8;
    bool isSpot = false;
    float spotAngle = 90;         // full cone angle, degrees
    float innerSpotPercent = 100;

    void Publish() const;
    static void DescribeFields(FieldTable& t);

protected:
    void OnEnable() override { Publish(); }
    void Update() override { Publish(); }
    void OnDisable() override;
};

// A room's fixed lamp: lights the surfaces around it with the same falloff as the custom light. A built
// zone's surfaces have it baked in with its shadows (engine/zone/LightBake.h); every other lit mesh adds
// the lamps nearest the view (up to kMaxLamps), so a zone's lamps light their rooms whatever zone loads
// beside them. Lamps neither move nor flicker; the one moving light is the
// game's custom light.
class StaticLamp : public Behaviour {
    BW_COMPONENT(StaticLamp, Behaviour)
public:
    static constexpr int kMaxLamps = 8;
    Color color = Color(1, 0.8f, 0.55f, 1);
    float range = 10;
    float intensity = 4;

    static void DescribeFields(FieldTable& t);
    static const std::vector<StaticLamp*>& all();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace bw
