// The lit shaders' grime layer: laid over the surface by strength, in world space whatever the pattern's
// tiling; and the grime pattern itself, mostly clean with stains.
#include <gtest/gtest.h>

#include "engine/render/Material.h"
#include "tests/render/GLFixture.h"

namespace bw::test {

TEST_F(GLTest, GrimeDarkensByStrengthAndStaysPutInTheWorld) {
    Environment env;
    env.ambient = Color::white();  // the surface as its albedo shows, no light to place
    dev().SetEnvironment(env);
    auto quad = Mesh::CreateQuad(4, 4);
    auto black = std::make_shared<Texture>(4, 4, Color::black());
    struct Case { float strength; float expected; const char* what; };
    const Case cases[] = {
        {0, 1, "no grime: the surface as it is"},
        {1, 0, "full strength: the grime's colour"},
        {0.5f, 0.5f, "half: halfway in light"},
    };
    for (const Case& c : cases) {
        Material m(Shader::Find("Lit"));
        m.SetColor(Color::white());
        m.SetTexture("_DetailTex", black);
        m.SetFloat("_DetailStrength", c.strength);
        Frame(View({0, 0, -2}), {Item(*quad, m, Matrix4x4::identity())});
        EXPECT_NEAR(Pixel(kW / 2, kH / 2).g, Display(c.expected), 0.02f) << c.what;
    }
    // Grime dark on one side of x = 0.25 m and clean on the other, every 2 m: the pattern's own tiling moves
    // nothing, the grime's scale does.
    auto halves = std::make_shared<Texture>(8, 8, Color::white());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            if (x < 1) halves->SetPixel(x, y, Color::black());
    halves->filterMode = FilterMode::Point;
    auto shot = [&](Vector4 tiling, float scale) {
        Material m(Shader::Find("Lit"));
        m.SetColor(Color::white());
        m.SetVector("_MainTex_ST", tiling);
        m.SetTexture("_DetailTex", halves);
        m.SetFloat("_DetailStrength", 1);
        m.SetFloat("_DetailScale", scale);
        Frame(View({0, 0, -2}), {Item(*quad, m, Matrix4x4::identity())});
        return std::pair{Pixel(kW / 2 + 3, kH / 2).g, Pixel(kW / 2 - 3, kH / 2).g};
    };
    auto plain = shot({1, 1, 0, 0}, 2), tiled = shot({5, 3, 0.3f, 0}, 2), finer = shot({1, 1, 0, 0}, 0.5f);
    EXPECT_LT(plain.first, 0.1f) << "world x 0 to 0.25 is the dark column";
    EXPECT_GT(plain.second, 0.9f) << "just left of x 0 is clean";
    EXPECT_EQ(plain, tiled) << "the main texture's tiling does not move the grime";
    EXPECT_NE(plain, finer) << "the grime's scale does";
}

TEST(Grime, TheGrimePatternIsMostlyCleanWithStains) {
    auto t = Texture::CreateProcedural("grime", 128, 3, Color(0.3f, 0.27f, 0.2f, 1), Color::white());
    ASSERT_TRUE(t);
    int clean = 0, stained = 0, n = 0;
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x, ++n) {
            float g = t->GetPixel(x, y).g;
            if (g > 0.9f) ++clean;
            if (g < 0.6f) ++stained;
        }
    EXPECT_GT(clean, n / 4) << "most of a surface stays as it is";
    EXPECT_GT(stained, n / 50) << "but some of it is plainly stained";
    EXPECT_LT(stained, n / 2);
}

}  // namespace bw::test
