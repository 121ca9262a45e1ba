// CPU particle simulation: emission by rate, lifetime, start size/speed/colour, gravity, shapes,
// velocity over lifetime; built into one camera-facing quad mesh per system and frame.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/EnumNames.h"
#include "engine/math/Color.h"
#include "engine/math/Matrix4x4.h"
#include "engine/math/Vector3.h"
#include "engine/render/Mesh.h"

namespace bw {

class FieldTable;

enum class ParticleShape { Sphere, Hemisphere, Cone, Point };
enum class SimulationSpace { Local, World };
BW_ENUM_NAMES(ParticleShape, "Sphere", "Hemisphere", "Cone", "Point")
BW_ENUM_NAMES(SimulationSpace, "Local", "World")

// A constant (min == max) or a uniform random value between two constants.
struct MinMaxFloat {
    float min = 0, max = 0;
    MinMaxFloat() = default;
    MinMaxFloat(float v) : min(v), max(v) {}
    MinMaxFloat(float a, float b) : min(a), max(b) {}
};

struct ParticleSettings {
    float duration = 5;
    bool looping = true;
    bool playOnAwake = true;
    MinMaxFloat startLifetime{5};
    MinMaxFloat startSpeed{5};
    MinMaxFloat startSize{1};
    Color startColor = Color::white();
    float gravityModifier = 0;
    int maxParticles = 1000;
    float rateOverTime = 10;     // particles per second while emitting
    bool emissionEnabled = true;
    ParticleShape shape = ParticleShape::Cone;
    float shapeAngle = 25;       // cone half angle, degrees
    float shapeRadius = 1;
    bool shellOnly = false;      // emit from the surface of the sphere or hemisphere
    bool velocityOverLifetime = false;
    Vector3 velocityMin, velocityMax;  // per axis, random between the two (world units/s)
    float endAlpha = 1;          // alpha multiplier reached at the end of life
    float endSize = 1;           // size multiplier reached at the end of life
    SimulationSpace space = SimulationSpace::World;
    bool collision = false;      // particles hit world colliders (through the collision query)
    int collisionMask = -1;      // layers they hit
    bool killOnCollision = true; // a hit ends the particle; otherwise it bounces
    float bounce = 0.5f;         // kept share of the speed along the normal when bouncing

    // Scene-file fields (defined with the component).
    static void DescribeFields(FieldTable& t);
};

// What a particle hit: the point, the surface normal and the object (opaque to the simulation).
struct ParticleHit {
    Vector3 point, normal;
    void* other = nullptr;
};
// A segment test against the world; the physics module provides it. True on a hit.
using ParticleRaycast = bool (*)(const Vector3& from, const Vector3& to, int layerMask, ParticleHit& hit);

class ParticleSim {
public:
    // Hits are reported through onHit (with `user`), at most `maxHitsPerStep` per step.
    struct Collisions {
        ParticleRaycast raycast = nullptr;
        void (*onHit)(const ParticleHit& hit, void* user) = nullptr;
        void* user = nullptr;
        int maxHitsPerStep = 64;
    };

    ParticleSettings settings;

    void Play();
    // Stops emitting; live particles finish their lives unless `clear`.
    void Stop(bool clear = false);
    void Clear();
    void Pause() { _paused = true; }
    bool isPlaying() const { return _playing && !_paused; }
    bool isEmitting() const { return _playing && settings.emissionEnabled; }
    bool isAlive() const { return isPlaying() || !_particles.empty(); }
    int particleCount() const { return static_cast<int>(_particles.size()); }
    float time() const { return _time; }
    void Emit(int count, const Matrix4x4& emitterToWorld);
    void SetSeed(uint32_t s) { _rng = s ? s : 1; }

    // Advances by dt (scaled game time). `emitterToWorld` places new particles.
    void Step(float dt, const Matrix4x4& emitterToWorld, const Collisions* collisions = nullptr);
    // Billboards facing the camera, in world space (local space: through emitterToWorld).
    void BuildMesh(const Vector3& camRight, const Vector3& camUp, const Matrix4x4& emitterToWorld, Mesh& out) const;

    struct Particle {
        Vector3 position, velocity, extraVelocity;
        float age, lifetime, size;
        Color color;
    };
    const std::vector<Particle>& particles() const { return _particles; }

private:
    float Random01();
    float Range(const MinMaxFloat& r) { return r.min + (r.max - r.min) * Random01(); }
    void Spawn(const Matrix4x4& emitterToWorld);

    std::vector<Particle> _particles;
    bool _playing = false, _paused = false;
    float _time = 0, _emitAccumulator = 0;
    uint32_t _rng = 0x9E3779B9u;
};

// A camera-facing strip through the points (world space), for the line renderer.
void BuildLineMesh(const std::vector<Vector3>& points, float startWidth, float endWidth, Color startColor,
                   Color endColor, const Vector3& cameraPosition, Mesh& out);

}  // namespace bw
