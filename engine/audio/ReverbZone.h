// ReverbZone: the sound of a room. A box (centred on its node, world axes) with one of the reverb
// presets; the listener hears the rooms it stands in, blended over `blendDistance` metres at their
// edges, so walking from the corridor into the cellar changes the tail smoothly.
#pragma once

#include <string>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Reflection.h"
#include "engine/math/Vector3.h"

namespace bw {

class ReverbZone : public Behaviour {
    BW_COMPONENT(ReverbZone, Behaviour)
public:
    std::string preset = "stone corridor";  // "none", "stone corridor", "cellar", "hall", "outdoors"
    Vector3 size{10, 4, 10};
    float blendDistance = 2.0f;

    // How much of this room the listener at `p` hears: 1 inside, falling to 0 at blendDistance outside.
    float WeightAt(const Vector3& p) const;
    const ReverbParams& params() const { return _params; }

    // The reverb heard at `p`: the rooms weighted by WeightAt; dry where none reaches.
    static ReverbParams BlendAt(const Vector3& p);
    static const std::vector<ReverbZone*>& all();
    static void DescribeFields(FieldTable& t);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    ReverbParams _params;
};

}  // namespace bw
