// Particle emission and lifetimes, shapes, stop and clear; text layout; line strips (no GL).
#include <gtest/gtest.h>

#include "engine/render/Font.h"
#include "engine/render/Particles.h"

namespace bw::test {

namespace {
// Checks particle simulation, text layout and line meshes through the counts, positions and bounds
// they produce. A particle test fills in a ParticleSim's settings and calls Play. It then either
// lets Step spawn over time, with Simulate cutting a span into equal steps, or sets the rate to
// zero and spawns an exact number with Emit. The text and line tests build into one Mesh several
// times, so each build has to replace what the last one left there.
void Simulate(ParticleSim& s, float seconds, float dt = 0.02f) {
    // The 1e-4 slack keeps rounding in the summed t from adding a step: 0.5 s at 0.02 takes 25
    // steps, the last starting near 0.48.
    for (float t = 0; t < seconds - 1e-4f; t += dt) s.Step(dt, Matrix4x4::identity());
}
}  // namespace

TEST(Particles, RateAndLifetimeSettleTheCount) {
    ParticleSim s;
    s.settings.rateOverTime = 50;
    s.settings.startLifetime = 1;
    s.Play();
    Simulate(s, 0.5f);
    // 50 per second for 0.5 s gives 25, and none has reached its 1 s lifetime yet.
    EXPECT_NEAR(s.particleCount(), 25, 1);
    Simulate(s, 2.0f);  // steady state: rate x lifetime
    EXPECT_NEAR(s.particleCount(), 50, 2);
    s.Stop();
    EXPECT_FALSE(s.isEmitting());
    Simulate(s, 0.5f);
    EXPECT_GT(s.particleCount(), 0) << "stopping lets live particles finish";
    // Now 1.1 s past Stop, longer than the 1 s lifetime, so even a particle born just before Stop
    // is gone.
    Simulate(s, 0.6f);
    EXPECT_EQ(s.particleCount(), 0);
    s.Play();
    Simulate(s, 0.2f);
    // Passing true drops the live particles at once; no step runs before the count is read.
    s.Stop(true);
    EXPECT_EQ(s.particleCount(), 0);
}

TEST(Particles, MaxParticlesCapsAHitch) {
    ParticleSim s;
    s.settings.rateOverTime = 1000;
    s.settings.maxParticles = 30;
    s.Play();
    // One 5 s step at 1000 per second asks for 5000 particles, far over the cap of 30.
    s.Step(5.0f, Matrix4x4::identity());
    EXPECT_EQ(s.particleCount(), 30);
    // Absurd authored values stay bounded instead of reserving or spawning without end.
    ParticleSim huge;
    huge.settings.maxParticles = 2000000000;
    huge.settings.rateOverTime = 1e30f;
    huge.Play();
    huge.Step(1.0f, Matrix4x4::identity());
    // The simulation needs a ceiling of its own here, since the authored cap of two billion would
    // not hold the count down.
    EXPECT_LE(huge.particleCount(), 100000);
    ParticleSim none;
    // A negative cap has to act as zero rather than wrap to a huge unsigned size.
    none.settings.maxParticles = -4;
    none.Play();
    none.Step(1.0f, Matrix4x4::identity());
    EXPECT_EQ(none.particleCount(), 0);
}

TEST(Particles, GravityPullsDownAndShapesStayInside) {
    struct Case { ParticleShape shape; bool shell; };
    for (Case c : {Case{ParticleShape::Sphere, false}, Case{ParticleShape::Hemisphere, true},
                   Case{ParticleShape::Cone, false}}) {
        ParticleSim s;
        s.settings.shape = c.shape;
        s.settings.shellOnly = c.shell;
        s.settings.shapeRadius = 2;
        // With no speed and no Step after Emit, each particle is still where it spawned, so its
        // position tests the shape alone.
        s.settings.startSpeed = 0;
        s.settings.rateOverTime = 0;
        s.Play();
        s.Emit(200, Matrix4x4::identity());
        for (const auto& p : s.particles()) {
            EXPECT_LE(p.position.magnitude(), 2.0f + 1e-3f);
            if (c.shell) {
                EXPECT_NEAR(p.position.magnitude(), 2.0f, 1e-3f);
            }
            if (c.shape == ParticleShape::Hemisphere) {
                EXPECT_GE(p.position.z, -1e-4f);
            }
            // The cone spawns on a flat disc at z = 0.
            if (c.shape == ParticleShape::Cone) {
                EXPECT_NEAR(p.position.z, 0, 1e-5f);
            }
        }
    }
    ParticleSim g;
    g.settings.startSpeed = 0;
    g.settings.gravityModifier = 1;
    g.settings.rateOverTime = 0;
    g.settings.shape = ParticleShape::Point;
    g.Play();
    g.Emit(1, Matrix4x4::Translate({0, 10, 0}));
    // A first-order integrator is off by about g * t * dt / 2: 0.005 m at 1 ms steps, but 0.098 m
    // at the default 0.02, which would exceed the 0.05 tolerance.
    Simulate(g, 1.0f, 0.001f);
    EXPECT_NEAR(g.particles()[0].position.y, 10 - 0.5f * 9.81f, 0.05f);
}

TEST(Particles, ConeEmitsAlongTheEmitterForward) {
    ParticleSim s;
    s.settings.shapeAngle = 10;
    s.settings.startSpeed = 1;
    s.settings.rateOverTime = 0;
    s.Play();
    Matrix4x4 facingRight = Matrix4x4::Rotate(Quaternion::Euler(0, 90, 0));
    s.Emit(50, facingRight);
    // A direction 10 degrees off the axis keeps cos 10 = 0.985 of its speed along x, so 0.95
    // leaves some slack.
    for (const auto& p : s.particles()) EXPECT_GT(p.velocity.x, 0.95f);
}

TEST(Particles, BillboardMeshHasAQuadPerParticle) {
    ParticleSim s;
    s.settings.rateOverTime = 0;
    s.Play();
    s.Emit(7, Matrix4x4::identity());
    Mesh m;
    s.BuildMesh(Vector3::right(), Vector3::up(), Matrix4x4::identity(), m);
    EXPECT_EQ(m.vertexCount(), 28);
    EXPECT_EQ(m.triangleCount(), 14);
}

TEST(Text, LayoutMakesQuadsAnchoredAndWrapped) {
    auto font = Font::Default();
    if (!font) GTEST_SKIP() << "DejaVu Sans is not installed (fonts-dejavu-core)";
    Mesh m;
    Font::Layout l;
    Vector2 size = font->BuildMesh("EXIT?", l, m);
    EXPECT_EQ(m.triangleCount(), 10);  // five visible glyphs
    EXPECT_GT(size.x, 0);
    // Middle-centre anchor: the block is centred on the origin.
    EXPECT_NEAR(m.bounds().center.x, 0, size.x * 0.1f);
    Font::Layout left = l;
    left.anchor = TextAnchor::UpperLeft;
    font->BuildMesh("EXIT?", left, m);
    EXPECT_GE(m.bounds().min().x, -1e-3f);
    EXPECT_LE(m.bounds().max().y, 1e-3f);
    // Spaces draw nothing; a newline makes a second line.
    Vector2 two = font->BuildMesh("A B\nC", l, m);
    // A, B and C are three glyphs of two triangles each.
    EXPECT_EQ(m.triangleCount(), 6);
    EXPECT_NEAR(two.y, size.y * 2, 1e-3f);
    Font::Layout wrap = l;
    // The limit is narrower than one word, so "EXIT?" must stay whole and the line break only at
    // the space; breaking inside the word would give more than two lines.
    wrap.maxWidth = size.x * 0.6f;
    Vector2 wrapped = font->BuildMesh("EXIT? EXIT?", wrap, m);
    EXPECT_NEAR(wrapped.y, size.y * 2, 1e-3f);
    // Malformed UTF-8 does not stop the layout.
    font->BuildMesh(std::string("a\xC3"), l, m);
    // The lone lead byte has lost its continuation byte. The "a" before it must still give its two
    // triangles, whether or not the bad byte draws something.
    EXPECT_GE(m.triangleCount(), 2);
    EXPECT_EQ(Font::Load("/no/font.ttf", 32, nullptr), nullptr);
}

TEST(Lines, StripFacesTheCameraWithTheGivenWidth) {
    Mesh m;
    BuildLineMesh({{0, 0, 0}, {0, 0, 5}}, 0.2f, 0.2f, Color::red(), Color::red(), {0, 3, 2}, m);
    ASSERT_EQ(m.vertexCount(), 4);
    EXPECT_EQ(m.triangleCount(), 2);
    // Vertices 0 and 1 are the two edges of the strip at the same end, so their distance is its
    // width.
    EXPECT_NEAR((m.vertices()[0] - m.vertices()[1]).magnitude(), 0.2f, 1e-4f);
    // One point makes no segment, and the four vertices of the previous build must be gone too.
    BuildLineMesh({{0, 0, 0}}, 0.2f, 0.2f, Color::red(), Color::red(), {0, 3, 2}, m);
    EXPECT_EQ(m.vertexCount(), 0);
}

}  // namespace bw::test
