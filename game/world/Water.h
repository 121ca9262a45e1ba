// Stand-ins for the water surface and the boat, to be replaced by the real ones: flat water, so the height of
// the water under any point is the boat's (or the water object's) own height.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace bw {

class Water : public Behaviour {
    BW_COMPONENT(Water, Behaviour)
public:
    // How far above the surface's wave height the water really stands (added by those who test for it).
    float HeightOffset = 0;

    static void DescribeFields(FieldTable& t) { t.Public("HeightOffset", &Water::HeightOffset); }
};

class Boat : public Behaviour {
    BW_COMPONENT(Boat, Behaviour)
public:
    // The water's height at (x, z); the stand-in's water is flat at the height of `_water` (or the boat's).
    float GetWaterHeightAtLocation(float x, float z) const;

    static void DescribeFields(FieldTable& t) { t.Editor("_water", &Boat::_water); }

private:
    Ref<Water> _water;
};

}  // namespace bw
