// Particle simulation and the line strip builder.
#include "engine/render/Particles.h"

#include <algorithm>
#include <cmath>

namespace bw {

namespace {
// Factor from degrees to radians; the default cone angle of 25 degrees becomes about 0.436 when
// Spawn applies it.
constexpr float kDeg = 3.14159265f / 180.0f;
// A typo of a few zeros in maxParticles must not reserve gigabytes.
constexpr int kMaxParticles = 100000;
// Brings an authored count into 0..100000: -5 gives 0 and 2000000 gives 100000. Play, Spawn, Step
// and BuildMesh all read maxParticles through it, so they agree on one limit even when the setting
// changes between calls.
int Cap(int requested) { return std::clamp(requested, 0, kMaxParticles); }
}

// The state must not become zero, since shifts and xors of zero stay zero; SetSeed turns a zero
// seed into 1 for that reason.
float ParticleSim::Random01() {
    // xorshift32: cheap, deterministic per system, no global state.
    _rng ^= _rng << 13;
    _rng ^= _rng >> 17;
    _rng ^= _rng << 5;
    // 24 bits fit a float's mantissa exactly, so the result runs from 0 to 16777215 / 16777216 and
    // does not reach 1.
    return float(_rng & 0xFFFFFF) / float(0x1000000);
}

// Starting from stopped resets the clock and the emission remainder. A call while paused only
// lifts the pause, so the effect goes on from where it was; particles still alive are kept in both
// cases.
void ParticleSim::Play() {
    if (!_playing) {
        _time = 0;
        _emitAccumulator = 0;
    }
    _playing = true;
    _paused = false;
    if (_particles.capacity() < size_t(Cap(settings.maxParticles))) _particles.reserve(size_t(Cap(settings.maxParticles)));
}

// The pause is lifted too, because a paused Step returns at once and the particles left over would
// never age out.
void ParticleSim::Stop(bool clear) {
    _playing = false;
    _paused = false;
    if (clear) Clear();
}

void ParticleSim::Clear() { _particles.clear(); }

void ParticleSim::Spawn(const Matrix4x4& m) {
    // A full system drops the new particle silently; older ones are not replaced.
    if (int(_particles.size()) >= Cap(settings.maxParticles)) return;
    Vector3 dir, pos;
    float r = settings.shapeRadius;
    switch (settings.shape) {
        case ParticleShape::Point: dir = Vector3::forward(); break;
        case ParticleShape::Sphere:
        case ParticleShape::Hemisphere: {
            // Uniform direction on the sphere; the hemisphere keeps +z.
            float z = Random01() * 2 - 1, a = Random01() * 2 * 3.14159265f;
            // Radius of the circle that the unit sphere has at height z. The max guards the root
            // against a product that rounds to slightly above 1.
            float s = std::sqrt(std::max(0.0f, 1 - z * z));
            dir = Vector3(s * std::cos(a), s * std::sin(a), z);
            if (settings.shape == ParticleShape::Hemisphere) dir.z = std::fabs(dir.z);
            // Volume grows with the cube of the distance, so the cube root spreads positions
            // evenly through the ball: a random 0.125 lands at half the radius. Without it they
            // would crowd the centre.
            float dist = settings.shellOnly ? r : r * std::cbrt(Random01());
            pos = dir * dist;
            break;
        }
        case ParticleShape::Cone: {
            // From a disc of the radius, directions spread up to the cone angle around +z.
            float a = Random01() * 2 * 3.14159265f, rr = r * std::sqrt(Random01());
            // The square root does for the disc's area what the cube root does for the ball, so
            // the centre gets no surplus of particles.
            pos = Vector3(std::cos(a) * rr, std::sin(a) * rr, 0);
            // The tilt grows with the distance from the axis: at half the radius a 25 degree cone
            // tilts by 12.5 degrees. A zero radius has no such distance, so the share is drawn at
            // random.
            float spread = r > 0 ? rr / r : Random01();
            float tilt = settings.shapeAngle * kDeg * spread;
            dir = Vector3(std::cos(a) * std::sin(tilt), std::sin(a) * std::sin(tilt), std::cos(tilt));
            break;
        }
    }
    Particle p;
    // BuildMesh divides the age by the lifetime, so a zero or negative one is raised to a
    // millisecond.
    p.lifetime = std::max(0.001f, Range(settings.startLifetime));
    p.age = 0;
    p.size = Range(settings.startSize);
    p.color = settings.startColor;
    float speed = Range(settings.startSpeed);
    if (settings.space == SimulationSpace::World) {
        p.position = m.MultiplyPoint3x4(pos);
        // Normalizing after the transform keeps the emitter's scale out of the speed, while the
        // start position above does take the scale.
        p.velocity = m.MultiplyVector(dir).normalized() * speed;
    } else {
        p.position = pos;
        p.velocity = dir * speed;
    }
    // Kept apart from the velocity, so gravity and bounces leave this part unchanged for the
    // particle's whole life.
    p.extraVelocity = Vector3::zero();
    if (settings.velocityOverLifetime) {
        const Vector3& a = settings.velocityMin;
        const Vector3& b = settings.velocityMax;
        p.extraVelocity = Vector3(a.x + (b.x - a.x) * Random01(), a.y + (b.y - a.y) * Random01(),
                                  a.z + (b.z - a.z) * Random01());
    }
    _particles.push_back(p);
}

void ParticleSim::Emit(int count, const Matrix4x4& m) {
    for (int i = 0; i < count; ++i) Spawn(m);
}

// Existing particles move first and new ones are emitted last, so a fresh particle is first drawn
// at its spawn point with age 0. Stopping ends only the emission half; pausing, or a dt of zero or
// less, skips both.
void ParticleSim::Step(float dt, const Matrix4x4& m, const Collisions* col) {
    if (_paused || dt <= 0) return;
    // Age and move; dead particles are swapped out (order does not matter for billboards).
    Vector3 g = Vector3(0, -9.81f, 0) * settings.gravityModifier;
    bool collide = settings.collision && col && col->raycast;
    bool local = settings.space == SimulationSpace::Local;
    int hits = 0;
    for (size_t i = 0; i < _particles.size();) {
        Particle& p = _particles[i];
        p.age += dt;
        if (p.age >= p.lifetime) {
            // The last particle takes this slot and i stays put, so the moved one is still aged in
            // this step.
            p = _particles.back();
            _particles.pop_back();
            continue;
        }
        p.velocity += g * dt;
        Vector3 from = p.position;
        p.position += (p.velocity + p.extraVelocity) * dt;
        // Once the limit is reached the remaining particles move without a world test for this
        // step.
        if (collide && hits < col->maxHitsPerStep) {
            ParticleHit hit;
            Vector3 a = local ? m.MultiplyPoint3x4(from) : from, b = local ? m.MultiplyPoint3x4(p.position) : p.position;
            if (col->raycast(a, b, settings.collisionMask, hit)) {
                ++hits;
                // The callback must not add or remove particles, because p refers into the vector
                // and is used again below.
                if (col->onHit) col->onHit(hit, col->user);
                if (settings.killOnCollision) {
                    p = _particles.back();
                    _particles.pop_back();
                    continue;
                }
                // Reflect and damp the normal part; the particle rests on the surface point.
                Vector3 n = local ? m.inverse().MultiplyVector(hit.normal).normalized() : hit.normal;
                float vn = Vector3::Dot(p.velocity, n);
                // Acts only on motion into the surface. With vn = -4 and bounce 0.5 the velocity
                // gains 6 along the normal, which leaves +2, half the incoming speed; the part
                // along the surface is unchanged.
                if (vn < 0) p.velocity -= n * (vn * (1 + settings.bounce));
                p.position = local ? m.inverse().MultiplyPoint3x4(hit.point) : hit.point;
                // Lifts the particle a little off the surface, so the next segment does not begin
                // exactly on it.
                p.position += n * 1e-3f;
            }
        }
        ++i;
    }
    if (!_playing) return;
    _time += dt;
    if (settings.emissionEnabled && settings.rateOverTime > 0) {
        _emitAccumulator += settings.rateOverTime * dt;
        // A long hitch (or an absurd rate) must not spawn without bound; the float stays in int range.
        float whole = std::floor(std::min(_emitAccumulator, float(kMaxParticles)));
        // The fraction carries over: at 10 per second and steps of 0.016 s, the seventh step
        // reaches 1.12, emits one and keeps 0.12. The limit of 1 throws away the backlog of a very
        // long step.
        _emitAccumulator = std::min(_emitAccumulator - whole, 1.0f);
        Emit(std::min(static_cast<int>(whole), Cap(settings.maxParticles)), m);
    }
    // Tested after emission, so the step that reaches the duration still emits its share.
    if (!settings.looping && _time >= settings.duration) _playing = false;
}

void ParticleSim::BuildMesh(const Vector3& right, const Vector3& up, const Matrix4x4& m, Mesh& out) const {
    // The arrays are taken out of the mesh, refilled and handed back through the setters below, so
    // their storage can serve again next frame.
    std::vector<Vector3> v = std::move(const_cast<std::vector<Vector3>&>(out.vertices()));
    std::vector<Vector3> n = std::move(const_cast<std::vector<Vector3>&>(out.normals()));
    std::vector<Vector2> uv = std::move(const_cast<std::vector<Vector2>&>(out.uv()));
    std::vector<Color> c = std::move(const_cast<std::vector<Color>&>(out.colors()));
    std::vector<uint32_t> idx = std::move(const_cast<std::vector<uint32_t>&>(out.triangles()));
    v.clear(); n.clear(); uv.clear(); c.clear(); idx.clear();
    // Room for the most particles there can be, so a busy frame never reallocates.
    size_t quads = size_t(std::max(Cap(settings.maxParticles), int(_particles.size())));
    if (v.capacity() < quads * 4) {
        v.reserve(quads * 4);
        n.reserve(quads * 4);
        uv.reserve(quads * 4);
        c.reserve(quads * 4);
        idx.reserve(quads * 6);
    }
    Vector3 facing = Vector3::Cross(up, right).normalized() * -1.0f;
    bool local = settings.space == SimulationSpace::Local;
    for (const Particle& p : _particles) {
        float t = p.age / p.lifetime;
        // Half the edge length, since the corners lie this far to either side of the centre. Size
        // 2 with endSize 0 at half its life gives 2 * 0.5 * 0.5 = 0.5.
        float size = p.size * (1 + (settings.endSize - 1) * t) * 0.5f;
        Color col = p.color;
        col.a *= 1 + (settings.endAlpha - 1) * t;
        Vector3 centre = local ? m.MultiplyPoint3x4(p.position) : p.position;
        Vector3 r = right * size, u = up * size;
        uint32_t b = static_cast<uint32_t>(v.size());
        v.insert(v.end(), {centre - r - u, centre + r - u, centre - r + u, centre + r + u});
        uv.insert(uv.end(), {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
        for (int k = 0; k < 4; ++k) {
            n.push_back(facing);
            c.push_back(col);
        }
        // Clockwise as the camera sees it, which RenderDevice sets as the front face.
        idx.insert(idx.end(), {b, b + 2, b + 1, b + 1, b + 2, b + 3});
    }
    out.SetVertices(std::move(v));
    out.SetNormals(std::move(n));
    out.SetUV(std::move(uv));
    out.SetColors(std::move(c));
    out.SetTriangles(std::move(idx));
}

// Fewer than two points leave the mesh empty. Otherwise each point gives two vertices and each gap
// between points gives two triangles.
void BuildLineMesh(const std::vector<Vector3>& pts, float w0, float w1, Color c0, Color c1, const Vector3& cam,
                   Mesh& out) {
    std::vector<Vector3> v = std::move(const_cast<std::vector<Vector3>&>(out.vertices()));
    std::vector<Vector3> n = std::move(const_cast<std::vector<Vector3>&>(out.normals()));
    std::vector<Vector2> uv = std::move(const_cast<std::vector<Vector2>&>(out.uv()));
    std::vector<Color> c = std::move(const_cast<std::vector<Color>&>(out.colors()));
    std::vector<uint32_t> idx = std::move(const_cast<std::vector<uint32_t>&>(out.triangles()));
    v.clear(); n.clear(); uv.clear(); c.clear(); idx.clear();
    size_t count = pts.size();
    if (count >= 2) {
        for (size_t i = 0; i < count; ++i) {
            float t = float(i) / float(count - 1);
            // The last point has no successor and reuses the direction of the segment before it.
            Vector3 dir = (i + 1 < count ? pts[i + 1] - pts[i] : pts[i] - pts[i - 1]).normalized();
            Vector3 toCam = (cam - pts[i]).normalized();
            Vector3 side = Vector3::Cross(dir, toCam).normalized();
            // A segment pointing straight at the camera, or two equal points, gives no sideways
            // direction; a fixed axis stands in so the strip keeps a width.
            if (side.sqrMagnitude() < 1e-8f) side = Vector3::right();
            float w = (w0 + (w1 - w0) * t) * 0.5f;
            Color col = Color::LerpUnclamped(c0, c1, t);
            v.push_back(pts[i] - side * w);
            v.push_back(pts[i] + side * w);
            uv.insert(uv.end(), {{t, 0}, {t, 1}});
            n.push_back(toCam);
            n.push_back(toCam);
            c.push_back(col);
            c.push_back(col);
            if (i + 1 < count) {
                uint32_t b = static_cast<uint32_t>(i * 2);
                idx.insert(idx.end(), {b, b + 1, b + 2, b + 1, b + 3, b + 2});
            }
        }
    }
    out.SetVertices(std::move(v));
    out.SetNormals(std::move(n));
    out.SetUV(std::move(uv));
    out.SetColors(std::move(c));
    out.SetTriangles(std::move(idx));
}

}  // namespace bw
