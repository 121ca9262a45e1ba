// Pixel checks on small headless renders: light, fog, cut-off, global versus material values.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <tuple>

#include "GLFixture.h"
#include "engine/render/Material.h"

namespace bw {
// The signature and namespace here must match the definition exactly, since a mismatch shows up
// only when the test program links.
std::shared_ptr<Material> ParseMaterial(const std::string& text, const std::string& where);
}

namespace bw::test {

namespace {
// The caller must keep the returned pointer in a local until its Frame call is over: Item stores a
// bare address of the material and does not share ownership.
std::shared_ptr<Material> Unlit(Color c, const char* shader = "Unlit") {
    auto m = std::make_shared<Material>(Shader::Find(shader));
    m->SetColor(c);
    return m;
}
}  // namespace

TEST_F(GLTest, LitBoxFrameIsNotBlank) {
    auto box = Mesh::CreateBox();
    Material lit(Shader::Find("Lit"));
    lit.SetMainTexture(Texture::CreateProcedural("brick", 64, 1, Color(0.7f, 0.35f, 0.2f), Color::gray()));
    // SetUp clears the shader globals before each test, so a lit test has to publish its own
    // light, and before Frame, because the globals are used when the items are drawn.
    PointLight({1.5f, 1.5f, -2});
    Frame(View({0, 0, -3}), {Item(*box, lit, Matrix4x4::Rotate(Quaternion::Euler(0, 30, 0)))});
    int lit_pixels = 0;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            if (Luma(Pixel(x, y)) > 0.05f) ++lit_pixels;
    // kW * kH / 10 is integer arithmetic: 64 * 64 / 10 gives 409, so at least 410 pixels must pass
    // the 0.05 luma threshold against the black clear colour.
    EXPECT_GT(lit_pixels, kW * kH / 10) << "the box should cover and light a good part of the frame";
    // SetUp resets the stats, so the count covers the single Frame above; another draw added to
    // this test would have to be allowed for here.
    EXPECT_EQ(dev().stats().drawCalls, 1);
    // Six faces of two triangles each.
    EXPECT_EQ(dev().stats().triangles, 12);
}

// With a device, a material file's procedural pixels are made as it loads (on the loading worker, not in the
// frame that first draws them); a texture whose pixels were left for later draws exactly as one made at once.
TEST_F(GLTest, ProceduralTexturesLoadMadeAndADeferredOneDrawsAsAnEagerOne) {
    auto loaded = ParseMaterial(R"({"mainTexture": {"procedural": "wood", "size": 64, "maps": true}})",
                                "materials/Made.material.json");
    // This has to be an ASSERT: the lines below dereference both textures.
    ASSERT_TRUE(loaded && loaded->mainTexture() && loaded->GetTexture("_BumpMap"));
    EXPECT_FALSE(loaded->mainTexture()->pixelsDeferred());
    EXPECT_FALSE(loaded->GetTexture("_BumpMap")->pixelsDeferred());

    auto box = Mesh::CreateBox();
    const Color a(0.7f, 0.35f, 0.2f), b = Color::gray();
    // Draws the box with the given pair of maps and returns a grid of screen colours. Every third
    // pixel in x and y gives 22 * 22 = 484 samples; the step matters for speed because each Pixel
    // call reads the whole screen back.
    auto picture = [&](std::shared_ptr<Texture> main, std::shared_ptr<Texture> normal) {
        Material m(Shader::Find("Unlit"));
        m.SetMainTexture(main);
        m.SetTexture("_BumpMap", normal);
        Frame(View({0, 0, -2}), {Item(*box, m, Matrix4x4::Rotate(Quaternion::Euler(20, 30, 0)))});
        std::vector<Color> px;
        for (int y = 0; y < kH; y += 3)
            for (int x = 0; x < kW; x += 3) px.push_back(Pixel(x, y));
        return px;
    };
    Texture::SurfaceMaps eager = Texture::CreateProceduralMaps("brick", 64, 1, a, b);
    Texture::SurfaceMaps later = Texture::CreateProceduralMapsDeferred("brick", 64, 1, a, b);
    // Must be checked before the later maps are drawn. If their pixels already existed, the
    // comparison below would only compare two eager textures.
    ASSERT_TRUE(later.albedo->pixelsDeferred());
    const auto want = picture(eager.albedo, eager.normal);
    // Exact equality works because both pictures come from the same scene and the same 8-bit
    // readback, so no tolerance is needed.
    EXPECT_EQ(picture(later.albedo, later.normal), want);
    // Drawing is what made the pixels: the flag was true before picture() ran and is false after
    // it.
    EXPECT_FALSE(later.albedo->pixelsDeferred());
    // Two blank pictures would also be equal, so the distinct colours are counted as well. Tuples
    // are used because std::set needs an ordering.
    std::set<std::tuple<float, float, float>> colours;
    for (const Color& c : want) colours.insert({c.r, c.g, c.b});
    EXPECT_GT(colours.size(), 20u) << "the brick pattern, not a flat fill";
}

TEST_F(GLTest, SideFacingTheLightIsBrighterThanTheFarSide) {
    auto box = Mesh::CreateBox();
    Material lit(Shader::Find("Lit"));
    // A box turned 45 degrees shows its -x+z... faces left and right of the centre line.
    Matrix4x4 model = Matrix4x4::Rotate(Quaternion::Euler(0, 45, 0));
    struct Case { Vector3 light; bool rightBrighter; };
    for (Case c : {Case{{3, 0, -2}, true}, Case{{-3, 0, -2}, false}}) {
        // Overwrites the light globals of the previous case, so just one light acts in each frame.
        PointLight(c.light);
        Frame(View({0, 0, -3}), {Item(*box, lit, model)});
        // Samples columns 26 and 38 of the middle row, six pixels either side of the box's
        // vertical edge. The camera looks along +z with +x on the right of the screen.
        float left = Luma(Pixel(kW / 2 - 6, kH / 2)), right = Luma(Pixel(kW / 2 + 6, kH / 2));
        if (c.rightBrighter) EXPECT_GT(right, left + 0.1f) << "light at +x";
        else EXPECT_GT(left, right + 0.1f) << "light at -x";
    }
}

TEST_F(GLTest, NoLightLeavesOnlyAmbient) {
    auto box = Mesh::CreateBox();
    Material lit(Shader::Find("Lit"));
    // What a disabled custom light publishes: zero position and colour.
    Shader::SetGlobalVector("_LightPositionRadius", Vector4(0, 0, 0, 0));
    Shader::SetGlobalVector("_LightColorIntensity", Vector4(0, 0, 0, 0));
    Environment env;
    env.ambient = Color(0.2f, 0.2f, 0.2f, 1);
    dev().SetEnvironment(env);
    Frame(View({0, 0, -3}), {Item(*box, lit, Matrix4x4::identity())});
    // The ambient colour comes out as the same number on screen. If 0.2 were taken as linear
    // light, the pixel would read Display(0.2f), about 0.48.
    EXPECT_NEAR(Pixel(kW / 2, kH / 2).r, 0.2f, 0.02f);
    // The environment lives on the device shared by all tests and SetUp does not reset it, so a
    // test that changes it must put the default back or later tests inherit it.
    dev().SetEnvironment(Environment());
}

TEST_F(GLTest, SpotConeLightsInsideAndNotOutside) {
    auto plane = Mesh::CreateQuad(20, 20);
    Material lit(Shader::Find("Lit"));
    // A narrow spot 2 m in front of a wall, aimed straight at it: the centre is lit, the edge not.
    float angle = 30, cosOuter = std::cos(angle * 0.5f * 3.14159f / 180), cosInner = cosOuter;
    // The inner and outer angles are equal, so their cosines differ by 0 and the clamp prevents a
    // division by zero. With d = 0.001 the scale is 1000 and the offset about -965.9: cosine *
    // scale + offset is about 34 on the axis and crosses zero at 15 degrees, which makes a hard
    // edge.
    float d = std::max(0.001f, cosInner - cosOuter);
    // The fourth component is one over the squared radius, as in PointLight, so 1/100 means a
    // radius of 10.
    Shader::SetGlobalVector("_LightPositionRadius", Vector4(0, 0, -2, 1.0f / 100));
    Shader::SetGlobalVector("_LightColorIntensity", Vector4(1, 1, 1, 8));
    Shader::SetGlobalVector("_LightAngleScaleOffset", Vector4(1 / d, -cosOuter / d, 0, 0));
    Shader::SetGlobalVector("_LightForward", Vector4(0, 0, 1, 0));
    Environment dark;
    // Without black ambient the wall outside the cone would not fall below the 0.01 limit.
    dark.ambient = Color::black();
    dev().SetEnvironment(dark);
    // At 90 degrees and 3 m the view spans 3 m each side of the centre, so column 4 looks at x of
    // about -2.6. Seen from the light 2 m away that is some 52 degrees off axis, far outside the
    // 15 degree half angle, whose circle on the wall has a radius of about 0.54 m.
    Frame(View({0, 0, -3}, 0, 0, 90), {Item(*plane, lit, Matrix4x4::identity())});
    EXPECT_GT(Luma(Pixel(kW / 2, kH / 2)), 0.3f);
    EXPECT_LT(Luma(Pixel(4, kH / 2)), 0.01f);
    dev().SetEnvironment(Environment());
}

TEST_F(GLTest, FogDarkensDistantObjects) {
    auto box = Mesh::CreateBox();
    auto white = Unlit(Color::white());
    struct Case { bool fog; float nearMin, farMax, farMin; };
    // The case without fog is the control: a far box that missed the pixel would leave the black
    // background and pass the fog case, but here it must still read at least 0.95.
    for (Case c : {Case{true, 0.85f, 0.1f, 0.0f}, Case{false, 0.95f, 1.0f, 0.95f}}) {
        Environment env;
        env.fog = c.fog;
        env.fogColor = Color::black();
        env.fogDensity = 0.1f;
        dev().SetEnvironment(env);
        // Near box 3 m away, far box 25 m away and scaled up to cover the same pixel.
        Frame(View({0, 0, -3}), {Item(*box, *white, Matrix4x4::identity())});
        // Must be read before the second Frame, which clears and redraws the same screen.
        float nearL = Luma(Pixel(kW / 2, kH / 2));
        // The centre is 22 + 3 = 25 m from the camera, and 8/25 = 0.32 is close to the near box's
        // 1/3, so both look about equally large.
        Frame(View({0, 0, -3}), {Item(*box, *white, Matrix4x4::TRS({0, 0, 22}, Quaternion::identity(), Vector3(8, 8, 8)))});
        float farL = Luma(Pixel(kW / 2, kH / 2));
        EXPECT_GT(nearL, c.nearMin) << "fog " << c.fog;
        EXPECT_LE(farL, c.farMax) << "fog " << c.fog;
        EXPECT_GE(farL, c.farMin) << "fog " << c.fog;
    }
    dev().SetEnvironment(Environment());
}

TEST_F(GLTest, CutoffOneHidesTheIconAndZeroShowsIt) {
    auto quad = Mesh::CreateQuad(2, 2);
    auto icon = Unlit(Color::white(), "Unlit/Cutout");
    // Button icons carry an alpha ramp (0 at the left edge, almost 1 at the right).
    icon->SetMainTexture(Texture::CreateProcedural("gradient", 64, 0, Color::white(), Color::white()));
    struct Case { float cutoff; bool leftShown, rightShown; };
    for (Case c : {Case{1, false, false}, Case{0, true, true}, Case{0.5f, false, true}}) {
        // The draw item points at this material, so the new value takes effect in the next Frame
        // without rebuilding anything else.
        icon->SetFloat("_Cutoff", c.cutoff);
        Frame(View({0, 0, -2}), {Item(*quad, *icon, Matrix4x4::identity())}, Color::black());
        // The quad spans about 28 pixels either side of the centre, so columns 20 and 44 fall
        // roughly 0.29 and 0.73 of the way across it. A cut-off of 0.5 lies between those alphas
        // and hides just the left sample.
        bool left = Luma(Pixel(kW / 2 - 12, kH / 2)) > 0.5f, right = Luma(Pixel(kW / 2 + 12, kH / 2)) > 0.5f;
        EXPECT_EQ(left, c.leftShown) << "cutoff " << c.cutoff;
        EXPECT_EQ(right, c.rightShown) << "cutoff " << c.cutoff;
    }
}

TEST_F(GLTest, MaterialValueWinsOverGlobalOfTheSameName) {
    auto quad = Mesh::CreateQuad(4, 4);
    // Deliberately has no SetColor call: a colour of its own would hide the global being tested.
    Material plain(Shader::Find("Unlit"));
    auto own = Unlit(Color::green());
    Shader::SetGlobalColor("_Color", Color::red());
    // Without its own value the material falls back to the global (like the water's "_Scale").
    Frame(View({0, 0, -2}), {Item(*quad, plain, Matrix4x4::identity())});
    Color a = Pixel(kW / 2, kH / 2);
    EXPECT_GT(a.r, 0.9f);
    EXPECT_LT(a.g, 0.1f);
    // The red global is still set, so green here shows that the material's value took precedence.
    Frame(View({0, 0, -2}), {Item(*quad, *own, Matrix4x4::identity())});
    Color b = Pixel(kW / 2, kH / 2);
    EXPECT_LT(b.r, 0.1f);
    EXPECT_GT(b.g, 0.9f);
}

TEST_F(GLTest, TransparentDrawsBlendOverOpaqueWhateverTheSubmitOrder) {
    auto quad = Mesh::CreateQuad(4, 4);
    auto back = Unlit(Color::blue());
    auto glass = Unlit(Color(1, 0, 0, 0.5f), "Unlit/Transparent");
    // Submitted glass first: sorting must still draw the opaque wall before it.
    Frame(View({0, 0, -2}), {Item(*quad, *glass, Matrix4x4::identity()),
                             Item(*quad, *back, Matrix4x4::Translate({0, 0, 1}))});
    // Half red over full blue leaves 0.5 of each in linear light, and Display(0.5f) is about
    // 0.735. If the wall had not been drawn before the glass, the two channels could not both
    // reach that value.
    Color c = Pixel(kW / 2, kH / 2);
    // Blending mixes light, not display values: half of each is brighter than 0.5 on screen.
    EXPECT_NEAR(c.r, Display(0.5f), 0.02f);
    EXPECT_NEAR(c.b, Display(0.5f), 0.02f);
}

TEST_F(GLTest, SortingOrderBeatsDistanceAmongTransparentDraws) {
    auto quad = Mesh::CreateQuad(4, 4);
    auto nearRed = Unlit(Color(1, 0, 0, 1), "Unlit/Transparent");
    auto farGreen = Unlit(Color(0, 1, 0, 1), "Unlit/Transparent");
    DrawItem a = Item(*quad, *nearRed, Matrix4x4::identity());
    DrawItem b = Item(*quad, *farGreen, Matrix4x4::Translate({0, 0, 1}));
    Frame(View({0, 0, -2}), {a, b});
    EXPECT_EQ(Pixel(kW / 2, kH / 2), Color::red()) << "back to front: the near one ends on top";
    // Frame received copies of the items, so this affects only the next call. The green quad is
    // still farther away, 3 m against 2 m, so the changed order alone decides the result.
    b.sortingOrder = 1;
    Frame(View({0, 0, -2}), {a, b});
    EXPECT_EQ(Pixel(kW / 2, kH / 2), Color::green()) << "a higher sorting order draws over";
}

TEST_F(GLTest, RenderTextureCanBeDrawnIntoAndSampled) {
    auto quad = Mesh::CreateQuad(4, 4);
    RenderTexture rt(16, 16);
    dev().BindTarget(&rt);
    dev().Clear(true, true, Color(1, 1, 0, 1));
    // Brings the target's pixels back for GetPixel, so it must come after the Clear and before the
    // check.
    ASSERT_TRUE(rt.ReadPixels());
    EXPECT_EQ(rt.GetPixel(8, 8), Color(1, 1, 0, 1));
    Material show(Shader::Find("Unlit"));
    // The aliasing constructor with an empty owner yields a pointer that owns nothing, so the
    // stack object is never deleted through it. rt must outlive the material, which holds because
    // it is declared first and so destroyed last.
    show.SetMainTexture(std::shared_ptr<Texture>(std::shared_ptr<Texture>(), &rt));
    // Frame binds the screen before drawing, so rt is no longer the target while it is being
    // sampled.
    Frame(View({0, 0, -2}), {Item(*quad, show, Matrix4x4::identity())});
    Color c = Pixel(kW / 2, kH / 2);
    EXPECT_GT(c.r, 0.9f);
    EXPECT_GT(c.g, 0.9f);
    EXPECT_LT(c.b, 0.1f);
}

TEST_F(GLTest, PostProcessBrightnessContrastAndPlainBlit) {
    RenderTexture src(kW, kH);
    dev().BindTarget(&src);
    dev().Clear(true, true, Color(0.5f, 0.25f, 0.5f, 1));
    // A null destination is the screen, which Pixel reads, and a null material means a plain copy.
    dev().Blit(&src, nullptr, nullptr);
    EXPECT_NEAR(Pixel(3, 3).g, 0.25f, 0.02f);
    Material post(Shader::Find("Hidden/BrightnessContrast"));
    post.SetFloat("_Brightness", 0.5f);
    dev().Blit(&src, nullptr, &post);
    // Brightness scales display values: 0.5 * 0.5 = 0.25. Halving the linear light instead would
    // show about 0.36.
    EXPECT_NEAR(Pixel(3, 3).r, 0.25f, 0.02f);
}

TEST_F(GLTest, ScreenshotIsAReadablePngOfTheScreenSize) {
    dev().BindTarget(nullptr);
    dev().Clear(true, true, Color::red());
    std::string path = ::testing::TempDir() + "bw_shot_test.png";
    std::string err;
    ASSERT_TRUE(dev().SaveScreenshot(path, &err)) << err;
    std::string loadErr;
    auto t = Texture::LoadFile(path, &loadErr);
    ASSERT_TRUE(t) << loadErr;
    EXPECT_EQ(t->width(), kW);
    EXPECT_EQ(t->height(), kH);
    EXPECT_EQ(t->GetPixel(0, 0), Color::red());
    // Removed only after the image has been loaded and checked.
    std::remove(path.c_str());
    EXPECT_FALSE(dev().SaveScreenshot("/nonexistent-dir/x.png", &err));
    // The message has to name the path, so a failed save can be traced to its file.
    EXPECT_NE(err.find("/nonexistent-dir/x.png"), std::string::npos);
}

TEST_F(GLTest, ShaderPropertiesChangeThePicture) {
    // Each game-specific property must visibly act: same scene, two values, different pixels.
    auto quad = Mesh::CreateQuad(4, 4);
    PointLight({0, 0, -1.5f}, 10, 2);
    struct Case { const char* shader; const char* prop; float a, b; bool global; };
    const Case cases[] = {
        {"Lit/Blink", "_Multiplier", 0, 1, false},       {"Lit/Robals", "_RobalsMultiplier", 0, 1, false},
        {"Sky", "_Exposure", 1, 0.3f, false},            {"Hidden/BrightnessContrast", "_Contrast", 1, 0.2f, false},
        {"Lit", "_LightningEmission", 0, 2, true},        {"Lit", "_Power", 0, 1, false},
        {"Hidden/Progress", "_Progress", 0, 1, false},
    };
    for (const Case& c : cases) {
        // A new material for each case keeps a property set by one case out of the next.
        Material m(Shader::Find(c.shader));
        m.SetColor(Color(0.6f, 0.6f, 0.6f, 1));
        Color px[2];
        for (int k = 0; k < 2; ++k) {
            float v = k == 0 ? c.a : c.b;
            if (c.global) Shader::SetGlobalFloat(c.prop, v);
            else m.SetFloat(c.prop, v);
            Frame(View({0, 0, -2}), {Item(*quad, m, Matrix4x4::identity())}, Color::black());
            px[k] = Pixel(kW / 2, kH / 2 - 4);
        }
        // Luma alone could miss a change of hue at equal brightness, so the green difference is
        // added. A shift of 0.03 in all channels sums to 0.06 and passes.
        EXPECT_GT(std::fabs(Luma(px[0]) - Luma(px[1])) + std::fabs(px[0].g - px[1].g), 0.05f) << c.shader << " " << c.prop;
        // Drops a global set by this case, such as _LightningEmission, but the light globals go
        // with it, so the light has to be published again.
        Shader::ClearGlobals();
        PointLight({0, 0, -1.5f}, 10, 2);
    }
}

TEST_F(GLTest, WaterSurfaceMovesWithTime) {
    auto plane = Mesh::CreatePlane(10, 10, 40);
    Material water(Shader::Find("Water"));
    water.SetFloat("_gWaveAmp", 0.3f);
    water.SetFloat("_gWaveFreq", 2);
    PointLight({0, 3, 0}, 20, 6);
    auto frame = [&](float t) {
        // Packs the time as t/20, t, 2t and 3t; t = 0.7 gives 0.035, 0.7, 1.4 and 2.1. It must be
        // set before Frame draws.
        Shader::SetGlobalVector("_Time", Vector4(t / 20, t, 2 * t, 3 * t));
        Frame(View({0, 2, -4}, 25), {Item(*plane, water, Matrix4x4::identity())});
        // Fills the fixture's shared buffer, which the next call overwrites; the lambda returns a
        // copy, so a, b and c stay independent.
        dev().ReadScreen(_pixels);
        return _pixels;
    };
    std::vector<uint8_t> a = frame(0), b = frame(0), c = frame(0.7f);
    // This is the control for the next check: since equal times give identical bytes, a difference
    // in c comes from the time.
    EXPECT_EQ(a, b) << "same time, same picture";
    EXPECT_NE(a, c) << "the waves move";
}

TEST_F(GLTest, EveryBuiltInShaderCompiles) {
    // EXPECT rather than ASSERT lets the loop continue, so one run names each shader that fails.
    for (const auto& s : Shader::all()) EXPECT_TRUE(s->isSupported()) << s->name();
}

}  // namespace bw::test
