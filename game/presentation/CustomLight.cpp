// CustomLight: the flickering light and the cone values, and the reset a scene starts from.
#include "game/presentation/CustomLight.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "engine/math/Random.h"
#include "engine/physics/Collider.h"
#include "engine/render/Shader.h"
#include "game/presentation/PlayerBody.h"
#include "game/vr/VRController.h"

namespace bw {

namespace {
// Turns a light's fields and transform into four global shader vectors, so whichever component
// writes last decides what the shaders read. Begin fills them when the light starts or is enabled,
// Update eases position and intensity toward a jittered target and hands them to Publish, and
// OnDisable and OnDestroy put the dark values back. RoomLightSwitch enables or disables its light
// by a box test on the player's position. CustomLightReset writes the dark values once, at its
// start.
struct LightIds {
    int positionRadius = Shader::PropertyToID("_LightPositionRadius");
    int colorIntensity = Shader::PropertyToID("_LightColorIntensity");
    int angleScaleOffset = Shader::PropertyToID("_LightAngleScaleOffset");
    int forward = Shader::PropertyToID("_LightForward");
};
// The names are resolved on the first call, not during static initialisation, and the ids are then
// kept for the whole run.
const LightIds& Ids() {
    static const LightIds ids;
    return ids;
}
void Write(int id, const Vector4& v) { Shader::SetGlobal(id, ShaderValue::Vec(v)); }
// A radius of 10 gives 0.01. A zero radius gives 0 instead of an infinite value.
float InverseSquare(float radius) { return radius != 0 ? 1.0f / (radius * radius) : 0.0f; }
}  // namespace

void CustomLight::DescribeFields(FieldTable& t) {
    t.Serialized("_LightPosition", &CustomLight::_LightPosition);
    t.Public("_LightColor", &CustomLight::_LightColor);
    t.Public("_LightRadius", &CustomLight::_LightRadius);
    t.Public("_LightIntensity", &CustomLight::_LightIntensity);
    t.Serialized("_CurrentLightIntensity", &CustomLight::_CurrentLightIntensity);
    t.Public("isSpot", &CustomLight::isSpot);
    t.Public("spotAngle", &CustomLight::spotAngle);
    t.Public("innerSpotPercent", &CustomLight::innerSpotPercent);
    t.Serialized("timer", &CustomLight::timer);
    t.Public("flickerTime", &CustomLight::flickerTime);
    t.Serialized("positionOffset", &CustomLight::positionOffset);
    t.Serialized("intensityOffset", &CustomLight::intensityOffset);
}

// The result maps the outer edge to 0 and the inner edge to 1. A 90 degree spot with a 50 percent
// inner cone has cosines 0.707 and 0.924, so d is 0.217 and the pair is about (4.61, -3.26). At
// 100 percent both cosines meet and the floor on d makes a hard edge.
Vector2 CustomLight::ConeScaleOffset(bool spot, float angle, float innerPercent) {
    if (!spot) return {1, 2};
    const float halfRad = angle * 0.5f * Mathf::Deg2Rad;
    float cosOuter = std::clamp(std::cos(halfRad), 0.0f, 1.0f);
    float cosInner = std::clamp(std::cos(std::clamp(innerPercent, 0.0f, 100.0f) / 100.0f * halfRad), 0.0f, 1.0f);
    // A zero-width rim would divide by zero: the narrowest edge is a thousandth of a cosine.
    float d = std::max(0.001f, cosInner - cosOuter);
    return {1 / d, -cosOuter / d};
}

void CustomLight::PublishReset(const Vector3& forward) {
    const LightIds& id = Ids();
    Write(id.positionRadius, Vector4(0, 0, 0, 0));
    Write(id.colorIntensity, Vector4(0, 0, 0, 0));
    Write(id.angleScaleOffset, Vector4(1, 2, 0, 0));
    Write(id.forward, Vector4(forward, 0));
}

// Position and intensity jump straight to their base values, so a light enabled again does not
// glide in from where it was last switched off.
void CustomLight::Begin() {
    _LightPosition = transform().position();
    _CurrentLightIntensity = _LightIntensity;
    const LightIds& id = Ids();
    Write(id.positionRadius, Vector4(_LightPosition, InverseSquare(_LightRadius)));
    Write(id.colorIntensity, Vector4(_LightColor.r, _LightColor.g, _LightColor.b, _LightIntensity));
    Write(id.angleScaleOffset, Vector4(1, 2, 0, 0));
    Write(id.forward, Vector4(transform().forward(), 0));
}

void CustomLight::Update() {
    // The engine's own frame time: the flame keeps flickering at its pace in bullet time.
    const float dt = Time::deltaTime();
    timer += dt;
    // The timer restarts from zero and drops the overshoot: with 0.1 s frames and a flickerTime of
    // 0.25, a new jitter comes every 0.3 s.
    if (timer > flickerTime) {
        positionOffset = Vector3(Random::Range(-0.05f, 0.05f), Random::Range(-0.05f, 0.05f), Random::Range(-0.05f, 0.05f));
        intensityOffset = Random::Range(-1.0f, 1.0f);
        timer = 0;
    }
    // Each frame closes a share of the remaining gap, which turns the jitter's jumps into drift.
    // At dt 0.02 the share is a fifth: from 8 toward 9, the intensity goes to 8.2.
    _LightPosition = Vector3::Lerp(_LightPosition, transform().position() + positionOffset, dt * 10);
    _CurrentLightIntensity = Mathf::Lerp(_CurrentLightIntensity, _LightIntensity + intensityOffset, dt * 10);
    Publish();
}

// Only position and intensity are smoothed. Colour, radius and cone are read from the fields here,
// so a change to them shows in full at the next Update.
void CustomLight::Publish() const {
    const LightIds& id = Ids();
    Vector2 cone = ConeScaleOffset(isSpot, spotAngle, innerSpotPercent);
    Write(id.positionRadius, Vector4(_LightPosition, InverseSquare(_LightRadius)));
    Write(id.colorIntensity, Vector4(_LightColor.r, _LightColor.g, _LightColor.b, _CurrentLightIntensity));
    Write(id.angleScaleOffset, Vector4(cone.x, cone.y, 0, 0));
    Write(id.forward, Vector4(transform().forward(), 0));
}

void CustomLight::OnDisable() { PublishReset(transform().forward()); }
void CustomLight::OnDestroy() { PublishReset(transform().forward()); }

void RoomLightSwitch::DescribeFields(FieldTable& t) { t.Editor("_light", &RoomLightSwitch::_light); }

// A missing player, or a missing or disabled box, counts as outside, so the switch then turns its
// light off.
bool RoomLightSwitch::PlayerInside() const {
    Transform* player = PlayerBody();
    auto* box = GetComponent<BoxCollider>();
    return player && box && box->enabled() && box->bounds().Contains(player->position());
}

void RoomLightSwitch::Update() {
    CustomLight* l = _light.get();
    if (l && l->enabled() && !PlayerInside()) l->SetEnabled(false);
}

void RoomLightSwitch::LateUpdate() {
    CustomLight* l = _light.get();
    if (l && !l->enabled() && PlayerInside()) l->SetEnabled(true);
}

void CustomLightReset::Start() { CustomLight::PublishReset(transform().forward()); }

}  // namespace bw
