// A room's fixed lamp, which the lit shaders add to the one moving light (the game's custom light).
#pragma once

#include "engine/core/Behaviour.h"
#include <vector>

#include "engine/math/Color.h"

namespace bw {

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
