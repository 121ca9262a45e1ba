// The one moving light of the game: a shader-driven point or spot light published as global
// shader values every frame, with a small flicker. The lit shaders take their only dynamic light
// from these values; the rooms' own lamps are baked.
#pragma once

#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"
#include "engine/core/Reflection.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace bw {

class CustomLight : public Behaviour {
    BW_COMPONENT(CustomLight, Behaviour)
public:
    Color _LightColor = Color(1, 0.78f, 0.47f, 1);
    float _LightRadius = 10;
    float _LightIntensity = 8;
    bool isSpot = false;
    float spotAngle = 90;          // full cone angle, degrees
    float innerSpotPercent = 100;  // inner cone as a percentage of the half angle
    float flickerTime = 0.25f;

    // (scale, offset) of the cone test dot(-toLight, forward) * scale + offset; (1, 2) for a point
    // light, which every direction passes.
    static Vector2 ConeScaleOffset(bool isSpot, float spotAngle, float innerSpotPercent);
    // What a scene without an enabled light shows: no light at all.
    static void PublishReset(const Vector3& forward);

    Vector3 lightPosition() const { return _LightPosition; }
    float currentIntensity() const { return _CurrentLightIntensity; }

    static void DescribeFields(FieldTable& t);

protected:
    void Start() override { Begin(); }
    void OnEnable() override { Begin(); }
    void Update() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Begin();
    void Publish() const;

    Vector3 _LightPosition;
    float _CurrentLightIntensity = 0;
    float timer = 0;
    Vector3 positionOffset;
    float intensityOffset = 0;
};

// Put in scenes without a light of their own, so they start dark whatever the last scene left.
class CustomLightReset : public Behaviour {
    BW_COMPONENT(CustomLightReset, Behaviour)
public:
    static void DescribeFields(FieldTable&) {}

protected:
    void Start() override;
};

// A room's own light follows the player: its CustomLight is enabled exactly while the player stands
// in this object's box collider, so rooms of zones loaded side by side never fight over the one
// set of light values. Lights are switched off in Update and on in LateUpdate, so when the player
// crosses from one room to the next the new room's values are the last written that frame.
class RoomLightSwitch : public Behaviour {
    BW_COMPONENT(RoomLightSwitch, Behaviour)
public:
    CustomLight* light() const { return _light.get(); }
    static void DescribeFields(FieldTable& t);

protected:
    void Update() override;
    void LateUpdate() override;

private:
    bool PlayerInside() const;
    Ref<CustomLight> _light;
};

}  // namespace bw
