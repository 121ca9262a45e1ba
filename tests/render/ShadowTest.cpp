// The custom light's shadow: the depth cube read the way it was drawn on every face, the spot's faces,
// and which renderers cast.
#include <gtest/gtest.h>

#include "engine/core/PlayerPrefs.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderers.h"
#include "tests/render/GLFixture.h"
#include "tests/render/SceneFixture.h"

namespace bw::test {

namespace {

struct Direction {
    Vector3 dir;
    float pitch, yaw;  // a view along `dir`
    const char* name;
};
const Direction kDirections[] = {
    {{1, 0, 0}, 0, 90, "+x"},  {{-1, 0, 0}, 0, -90, "-x"}, {{0, 1, 0}, -90, 0, "+y"},
    {{0, -1, 0}, 90, 0, "-y"}, {{0, 0, 1}, 0, 0, "+z"},    {{0, 0, -1}, 0, 180, "-z"},
};

// Bounds wide enough for any rotation of the mesh: the tests place, they do not test culling here.
ShadowCaster Caster(const Mesh& m, const Matrix4x4& model) {
    Vector3 c = model.MultiplyPoint3x4(m.bounds().center);
    float r = model.MultiplyVector(m.bounds().extents).magnitude() + m.bounds().extents.magnitude();
    return {&m, model, Bounds{c, Vector3(r, r, r)}};
}

}  // namespace

class ShadowMapTest : public GLTest {
protected:
    void SetUp() override {
        GLTest::SetUp();
        if (IsSkipped()) return;
        Environment env;
        env.ambient = Color::black();
        dev().SetEnvironment(env);
    }
    void TearDown() override {
        if (s_device) dev().DisableShadows();
        GLTest::TearDown();
    }
};

// A small box a metre from the light along each axis, off the axis toward the view's upper right, throws
// its shadow on a wall behind it: looking at the wall from past the box, the shadow is at the upper right and
// nowhere else. A face read mirrored or turned moves it to another quarter; acne or a missing bias darkens
// the lit wall too.
TEST_F(ShadowMapTest, EachCubeFaceShadowsWhatStandsBetweenLightAndWall) {
    const Vector3 light(0.5f, 1.5f, -0.5f);
    auto box = Mesh::CreateBox();
    auto wall = Mesh::CreateQuad(6, 6);
    Material lit(Shader::Find("Lit"));
    lit.SetColor(Color::white());
    // The wall is 0.9 m from the eye (half the 60-degree view: 0.52 m); the shadow lands 0.3 m right and up.
    const int hi = kW / 2 + int(0.3f / 0.52f * kW / 2), lo = kW - 1 - hi;
    for (const Direction& d : kDirections) {
        PointLight(light, 10, 8);
        Quaternion facing = Quaternion::Euler(d.pitch, d.yaw, 0);
        Vector3 aside = (facing * Vector3::right() + facing * Vector3::up()) * 0.12f;
        Matrix4x4 boxModel = Matrix4x4::TRS(light + d.dir * 1.0f + aside, Quaternion::identity(), Vector3::one() * 0.12f);
        Matrix4x4 wallModel = Matrix4x4::TRS(light + d.dir * 2.5f, facing, Vector3::one());
        std::vector<ShadowCaster> casters = {Caster(*box, boxModel), Caster(*wall, wallModel)};
        ShadowLight sl;
        sl.position = light;
        sl.range = 10;
        EXPECT_EQ(dev().RenderShadowMap(sl, casters), 6) << d.name << ": a point light draws every face";
        CameraView view = View(light + d.dir * 1.6f, d.pitch, d.yaw);
        Frame(view, {Item(*wall, lit, wallModel)});
        EXPECT_LT(Luma(Pixel(hi, hi)), 0.1f) << d.name << ": the wall behind the box is in its shadow";
        struct Spot { int x, y; const char* where; };
        const Spot litSpots[] = {{lo, hi, "upper left"}, {hi, lo, "lower right"}, {lo, lo, "lower left"},
                                 {kW / 2, kH / 2, "middle"}, {2, kH - 3, "corner"}};
        for (const Spot& p : litSpots) EXPECT_GT(Luma(Pixel(p.x, p.y)), 0.5f) << d.name << ": lit at the " << p.where;
        dev().DisableShadows();
        Frame(view, {Item(*wall, lit, wallModel)});
        EXPECT_GT(Luma(Pixel(hi, hi)), 0.5f) << d.name << ": without the shadow the wall is lit there";
    }
}

// A floor lit at a grazing angle by a light just above it, far along: with the shadow on, every pixel is
// as bright as without it (give or take the filtering), not striped by the floor shadowing itself.
TEST_F(ShadowMapTest, AFloorLitAtAGrazingAngleDoesNotShadowItself) {
    const Vector3 light(0, 0.2f, 0);
    auto floor = Mesh::CreateQuad(40, 40);
    Matrix4x4 floorModel = Matrix4x4::TRS({0, 0, 0}, Quaternion::Euler(90, 0, 0), Vector3::one());
    Material lit(Shader::Find("Lit"));
    lit.SetColor(Color::white());
    PointLight(light, 12, 40);
    CameraView view = View({0, 1.2f, 1.0f}, 40, 0, 40);  // the floor 1.5 to 5 m away from the light
    std::vector<float> bare;
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            ShadowLight sl;
            sl.position = light;
            sl.range = 12;
            ASSERT_EQ(dev().RenderShadowMap(sl, {Caster(*floor, floorModel)}), 6);
        }
        Frame(view, {Item(*floor, lit, floorModel)});
        int worse = 0;
        for (int y = 4; y < kH - 4; y += 3)
            for (int x = 4; x < kW - 4; x += 3) {
                float l = Luma(Pixel(x, y));
                if (pass == 0) bare.push_back(l);
                else if (l < bare[size_t((y - 4) / 3 * ((kW - 8 + 2) / 3) + (x - 4) / 3)] * 0.85f - 0.01f) ++worse;
            }
        if (pass == 1) {
            EXPECT_EQ(worse, 0) << "pixels of the lit floor darkened by its own shadow";
        }
    }
    EXPECT_GT(bare[bare.size() / 2], 0.2f) << "the floor is lit in the first place";
}

