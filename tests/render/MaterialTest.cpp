// Materials, shader property lookup and globals, procedural textures (no GL needed).
#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/render/Material.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/Texture.h"

namespace bw {
std::shared_ptr<Material> ParseMaterial(const std::string& text, const std::string& where);
}

namespace bw::test {

TEST(Material, InstanceCopiesAreIndependent) {
    Material shared(Shader::Find("Unlit/Cutout"));
    shared.SetFloat("_Cutoff", 1);
    Material instance = shared;
    instance.SetFloat("_Cutoff", 0.25f);
    EXPECT_FLOAT_EQ(shared.GetFloat("_Cutoff"), 1);
    EXPECT_FLOAT_EQ(instance.GetFloat("_Cutoff"), 0.25f);
}

TEST(Material, HasPropertyFollowsTheShaderAndOwnValues) {
    Material blink(Shader::Find("Lit/Blink"));
    Material lit(Shader::Find("Lit"));
    EXPECT_TRUE(blink.HasProperty("_Multiplier"));
    EXPECT_FALSE(lit.HasProperty("_Multiplier"));
    lit.SetFloat("_Multiplier", 1);
    EXPECT_TRUE(lit.HasProperty("_Multiplier"));
    EXPECT_FLOAT_EQ(blink.GetFloat("_Multiplier"), 0);  // the shader default
    EXPECT_EQ(Material(Shader::Find("Unlit")).color(), Color::white());
    EXPECT_FLOAT_EQ(Material(Shader::Find("Unlit/Cutout")).GetFloat("_Cutoff"), 0.5f);
}

TEST(Material, NullShaderFallsBackAndIsNeverSet) {
    Material m(nullptr);
    ASSERT_NE(m.shader(), nullptr);
    EXPECT_EQ(m.shader()->name(), "Lit");
    m.SetShader(nullptr);
    EXPECT_EQ(m.shader()->name(), "Lit");
    EXPECT_EQ(Shader::Find("NoSuchShader"), nullptr);
    EXPECT_EQ(Shader::Find("Standard"), Shader::Find("Lit"));
}

TEST(Material, GlobalsAreLastWriterWins) {
    Shader::ClearGlobals();
    Shader::SetGlobalVector("_LightPositionRadius", Vector4(1, 2, 3, 0.01f));
    Shader::SetGlobalVector("_LightPositionRadius", Vector4(4, 5, 6, 0.02f));
    EXPECT_EQ(Shader::GetGlobalVector("_LightPositionRadius"), Vector4(4, 5, 6, 0.02f));
    Shader::SetGlobalFloat("_LightningEmission", 2);
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat("_LightningEmission"), 2);
    Shader::ClearGlobals();
    EXPECT_EQ(Shader::GetGlobal(Shader::PropertyToID("_LightningEmission")), nullptr);
}

TEST(Texture, ProceduralKindsAreTileableAndDistinct) {
    for (const char* kind : {"noise", "brick", "wood", "metal", "rust"}) {
        auto t = Texture::CreateProcedural(kind, 64, 3, Color(0.8f, 0.4f, 0.2f), Color(0.2f, 0.2f, 0.2f));
        ASSERT_TRUE(t) << kind;
        EXPECT_EQ(t->width(), 64);
        // Not flat: some variation over the image.
        float mn = 1, mx = 0;
        for (int y = 0; y < 64; y += 3)
            for (int x = 0; x < 64; x += 3) {
                float l = t->GetPixel(x, y).r;
                mn = std::min(mn, l);
                mx = std::max(mx, l);
            }
        EXPECT_GT(mx - mn, 0.05f) << kind;
        EXPECT_EQ(t->GetPixel(10, 10).a, 1.0f) << kind;
    }
    // The same seed gives the same image; the generator is deterministic.
    auto a = Texture::CreateProcedural("noise", 32, 9, Color::white(), Color::black());
    auto b = Texture::CreateProcedural("noise", 32, 9, Color::white(), Color::black());
    EXPECT_EQ(a->pixels(), b->pixels());
    EXPECT_EQ(Texture::CreateProcedural("plaid", 32, 0, Color::white(), Color::black()), nullptr);
    auto g = Texture::CreateProcedural("gradient", 32, 0, Color::white(), Color::white());
    EXPECT_LT(g->GetPixel(0, 5).a, 0.05f);
    EXPECT_GT(g->GetPixel(31, 5).a, 0.95f);
    // A repeating ramp would filter its opaque edge into the clear one (a line beside every icon).
    EXPECT_EQ(g->wrapMode, WrapMode::Clamp);
    EXPECT_EQ(Texture::CreateProcedural("brick", 32, 0, Color::white(), Color::black())->wrapMode, WrapMode::Repeat);
}

