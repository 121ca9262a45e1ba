// ReverbZone: room reverbs and their blend at the borders.
#include "engine/audio/ReverbZone.h"

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"

namespace bw {

namespace {
std::vector<ReverbZone*>& Zones() {
    static std::vector<ReverbZone*> z;
    return z;
}
}  // namespace

void ReverbZone::DescribeFields(FieldTable& t) {
    t.Public("preset", &ReverbZone::preset);
    t.Public("size", &ReverbZone::size);
    t.Public("blendDistance", &ReverbZone::blendDistance);
}

const std::vector<ReverbZone*>& ReverbZone::all() { return Zones(); }

void ReverbZone::OnEnable() {
    if (!ReverbParams::Preset(preset, _params)) {
        Debug::LogErrorWithContext(gameObject().name(), "ReverbZone: unknown preset '{0}'; the room stays dry", preset);
        ReverbParams::Preset("none", _params);
    }
    auto& z = Zones();
    if (std::find(z.begin(), z.end(), this) == z.end()) z.push_back(this);
}

void ReverbZone::OnDisable() {
    auto& z = Zones();
    z.erase(std::remove(z.begin(), z.end(), this), z.end());
}

float ReverbZone::WeightAt(const Vector3& p) const {
    Vector3 c = transform().position();
    Vector3 h = size * 0.5f;
    float dx = std::max(0.0f, std::fabs(p.x - c.x) - std::fabs(h.x));
    float dy = std::max(0.0f, std::fabs(p.y - c.y) - std::fabs(h.y));
    float dz = std::max(0.0f, std::fabs(p.z - c.z) - std::fabs(h.z));
    float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d <= 0) return 1;
    if (blendDistance <= 0) return 0;
    return std::max(0.0f, 1 - d / blendDistance);
}

ReverbParams ReverbZone::BlendAt(const Vector3& p) {
    // A running weighted mean: each room pulls the mix toward itself by its share of the weight.
    ReverbParams mix;
    ReverbParams::Preset("none", mix);
    float total = 0;
    for (const ReverbZone* z : Zones()) {
        float w = z->WeightAt(p);
        if (w <= 0) continue;
        total += w;
        mix = ReverbParams::Lerp(mix, z->_params, w / total);
    }
    // Outside every room but near one, the reverb fades out instead of switching off.
    if (total > 0 && total < 1) {
        ReverbParams dry;
        ReverbParams::Preset("none", dry);
        ReverbParams faded = mix;
        faded.gain = mix.gain * total;
        return faded;
    }
    return mix;
}

}  // namespace bw