// A spot light draws only the faces its cone reaches; its shadow falls as the point light's does.
TEST_F(ShadowMapTest, SpotLightDrawsTheFacesItsConeReaches) {
    auto box = Mesh::CreateBox();
    Matrix4x4 boxModel = Matrix4x4::TRS({0, 0, 1}, Quaternion::identity(), Vector3::one() * 0.2f);
    std::vector<ShadowCaster> casters = {Caster(*box, boxModel)};
    struct Case { Vector3 forward; float cosOuter; int faces; const char* what; };
    const Case cases[] = {
        {{0, 0, 1}, std::cos(30 * 3.14159265f / 180), 1, "a 60-degree spot along an axis: one face"},
        {{0, -1, 0}, std::cos(30 * 3.14159265f / 180), 1, "pointing down: the floor's face"},
        {Vector3(1, 0, 1).normalized(), std::cos(20 * 3.14159265f / 180), 2, "between two axes: both"},
        {{0, -1, 0}, std::cos(50 * 3.14159265f / 180), 5, "a 100-degree spot down: the sides too"},
        {{0, 0, 1}, std::cos(80 * 3.14159265f / 180), 5, "a 160-degree spot: all but the face behind"},
        {{0, 0, 1}, -2, 6, "a point light"},
    };
    for (const Case& c : cases) {
        ShadowLight sl;
        sl.range = 8;
        sl.forward = c.forward;
        sl.cosOuter = c.cosOuter;
        dev().ResetStats();
        EXPECT_EQ(dev().RenderShadowMap(sl, casters), c.faces) << c.what;
        EXPECT_EQ(dev().stats().shadowFaces, c.faces) << c.what;
    }
    ShadowLight out;  // a light too small to reach anything casts nothing
    out.range = 0.05f;
    EXPECT_EQ(dev().RenderShadowMap(out, casters), 0);
    EXPECT_FALSE(dev().shadowsOn());
}