TEST(Texture, MissingFileNamesThePath) {
    std::string err;
    EXPECT_EQ(Texture::LoadFile("/no/such/file.png", &err), nullptr);
    EXPECT_NE(err.find("/no/such/file.png"), std::string::npos);
}

// A small material file must not be able to ask for gigabytes of generated pixels.
TEST(MaterialFile, ProceduralTexturesAreLimitedInSizeAndCount) {
    LogCapture cap;
    std::string many = R"({"textures": {)";
    for (int i = 0; i < 40; ++i) many += (i ? "," : "") + std::string(R"("_T)") + std::to_string(i) + R"(": {"procedural": "noise", "size": 64})";
    many += "}}";
    auto m = ParseMaterial(many, "materials/Many.material.json");
    ASSERT_TRUE(m);
    EXPECT_TRUE(cap.Contains("materials/Many.material.json: _T8: more than 8 procedural textures in one material"));
    EXPECT_TRUE(m->GetTexture("_T7"));
    EXPECT_FALSE(m->GetTexture("_T8"));

    const char* bad[][2] = {
        {R"({"mainTexture": {"procedural": "noise", "size": 4096}})", "mainTexture: size: 4096 is outside [1, 1024]"},
        {R"({"mainTexture": {"procedural": "noise", "size": 1e300}})", "size: the number is outside [1, 1024]"},
        {R"({"mainTexture": {"procedural": "noise", "seed": -1}})", "seed: -1 is outside"},
        {R"({"queue": 1e300})", "queue: the number is outside"},
        {R"({"color": [1e300, 0, 0]})", "color must be"},
    };
    for (auto& c : bad) {
        cap.Clear();
        EXPECT_TRUE(ParseMaterial(c[0], "mainTexture")) << c[0];
        EXPECT_TRUE(cap.Contains(c[1])) << c[0] << " wanted " << c[1];
    }
}

// The relief of a pattern comes with it: bricks stand proud of the mortar (the normal map tilts away from
// the joint, so a brick's edge leans toward it, and faces straight out mid-brick), mortar is matter than brick, rust matter
// than bare metal. A material asks for the maps on its main texture only.
TEST(MaterialFile, ProceduralMainTexturesBringTheirNormalAndRoughnessMaps) {
    Texture::SurfaceMaps brick = Texture::CreateProceduralMaps("brick", 256, 7, Color(0.6f, 0.25f, 0.15f, 1), Color(0.5f, 0.5f, 0.45f, 1));
    ASSERT_TRUE(brick.albedo && brick.normal && brick.roughness);
    EXPECT_TRUE(brick.normal->linear);
    EXPECT_TRUE(brick.roughness->linear);
    EXPECT_FALSE(brick.albedo->linear);
    // Texel rows: 4 brick rows of 64 texels; the mortar band at the bottom of a row is ~4 texels high.
    auto normal = [&](int x, int y) {
        Color c = brick.normal->GetPixel(x, y);
        return Vector3(c.r * 2 - 1, c.g * 2 - 1, c.b * 2 - 1);
    };
    EXPECT_GT(normal(40, 32).z, 0.97f);   // mid-brick
    EXPECT_LT(normal(40, 5).y, -0.2f);    // just above a joint: the edge leans down toward it (-v)
    EXPECT_GT(normal(40, 59).y, 0.2f);    // just below the next joint: toward +v
    EXPECT_GT(brick.roughness->GetPixel(40, 1).r, brick.roughness->GetPixel(40, 32).r);
    EXPECT_EQ(Texture::CreateProceduralMaps("no such kind", 64, 1, Color::white(), Color::white()).normal, nullptr);

    LogCapture cap;
    auto m = ParseMaterial(R"({"mainTexture": {"procedural": "rust", "size": 64, "maps": true}})", "materials/R.material.json");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->GetFloat("_SurfaceMaps"), 1.0f);
    ASSERT_TRUE(m->GetTexture("_BumpMap"));
    ASSERT_TRUE(m->GetTexture("_RoughnessMap"));
    EXPECT_EQ(m->GetTexture("_BumpMap")->width(), 64);
    auto plain = ParseMaterial(R"({"mainTexture": {"procedural": "rust", "size": 64}})", "materials/P.material.json");
    EXPECT_FALSE(plain->GetTexture("_BumpMap"));
    EXPECT_EQ(plain->GetFloat("_SurfaceMaps"), 0.0f);
    EXPECT_TRUE(cap.entries().empty());
    auto misplaced = ParseMaterial(R"({"textures": {"_Detail": {"procedural": "noise", "size": 8, "maps": true}}})", "materials/M.material.json");
    EXPECT_TRUE(cap.Contains("_Detail: 'maps' belongs to the main texture"));
}

