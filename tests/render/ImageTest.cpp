// The picture's pipeline: sRGB decode and encode, the tone curve and brightness, multisampling,
// opaque screenshots, and the visible stand-ins for missing content.
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/base/Log.h"
#include "engine/core/Resources.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderers.h"
#include "engine/render/StaticLamp.h"
#include "tests/render/GLFixture.h"
#include "tests/render/SceneFixture.h"

namespace bw::test {

namespace {
std::shared_ptr<Material> Flat(Color c, const char* shader = "Unlit") {
    auto m = std::make_shared<Material>(Shader::Find(shader));
    m->SetColor(c);
    return m;
}
}  // namespace

TEST_F(GLTest, ColoursRoundTripAndLinearTexturesAreNotDecoded) {
    auto quad = Mesh::CreateQuad(4, 4);
    // A colour texture's texel comes back as it was authored; a data texture is read as light.
    auto colour = std::make_shared<Texture>(4, 4, Color(0.5f, 0.5f, 0.5f, 1));
    auto data = std::make_shared<Texture>(4, 4, Color(0.5f, 0.5f, 0.5f, 1));
    data->linear = true;
    struct Case { std::shared_ptr<Texture> tex; Color tint; float expected; const char* what; };
    const Case cases[] = {
        {nullptr, Color(0.5f, 0.5f, 0.5f, 1), 0.5f, "material colour"},
        {nullptr, Color(0.2f, 0.2f, 0.2f, 1), 0.2f, "dark material colour"},
        {colour, Color::white(), 0.5f, "sRGB texture"},
        {data, Color::white(), Display(0.5f), "linear texture"},
    };
    for (const Case& c : cases) {
        auto m = Flat(c.tint);
        if (c.tex) m->SetMainTexture(c.tex);
        Frame(View({0, 0, -2}), {Item(*quad, *m, Matrix4x4::identity())});
        EXPECT_NEAR(Pixel(kW / 2, kH / 2).g, c.expected, 0.01f) << c.what;
    }
    // A clear colour is a screen colour too.
    dev().BindTarget(nullptr);
    dev().Clear(true, true, Color(0.3f, 0.3f, 0.3f, 1));
    EXPECT_NEAR(Pixel(1, 1).r, 0.3f, 0.01f);
}

TEST_F(GLTest, ToneCurveKeepsDarkAndMidTonesAndRollsHighlightsOff) {
    auto quad = Mesh::CreateQuad(4, 4);
    dev().SetToneCurve(true);
    struct Case { float colour, brightness, expected, tol; const char* what; };
    const Case cases[] = {
        {0.5f, 1, 0.5f, 0.01f, "mid grey is below the knee: unchanged"},
        {0.1f, 1, 0.1f, 0.01f, "a dark value is unchanged"},
        {0.5f, 2, Display(2 * 0.214f), 0.015f, "brightness 2 doubles the light"},
        {0.5f, 0.5f, Display(0.5f * 0.214f), 0.01f, "brightness 0.5 halves it"},
    };
    for (const Case& c : cases) {
        dev().SetBrightness(c.brightness);
        auto m = Flat(Color(c.colour, c.colour, c.colour, 1));
        Frame(View({0, 0, -2}), {Item(*quad, *m, Matrix4x4::identity())});
        EXPECT_NEAR(Pixel(kW / 2, kH / 2).r, c.expected, c.tol) << c.what;
    }
    // Past the knee the curve compresses: white is no longer clipped flat, and light far above it
    // still reads brighter than white instead of the same.
    dev().SetBrightness(1);
    auto white = Flat(Color::white());
    Frame(View({0, 0, -2}), {Item(*quad, *white, Matrix4x4::identity())});
    float w1 = Pixel(kW / 2, kH / 2).r;
    dev().SetBrightness(2);
    Frame(View({0, 0, -2}), {Item(*quad, *white, Matrix4x4::identity())});
    float w2 = Pixel(kW / 2, kH / 2).r;
    EXPECT_LT(w1, 0.99f);
    EXPECT_GT(w1, 0.9f);
    EXPECT_GT(w2, w1 + 0.01f);
    EXPECT_LE(w2, 1.0f);
    // UI is not part of the lit picture: it keeps its colour whatever the brightness.
    auto ui = Flat(Color(0.5f, 0.5f, 0.5f, 1), "UI");
    Frame(View({0, 0, -2}), {Item(*quad, *ui, Matrix4x4::identity())});
    EXPECT_NEAR(Pixel(kW / 2, kH / 2).r, 0.5f, 0.01f);
}

TEST_F(GLTest, MultisamplingSmoothsEdgesThatOneSampleLeavesHard) {
    auto quad = Mesh::CreateQuad(3, 3);
    auto white = Flat(Color::white());
    Matrix4x4 tilted = Matrix4x4::TRS({0, 0, 0}, Quaternion::Euler(0, 0, 17), Vector3::one());
    auto partial = [&](RenderDevice& d) {
        d.MakeCurrent();
        d.ResizeScreen(kW, kH);
        Frame(View({0, 0, -3}), {Item(*quad, *white, tilted)});
        std::vector<uint8_t> px;
        EXPECT_TRUE(d.ReadScreen(px));
        int n = 0;
        for (size_t i = 0; i < px.size(); i += 4)
            if (px[i] > 10 && px[i] < 245) ++n;
        return n;
    };
    // Frame() draws through dev(); point it at the device being measured.
    RenderDevice* single = s_device;
    RenderDevice four;
    std::string err;
    ASSERT_TRUE(four.Init(kW, kH, &err, 4)) << err;
    four.SetToneCurve(false);
    ASSERT_GE(four.samples(), 2) << "the driver offers no multisampling";
    int hard = partial(*single);
    s_device = &four;
    int smooth = partial(four);
    s_device = single;
    single->MakeCurrent();
    EXPECT_EQ(hard, 0) << "one sample per pixel: every pixel is in or out";
    EXPECT_GT(smooth, 20) << "edge pixels blend the quad and the background";
}

TEST_F(GLTest, ScreenshotsAreOpaqueOverTranslucentDraws) {
    auto quad = Mesh::CreateQuad(4, 4);
    auto steam = Flat(Color(1, 1, 1, 0.3f), "Unlit/Transparent");
    Frame(View({0, 0, -2}), {Item(*quad, *steam, Matrix4x4::identity())}, Color(0, 0, 0, 0));
    std::string path = ::testing::TempDir() + "bw_opaque_shot.png";
    std::string err;
    ASSERT_TRUE(dev().SaveScreenshot(path, &err)) << err;
    auto t = Texture::LoadFile(path, &err);
    ASSERT_TRUE(t) << err;
    int translucent = 0;
    for (size_t i = 3; i < t->pixels().size(); i += 4)
        if (t->pixels()[i] != 255) ++translucent;
    EXPECT_EQ(translucent, 0);
    EXPECT_GT(t->GetPixel(kW / 2, kH / 2).r, 0.3f) << "the steam is still in the picture";
    std::remove(path.c_str());
}

TEST(RenderAssets, MissingContentIsNamedForWhatItIs) {
    RegisterRenderAssetLoaders();
    LogCapture log;
    EXPECT_FALSE(Resources::Load<Material>("materials/no_such_material_here")) << "the content checker sees it missing";
    EXPECT_TRUE(log.Contains(LogLevel::Error, "no_such_material_here"));
    EXPECT_TRUE(log.Contains("magenta checker"));
    log.Clear();
    EXPECT_FALSE(Resources::Load<Texture>("textures/no_such_texture.png"));
    EXPECT_TRUE(log.Contains("no_such_texture.png' is missing"));
    EXPECT_FALSE(log.Contains("leaves the content folder"));
    log.Clear();
    EXPECT_FALSE(Resources::Load<Texture>("../outside.png"));
    EXPECT_TRUE(log.Contains("leaves the content folder"));
}

TEST_F(RenderSceneTest, FixedLampsLightTheirSurroundingsAndTheNearestEightCount) {
    MakeCamera({0, 0, -3});
    MakeBox({0, 0, 0}, Flat(Color(0.6f, 0.6f, 0.6f, 1), "Lit"), {2, 2, 0.2f});
    Frame();
    float dark = Pixel(32, 32).r;
    GameObject* go = GameObject::Create("Lamp");
    go->transform().SetPosition({0, 0, -1.5f});
    auto* lamp = go->AddComponent<StaticLamp>();
    lamp->intensity = 3;
    lamp->range = 6;
    Frame();
    float lit = Pixel(32, 32).r;
    EXPECT_GT(lit, dark + 0.2f);
    // Far lamps beyond the eighth nearest are left out; the near one still lights the wall.
    for (int i = 0; i < 10; ++i) {
        GameObject* far = GameObject::Create("Far lamp");
        far->transform().SetPosition({100.0f + float(i), 0, 0});
        far->AddComponent<StaticLamp>();
    }
    Frame();
    EXPECT_NEAR(Pixel(32, 32).r, lit, 0.01f);
    lamp->SetEnabled(false);
    Frame();
    EXPECT_NEAR(Pixel(32, 32).r, dark, 0.01f);
}

TEST_F(RenderSceneTest, AMeshWithoutItsMaterialDrawsAMagentaCheckerAndSaysSo) {
    MakeCamera({0, 0, -3});
    LogCapture log;
    MakeBox({0, 0, 0}, nullptr, {2, 2, 2})->gameObject().SetName("Lost");
    Frame();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Lost: no material; drawn as a magenta checker"));
    int magenta = 0, dark = 0;
    for (int y = 20; y < 44; ++y)
        for (int x = 20; x < 44; ++x) {
            Color c = Pixel(x, y);
            if (c.r > 0.9f && c.b > 0.9f && c.g < 0.1f) ++magenta;
            else if (c.r < 0.5f && c.g < 0.1f) ++dark;
        }
    // Unlit, so it shows without any light; both squares of the checker are in view.
    EXPECT_GT(magenta, 50);
    EXPECT_GT(dark, 50);
}

}  // namespace bw::test