// Which renderers cast, through the render system: the light read from the custom light's globals.
class ShadowSceneTest : public RenderSceneTest {
protected:
    void SetUp() override {
        RenderSceneTest::SetUp();
        if (IsSkipped()) return;
        PlayerPrefs::OpenInMemory();
        MakeCamera({0, 0.6f, -0.2f}, {90, 0, 0});  // looking straight down at the floor under the box
        floor = MakeBox({0, -0.05f, 0}, Flat(Color::white(), "Lit"), {8, 0.1f, 8});
        blocker = MakeBox({0, 1, 0}, Flat(Color::white(), "Lit"), {0.4f, 0.4f, 0.4f});
        Light(Vector4(0, 2, 0, 1.0f / 36), 8);
    }
    void TearDown() override {
        PlayerPrefs::DeleteKey("Shadows");
        PlayerPrefs::Close();
        RenderSceneTest::TearDown();
    }
    static void Light(Vector4 posRadius, float intensity, Vector4 cone = Vector4(1, 2, 0, 0)) {
        Shader::SetGlobalVector("_LightPositionRadius", posRadius);
        Shader::SetGlobalVector("_LightColorIntensity", Vector4(1, 1, 1, intensity));
        Shader::SetGlobalVector("_LightAngleScaleOffset", cone);
        Shader::SetGlobalVector("_LightForward", Vector4(0, -1, 0, 0));
    }
    float Middle() { return Luma(Pixel(kW / 2, kH / 2)); }
    static float Luma(Color c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

public:
    MeshRenderer* floor = nullptr;
    MeshRenderer* blocker = nullptr;
};

TEST_F(ShadowSceneTest, TheLightsShadowFallsUnlessTheCasterOrTheLightSaysNo) {
    Frame(1);
    EXPECT_LT(Middle(), 0.1f) << "the floor under the box is dark";
    EXPECT_GT(Luma(Pixel(2, 2)), 0.3f) << "the floor round it is lit";
    EXPECT_GT(rs->lastFrameStats().shadowDrawCalls, 0);
    EXPECT_EQ(rs->lastFrameStats().shadowFaces, 6);

    struct Case { const char* what; void (*change)(ShadowSceneTest&); void (*undo)(ShadowSceneTest&); };
    const Case cases[] = {
        {"a renderer that opts out", [](ShadowSceneTest& t) { t.blocker->castShadows = false; },
         [](ShadowSceneTest& t) { t.blocker->castShadows = true; }},
        {"a transparent material", [](ShadowSceneTest& t) { t.blocker->SetSharedMaterial(Flat(Color(1, 1, 1, 0.5f), "Lit/Transparent")); },
         [](ShadowSceneTest& t) { t.blocker->SetSharedMaterial(Flat(Color::white(), "Lit")); }},
        {"the preference off", [](ShadowSceneTest&) { PlayerPrefs::SetInt("Shadows", 0); },
         [](ShadowSceneTest&) { PlayerPrefs::DeleteKey("Shadows"); }},
        {"a layer no camera shows", [](ShadowSceneTest& t) { t.blocker->gameObject().SetLayer(5); Camera::main()->cullingMask = LayerMask(1); },
         [](ShadowSceneTest& t) { t.blocker->gameObject().SetLayer(0); Camera::main()->cullingMask = LayerMask(-1); }},
    };
    for (const Case& c : cases) {
        c.change(*this);
        Frame(2);
        EXPECT_GT(Middle(), 0.3f) << c.what << ": the floor under the box is lit";
        c.undo(*this);
        Frame(2);
        EXPECT_LT(Middle(), 0.1f) << c.what << ": undone, the shadow is back";
    }
    // A light switched off (the reset values) draws no shadow pass at all.
    Light(Vector4(0, 0, 0, 0), 0);
    Frame(2);
    EXPECT_EQ(rs->lastFrameStats().shadowFaces, 0);
    EXPECT_FALSE(rs->device()->shadowsOn());
}

// The cube is drawn again only when something it shows changed: a still frame reuses it, a caster that
// moves, or the light, draws it anew and the shadow follows.
TEST_F(ShadowSceneTest, AStillFrameReusesTheCubeAndAMoveRedrawsIt) {
    Frame(1);
    ASSERT_EQ(rs->lastFrameStats().shadowFaces, 6);
    Frame(1);
    EXPECT_EQ(rs->lastFrameStats().shadowFaces, 0) << "nothing moved: the cube is reused";
    EXPECT_LT(Middle(), 0.1f) << "and still shadows the floor";
    struct Case { const char* what; void (*move)(ShadowSceneTest&); };
    const Case cases[] = {
        {"the box moves aside", [](ShadowSceneTest& t) { t.blocker->transform().SetPosition({1.5f, 1, 0}); }},
        {"the light moves", [](ShadowSceneTest&) { Light(Vector4(-1.2f, 2, 0, 1.0f / 36), 8); }},
    };
    for (const Case& c : cases) {
        blocker->transform().SetPosition({0, 1, 0});
        Light(Vector4(0, 2, 0, 1.0f / 36), 8);
        Frame(1);
        ASSERT_LT(Middle(), 0.1f) << c.what;
        c.move(*this);
        Frame(1);
        EXPECT_EQ(rs->lastFrameStats().shadowFaces, 6) << c.what << ": drawn again";
        EXPECT_GT(Middle(), 0.3f) << c.what << ": the floor under the old place is lit";
    }
}

// A spot light pointing down at the floor: its cone reaches one face, which holds the box's shadow; a
// static batch (the floor and the box merged) casts as the box alone did.
TEST_F(ShadowSceneTest, SpotLightAndStaticBatchesCast) {
    const float cosOuter = std::cos(35 * 3.14159265f / 180), cosInner = std::cos(30 * 3.14159265f / 180);
    Light(Vector4(0, 2, 0, 1.0f / 36), 8, Vector4(1 / (cosInner - cosOuter), -cosOuter / (cosInner - cosOuter), 0, 0));
    Frame(1);
    EXPECT_EQ(rs->lastFrameStats().shadowFaces, 1);
    EXPECT_LT(Middle(), 0.1f);
    floor->gameObject().SetStatic(true);
    blocker->gameObject().SetStatic(true);
    blocker->SetSharedMaterial(floor->sharedMaterialPtr());
    RenderSystem::MarkStaticDirty();
    Frame(2);
    ASSERT_EQ(rs->staticBatchCount(), 1);
    EXPECT_LT(Middle(), 0.1f) << "the batched box still casts";
    EXPECT_GT(Luma(Pixel(kW / 2, 2)), 0.2f) << "the batched floor does not shadow itself";
}

}  // namespace bw::test
