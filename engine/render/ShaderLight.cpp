// ShaderLight: the light globals from a transform.
#include "engine/render/ShaderLight.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/render/Shader.h"

namespace bw {

// A range of 0 is within these limits, and innerSpotPercent has none at all; Publish guards its
// own arithmetic against both.
void ShaderLight::DescribeFields(FieldTable& t) {
    t.Public("color", &ShaderLight::color);
    t.Public("range", &ShaderLight::range).Range(0, std::numeric_limits<double>::infinity());
    t.Public("intensity", &ShaderLight::intensity).Range(0, std::numeric_limits<double>::infinity());
    t.Public("isSpot", &ShaderLight::isSpot);
    t.Public("spotAngle", &ShaderLight::spotAngle).Range(0, 180);
    t.Public("innerSpotPercent", &ShaderLight::innerSpotPercent);
}

// Turns the transform and fields into the four globals that the lit shaders read. It runs on
// enable and again on each Update, so a moved light or changed field shows in the next frame. The
// names are shared, so with two lights enabled the last to publish wins.
void ShaderLight::Publish() const {
    Vector3 p = transform().position();
    Vector3 f = transform().forward();
    // The floor keeps 1 / (r * r) finite when range is 0.
    float r = std::max(range, 0.001f);
    // The shader clamps cos * scale + offset to 0..1. With 1 and 2 the sum is never below 1, so
    // the cone factor is 1 all round.
    float scale = 1, offset = 2;  // a point light: every direction is inside the "cone"
    if (isSpot) {
        const float deg = 3.14159265f / 180.0f;
        // The field holds the full cone, so half of it is the angle from the axis: 90 degrees
        // gives cos 45, about 0.707.
        float cosOuter = std::clamp(std::cos(spotAngle * 0.5f * deg), 0.0f, 1.0f);
        float cosInner = std::clamp(std::cos(std::clamp(innerSpotPercent, 0.0f, 100.0f) / 100.0f * spotAngle * 0.5f * deg),
                                    0.0f, 1.0f);
        // Scale and offset map the outer cosine to 0 and the inner one to 1. At 90 degrees and 50
        // percent the cosines are 0.707 and 0.924, giving about 4.61 and -3.26. At 100 percent
        // they are equal, and the floor avoids a division by zero, leaving a nearly hard edge.
        float d = std::max(0.001f, cosInner - cosOuter);
        scale = 1 / d;
        offset = -cosOuter / d;
    }
    // The shader fades the light by 1 - d² * w, so a range of 10 stores 0.01 and the light ends
    // exactly 10 units away.
    Shader::SetGlobalVector("_LightPositionRadius", Vector4(p, 1 / (r * r)));
    // The shader clamps rgb to 0..1 and converts it to linear before multiplying by w, so
    // brightness beyond 1 has to come from intensity.
    Shader::SetGlobalVector("_LightColorIntensity", Vector4(color.r, color.g, color.b, intensity));
    Shader::SetGlobalVector("_LightAngleScaleOffset", Vector4(scale, offset, 0, 0));
    Shader::SetGlobalVector("_LightForward", Vector4(f, 0));
}

// Globals outlast the component, so they must be overwritten or the light would go on shining. The
// zero intensity is what darkens it: a w of 0 in the position alone would mean no distance limit.
// The cone goes back to the point light values.
void ShaderLight::OnDisable() {
    Shader::SetGlobalVector("_LightPositionRadius", Vector4(0, 0, 0, 0));
    Shader::SetGlobalVector("_LightColorIntensity", Vector4(0, 0, 0, 0));
    Shader::SetGlobalVector("_LightAngleScaleOffset", Vector4(1, 2, 0, 0));
    Shader::SetGlobalVector("_LightForward", Vector4(transform().forward(), 0));
}

namespace {
// Holds plain pointers and owns nothing; a lamp must leave through OnDisable before it is
// destroyed.
std::vector<StaticLamp*>& Lamps() {
    static std::vector<StaticLamp*> v;
    return v;
}
}  // namespace

void StaticLamp::DescribeFields(FieldTable& t) {
    t.Public("color", &StaticLamp::color);
    t.Public("range", &StaticLamp::range);
    t.Public("intensity", &StaticLamp::intensity);
}

// The live list of enabled lamps, which is not cut to kMaxLamps. Enabling or disabling a lamp
// while looping over it invalidates the iterators.
const std::vector<StaticLamp*>& StaticLamp::all() { return Lamps(); }

// The search keeps a lamp from being listed twice, which would make it count as two lights.
void StaticLamp::OnEnable() {
    auto& v = Lamps();
    if (std::find(v.begin(), v.end(), this) == v.end()) v.push_back(this);
}

// Removing a lamp that is not listed does nothing, and the rest keep their order.
void StaticLamp::OnDisable() {
    auto& v = Lamps();
    v.erase(std::remove(v.begin(), v.end(), this), v.end());
}

}  // namespace bw