namespace bw::test {

// A baked surface shows its baked light in place of the run-time lamps, and its occlusion darkens the
// ambient light; batched with an unbaked mesh of the same material, each keeps its own lighting.
TEST_F(RenderSceneTest, BakedLightReplacesTheLampsAndOcclusionDarkensTheAmbient) {
    MakeCamera({0, 0, -3});
    auto baked = std::make_shared<Mesh>(*Mesh::CreateBox());
    auto bake = [&](Vector4 l) {
        baked->SetBakedLight(std::vector<Vector4>(size_t(baked->vertexCount()), l));
    };
    bake(Vector4(0.5f, 0, 0, 2));  // red light, nothing occluded
    auto mat = Flat(Color(0.8f, 0.8f, 0.8f, 1), "Lit");
    MeshRenderer* left = MakeBox({-0.6f, 0, 0}, mat, {1, 2, 0.2f}, true);
    left->mesh = baked;
    MakeBox({0.6f, 0, 0}, mat, {1, 2, 0.2f}, true);  // unbaked, same material: one static batch
    GameObject* go = GameObject::Create("Lamp");
    go->transform().SetPosition({0, 0, -1.5f});
    auto* lamp = go->AddComponent<StaticLamp>();
    lamp->color = Color(0, 1, 0, 1);
    lamp->intensity = 3;
    lamp->range = 6;
    Frame();
    Color b = Pixel(20, 32), u = Pixel(44, 32);
    EXPECT_GT(b.r, 0.3f);
    EXPECT_LT(b.g, 0.05f);  // the lamp's green does not reach the baked surface
    EXPECT_GT(u.g, 0.3f);   // but lights the unbaked one
    EXPECT_LT(u.r, 0.05f);

    // The occlusion, on meshes of their own (a static batch keeps the data it was made from).
    lamp->SetEnabled(false);
    RenderSettings::ambientLight = Color(0.5f, 0.5f, 0.5f, 1);
    auto occluded = [&](float w) {
        auto m = std::make_shared<Mesh>(*Mesh::CreateBox());
        m->SetBakedLight(std::vector<Vector4>(size_t(m->vertexCount()), Vector4(0, 0, 0, w)));
        MeshRenderer* r = MakeBox({-0.6f, 0, -0.5f}, mat, {1, 2, 0.2f});
        r->mesh = m;
        Frame();
        Object::DestroyImmediate(&r->gameObject());
        return Pixel(20, 32).b;
    };
    float open = occluded(2);
    float corner = occluded(1.25f);  // a corner that sees a quarter of the room
    EXPECT_GT(open, 0.1f);
    EXPECT_LT(corner, open * 0.7f);  // display values: a quarter of the light reads as about 0.55
    EXPECT_GT(corner, 0.0f);
}

}  // namespace bw::test
