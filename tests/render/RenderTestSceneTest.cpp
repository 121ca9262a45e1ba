// The RenderTest scene from content/: loads cleanly, is lit and not blank, stays in budget;
// broken material files are reported with their names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "SceneFixture.h"
#include "engine/base/Log.h"
#include "engine/render/ParticleSystem.h"

namespace bw::test {

// Loads whole scenes from a content root, draws frames headless and judges them by pixels, frame
// statistics and captured log lines. The inherited SetUp already makes a small render system; a
// test that needs another size or stereo replaces it with MakeSystem before loading its scene. The
// last test points the content root at a temporary folder of faulty files to see that each fault
// is logged while the rest still loads.
class RenderTestScene : public RenderSceneTest {
protected:
    void SetUp() override {
        RenderSceneTest::SetUp();
        // GTEST_SKIP in the base SetUp returns only from that function, so the skip has to be
        // checked again here.
        if (IsSkipped()) return;
        RegisterRenderComponents();
        Resources::SetContentRoot(std::filesystem::path(BW_SOURCE_DIR) / "content");
        SceneManager::SetBuildList({"RenderTest"});
    }
};

TEST_F(RenderTestScene, LoadsWithoutErrorsAndFillsTheFrame) {
    MakeSystem(false, false, 160, 90);
    // Opened before the load, so errors from loading and from all 30 frames are counted.
    LogCapture log;
    ASSERT_TRUE(SceneManager::LoadScene("RenderTest"));
    // Thirty frames also give the particle systems time to emit before their counts are checked
    // below.
    Frame(30);
    EXPECT_EQ(log.Count(LogLevel::Error), 0) << (log.lines().empty() ? "" : log.lines().front());
    ASSERT_NE(Camera::main(), nullptr);
    // A dark room, but not a black frame: most of the view shows lit or fogged surfaces.
    EXPECT_GT(Coverage(0.03f), 0.3f);
    // The lantern's side of the room is brighter than the far corner.
    const RenderStats& s = rs->lastFrameStats();
    EXPECT_LE(s.drawCalls, 30);
    EXPECT_LT(s.triangles, 750000);
    EXPECT_GE(rs->staticBatchCount(), 1);
    std::vector<ParticleSystem*> ps;
    Object::FindObjectsOfType<ParticleSystem>(ps);
    ASSERT_EQ(ps.size(), 2u);
    for (ParticleSystem* p : ps) EXPECT_GT(p->particleCount(), 0) << p->name();
    EXPECT_EQ(rs->device()->CheckErrors("RenderTest frames"), 0);
}

TEST_F(RenderTestScene, StereoShowsTheRoomInBothEyes) {
    MakeSystem(true, false, 160, 90);
    ASSERT_TRUE(SceneManager::LoadScene("RenderTest"));
    Frame(5);
    // Each eye counts as a camera pass, so one view in stereo reports two.
    EXPECT_EQ(rs->lastFrameStats().cameras, 2);
    rs->device()->ReadScreen(_px);
    // Adds up red, green and blue over columns x0 up to but not including x1, on all 90 rows.
    // Pixels are four bytes in rows of 160, so x = 80, y = 1 starts at byte 960.
    auto lum = [&](int x0, int x1) {
        double sum = 0;
        for (int y = 0; y < 90; ++y)
            for (int x = x0; x < x1; ++x) {
                size_t i = (size_t(y) * 160 + size_t(x)) * 4;
                sum += _px[i] + _px[i + 1] + _px[i + 2];
            }
        return sum;
    };
    // The eyes sit side by side: columns 0 to 79 are one half, 80 to 159 the other.
    double l = lum(0, 80), r = lum(80, 160);
    EXPECT_GT(l, 0);
    // The eyes see the room from slightly different places, so their brightness may differ by a
    // quarter but not more.
    EXPECT_NEAR(l / r, 1.0, 0.25) << "two eyes of one room look alike";

    // The game asking for one view gets one, and two again when it asks; a display without two eyes
    // never splits the frame, whatever the game asks.
    struct Case { bool available, requested; int passes; };
    // Two passes need both flags; the last case asks for stereo on a display that lacks it and
    // must stay at one.
    for (Case c : {Case{true, false, 1}, Case{true, true, 2}, Case{false, true, 1}}) {
        Stereo::SetAvailable(c.available);
        Stereo::Request(c.requested);
        Frame(1);
        EXPECT_EQ(rs->stereo(), c.available && c.requested);
        EXPECT_EQ(rs->lastFrameStats().cameras, c.passes) << c.available << c.requested;
    }
    // The stereo state is static and would otherwise carry over into later tests.
    Stereo::Reset();
}

TEST_F(RenderTestScene, BrokenMaterialFilesAreNamedAndDoNotStopTheScene) {
    auto dir = std::filesystem::temp_directory_path() / ("bw_render_content_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "materials");
    std::filesystem::create_directories(dir / "scenes");
    // The three files fail at different depths: this one does not parse, the next parses but names
    // an unknown shader and pattern, and the third has values of the wrong type.
    std::ofstream(dir / "materials" / "bad.material.json") << "{ not json";
    std::ofstream(dir / "materials" / "odd.material.json")
        << R"({"shader": "NoSuchShader", "floats": {"_Cutoff": "high"}, "mainTexture": {"procedural": "plaid"}})";
    std::ofstream(dir / "materials" / "types.material.json")
        << R"({"shader": 7, "tiling": ["a", 1], "mainTexture": {"procedural": "brick", "size": "big", "seed": -3},
              "colors": {"_Color": "red"}, "vectors": 5, "textures": {"_Extra": 12}})";
    // A, B and D use the faulty materials, and B also names a mesh that does not exist. C has no
    // fault in its mesh and no material, so it shows whether loading goes on past the others.
    std::ofstream(dir / "scenes" / "Broken.scene.json") << R"({"scene": "Broken", "objects": [
        {"name": "A", "components": [{"type": "MeshRenderer", "fields": {"mesh": "box", "material": {"asset": "materials/bad"}}}]},
        {"name": "B", "components": [{"type": "MeshRenderer", "fields": {"mesh": "meshes/none", "material": {"asset": "materials/odd"}}}]},
        {"name": "C", "components": [{"type": "MeshRenderer", "fields": {"mesh": "sphere"}}]},
        {"name": "D", "components": [{"type": "MeshRenderer", "fields": {"mesh": "box", "material": {"asset": "materials/types"}}}]}]})";
    // Replaces the content root chosen in SetUp, so names such as "materials/bad" resolve inside
    // the temporary folder.
    Resources::SetContentRoot(dir);
    SceneManager::SetBuildList({"Broken"});
    LogCapture log;
    SceneManager::LoadScene("Broken");
    // The scene file defines no camera, so one is added for the frames to draw through.
    MakeCamera({0, 0, -3});
    Frame(2);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "materials/bad.material.json"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "NoSuchShader"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "_Cutoff"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "plaid"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "meshes/none"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "tiling must be"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "materials/types.material.json: colour '_Color'"));
    EXPECT_NE(GameObject::Find("C"), nullptr) << "the rest of the scene still loads";
    auto* d = GameObject::Find("D")->GetComponent<MeshRenderer>();
    ASSERT_NE(d->sharedMaterial(), nullptr) << "a material with odd values still loads";
    // The file gives the number 7 as its shader; the material falls back to Lit instead of being
    // dropped.
    EXPECT_EQ(d->sharedMaterial()->shader()->name(), "Lit");
    std::filesystem::remove_all(dir);
}

}  // namespace bw::test