// Without a render device a material's procedural pixels wait for their first read, and are then exactly
// what loading them at once makes; the maps of one pattern agree whichever of them is read first.
TEST(MaterialFile, WithoutADeviceProceduralPixelsAreMadeOnFirstReadAndMatchTheEagerOnes) {
    // ctest runs each test in a process of its own; a whole-program run has a GL test's device left current.
    if (RenderDevice::current()) GTEST_SKIP() << "a render device is current in this process";
    const Color a(0.6f, 0.25f, 0.15f, 1), b(0.5f, 0.5f, 0.45f, 1);
    auto m = ParseMaterial(R"({"mainTexture": {"procedural": "brick", "size": 128, "seed": 4, "colorA": [0.6, 0.25, 0.15],
                               "colorB": [0.5, 0.5, 0.45], "maps": true},
                               "textures": {"_Spot": {"procedural": "radial", "size": 32, "seed": 2}}})",
                           "materials/Lazy.material.json");
    ASSERT_TRUE(m);
    auto albedo = m->mainTexture(), normal = m->GetTexture("_BumpMap"), rough = m->GetTexture("_RoughnessMap");
    auto spot = m->GetTexture("_Spot");
    ASSERT_TRUE(albedo && normal && rough && spot);
    for (const auto& t : {albedo, normal, rough, spot}) EXPECT_TRUE(t->pixelsDeferred()) << t->name;
    EXPECT_EQ(albedo->width(), 128);
    EXPECT_EQ(normal->height(), 128);
    EXPECT_TRUE(normal->linear && rough->linear && !albedo->linear);
    EXPECT_EQ(spot->wrapMode, WrapMode::Clamp);
    EXPECT_EQ(spot->name, "radial");

    const Texture::SurfaceMaps eager = Texture::CreateProceduralMaps("brick", 128, 4, a, b);
    EXPECT_EQ(normal->pixels(), eager.normal->pixels());  // a map before its albedo
    EXPECT_FALSE(normal->pixelsDeferred());
    EXPECT_TRUE(albedo->pixelsDeferred());
    EXPECT_EQ(albedo->GetPixel(7, 9), eager.albedo->GetPixel(7, 9));
    EXPECT_EQ(albedo->pixels(), eager.albedo->pixels());
    EXPECT_EQ(rough->pixels(), eager.roughness->pixels());
    EXPECT_EQ(spot->pixels().size(), size_t(32 * 32 * 4));
    EXPECT_GT(spot->GetPixel(16, 16).a, 0.9f);  // a spot: opaque in the middle, clear at the corner
    EXPECT_LT(spot->GetPixel(0, 0).a, 0.1f);

    // Pixels set before the first read stay; an unknown kind is still refused at load.
    auto resized = Texture::CreateProceduralDeferred("noise", 16, 1, Color::white(), Color::black());
    resized->Resize(2, 2, Color::red());
    EXPECT_EQ(resized->GetPixel(1, 1), Color::red());
    EXPECT_EQ(Texture::CreateProceduralDeferred("plaid", 16, 1, Color::white(), Color::black()), nullptr);
    EXPECT_EQ(Texture::CreateProceduralMapsDeferred("plaid", 16, 1, Color::white(), Color::black()).normal, nullptr);
}

}  // namespace bw::test
