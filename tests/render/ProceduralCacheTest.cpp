// The procedural textures' folder on disk: made once, read back the same, one file per recipe, and a damaged
// or foreign file made again rather than shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "engine/base/Log.h"
#include "engine/render/Texture.h"

namespace bw::test {

namespace {

namespace fs = std::filesystem;

// Exercises the procedural texture generator with its disk cache pointed at a folder of each
// test's own. Make asks for a recipe through the cache, Fresh asks for the same one with the cache
// off, and ExpectSame compares the two. The tests tell a stored texture from a generated one by
// the change in the hit and miss counters, by the number of files and by the warnings logged. The
// cache folder is a process-wide setting, so the fixture and Fresh both put back the one they
// found.
struct Recipe {
    const char* kind;
    int size;
    uint32_t seed;
    Color a, b;
    bool maps;
};

// The order matters: the tests pick recipes by index, and the damage test needs entries 1 and 3 to
// have maps.
const Recipe kRecipes[] = {
    {"brick", 64, 3, Color(0.55f, 0.22f, 0.14f, 1), Color(0.45f, 0.42f, 0.38f, 1), false},
    {"wood", 48, 1, Color(0.4f, 0.25f, 0.1f, 1), Color(0.2f, 0.12f, 0.05f, 1), true},
    {"gradient", 32, 0, Color::white(), Color::black(), false},  // clamped, alpha ramp
    {"rust", 40, 9, Color(0.3f, 0.3f, 0.32f, 1), Color(0.4f, 0.2f, 0.1f, 1), true},
};

// Slot 0 holds the plain texture or the albedo; slots 1 and 2 hold normal and roughness, and stay
// null for a recipe without maps.
struct Made {
    std::shared_ptr<Texture> t[3];
};

Made Make(const Recipe& r) {
    Made m;
    if (r.maps) {
        Texture::SurfaceMaps s = Texture::CreateProceduralMaps(r.kind, r.size, r.seed, r.a, r.b);
        m.t[0] = s.albedo;
        m.t[1] = s.normal;
        m.t[2] = s.roughness;
    } else {
        m.t[0] = Texture::CreateProcedural(r.kind, r.size, r.seed, r.a, r.b);
    }
    return m;
}

void ExpectSame(const Made& got, const Made& want, const std::string& what) {
    for (int i = 0; i < 3; ++i) {
        // Whether a slot is filled must match before anything is dereferenced. A failed ASSERT
        // leaves only this helper, and the calling test carries on.
        ASSERT_EQ(bool(got.t[i]), bool(want.t[i])) << what << " #" << i;
        if (!want.t[i]) continue;
        EXPECT_EQ(got.t[i]->width(), want.t[i]->width()) << what;
        EXPECT_EQ(got.t[i]->pixels(), want.t[i]->pixels()) << what << " #" << i << ": texels";
        // Colour space, wrap mode and name must survive the trip through the file as well as the
        // texels, or a texture read back would be sampled differently from a new one.
        EXPECT_EQ(got.t[i]->linear, want.t[i]->linear) << what << " #" << i;
        EXPECT_EQ(got.t[i]->wrapMode, want.t[i]->wrapMode) << what << " #" << i;
        EXPECT_EQ(got.t[i]->name, want.t[i]->name) << what << " #" << i;
    }
}

}  // namespace

class ProceduralCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        _previous = Texture::proceduralCacheDir();
        // The process id and test name keep test processes running side by side out of each
        // other's folders.
        dir = fs::temp_directory_path() / ("bw_texcache_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears leftovers of an earlier run. The folder is not created here, so the cache has to
        // make it on its first store.
        fs::remove_all(dir);
        Texture::SetProceduralCacheDir(dir.string());
    }
    void TearDown() override {
        Texture::SetProceduralCacheDir(_previous);
        fs::remove_all(dir);
    }
    // The made textures with the cache off: what the generator gives.
    static Made Fresh(const Recipe& r) {
        std::string keep = Texture::proceduralCacheDir();
        Texture::SetProceduralCacheDir("");
        Made m = Make(r);
        Texture::SetProceduralCacheDir(keep);
        return m;
    }
    std::vector<fs::path> Files() const {
        std::vector<fs::path> v;
        // directory_iterator throws on a missing folder, and nothing may have been stored yet.
        if (fs::exists(dir))
            for (const auto& e : fs::directory_iterator(dir)) v.push_back(e.path());
        return v;
    }
    fs::path dir;

private:
    std::string _previous;
};

TEST_F(ProceduralCacheTest, MadeOnceThenReadBackTheSame) {
    for (const Recipe& r : kRecipes) {
        Made want = Fresh(r);
        // The counters keep running across recipes, so only differences are compared. The snapshot
        // comes after Fresh, so whatever that did is not counted.
        auto before = Texture::proceduralCacheStats();
        Made first = Make(r);
        Made second = Make(r);
        auto after = Texture::proceduralCacheStats();
        // A recipe with maps counts once, though it yields three textures.
        EXPECT_EQ(after.misses - before.misses, 1) << r.kind << ": made once";
        EXPECT_EQ(after.hits - before.hits, 1) << r.kind << ": then read";
        ExpectSame(first, want, std::string(r.kind) + " as made");
        ExpectSame(second, want, std::string(r.kind) + " read back");
    }
    // One file per recipe; the maps of a pattern are a recipe of their own beside its plain texture.
    EXPECT_EQ(Files().size(), std::size(kRecipes));
    Recipe plain = kRecipes[1];
    plain.maps = false;
    Make(plain);
    Recipe reseeded = kRecipes[0];
    reseeded.seed = 4;
    Recipe tinted = kRecipes[0];
    // Even a shift of 0.01 in one colour channel has to give a file of its own.
    tinted.a.g += 0.01f;
    Recipe bigger = kRecipes[0];
    bigger.size = 65;
    for (const Recipe& r : {reseeded, tinted, bigger}) ExpectSame(Make(r), Fresh(r), "a changed recipe");
    // The four more are the plain wood, the new seed, the tint and the size of 65, which makes
    // eight files.
    EXPECT_EQ(Files().size(), std::size(kRecipes) + 4);
    // An unknown kind makes nothing and stores nothing.
    EXPECT_EQ(Texture::CreateProcedural("nonsense", 32, 0, Color::white(), Color::black()), nullptr);
    EXPECT_EQ(Texture::CreateProceduralMaps("nonsense", 32, 0, Color::white(), Color::black()).albedo, nullptr);
    EXPECT_EQ(Files().size(), std::size(kRecipes) + 4);
}

TEST_F(ProceduralCacheTest, ADamagedOrForeignFileIsMadeAgain) {
    const Recipe& r = kRecipes[1];  // with maps: three images in one file
    const Recipe& other = kRecipes[3];
    Made want = Fresh(r);
    Make(other);
    // While the folder holds a single file it must belong to the other recipe. The file that
    // appears after the next Make is then this recipe's, so the test needs no knowledge of how
    // files are named.
    fs::path otherFile = Files().at(0);
    Make(r);
    fs::path file;
    for (const fs::path& p : Files())
        if (p != otherFile) file = p;
    ASSERT_FALSE(file.empty());
    // The intact bytes are kept so that each case damages a new copy and the damage never adds up.
    const auto good = [&] {
        std::ifstream in(file, std::ios::binary);
        return std::vector<char>(std::istreambuf_iterator<char>(in), {});
    }();
    struct Case { const char* what; void (*damage)(std::vector<char>&); };
    const Case cases[] = {
        {"cut short", [](std::vector<char>& d) { d.resize(d.size() - 10); }},
        {"a texel changed", [](std::vector<char>& d) { d[d.size() / 2] ^= 0x40; }},
        {"the last texel changed", [](std::vector<char>& d) { d[d.size() - 9] ^= 0x01; }},
        // A check that only adds or xors its words up misses these.
        {"two texel words swapped", [](std::vector<char>& d) {
             // Swaps two neighbouring 8-byte blocks, 4096 to 4103 with 4104 to 4111. A sum or xor
             // over 8-byte words comes out the same, so only a check that depends on order
             // notices.
             std::swap_ranges(d.begin() + 4096, d.begin() + 4104, d.begin() + 4104);
         }},
        {"the same bit flipped in two words", [](std::vector<char>& d) {
             d[5000] ^= 0x10;
             // The bytes are 32 apart, so they sit at the same place within their 8-byte words and
             // the two flips cancel in an xor.
             d[5032] ^= 0x10;
         }},
        {"empty", [](std::vector<char>& d) { d.clear(); }},
        {"longer", [](std::vector<char>& d) { d.push_back(0); }},
    };
    for (const Case& c : cases) {
        std::vector<char> bytes = good;
        c.damage(bytes);
        // The temporary stream closes at the end of this statement, so the bytes are on disk
        // before Make reads them.
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        LogCapture log;
        ExpectSame(Make(r), want, c.what);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "is damaged")) << c.what;
        // Written again whole: the next load reads it without a word.
        LogCapture quiet;
        auto before = Texture::proceduralCacheStats();
        ExpectSame(Make(r), want, std::string(c.what) + ", then read");
        // A hit on the second load shows that the first one replaced the damaged file and did not
        // merely generate around it.
        EXPECT_EQ(Texture::proceduralCacheStats().hits - before.hits, 1) << c.what;
        EXPECT_EQ(quiet.Count(LogLevel::Warning), 0) << c.what;
    }
    // Another recipe's whole file under this recipe's name is not taken for it.
    fs::copy_file(otherFile, file, fs::copy_options::overwrite_existing);
    LogCapture log;
    // The copied file is whole, so a check of its bytes alone would accept it; it must also be
    // matched against the recipe asked for.
    ExpectSame(Make(r), want, "another recipe's file");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "is damaged"));
}

TEST_F(ProceduralCacheTest, WithoutAUsableFolderTexturesAreStillMade) {
    const Recipe& r = kRecipes[0];
    Made want = Fresh(r);
    // Off: nothing is written anywhere.
    Texture::SetProceduralCacheDir("");
    ExpectSame(Make(r), want, "cache off");
    EXPECT_FALSE(fs::exists(dir));
    // A file where the folder should be: the texture is made all the same.
    fs::create_directories(dir.parent_path());
    // A regular file now stands at the folder's path, so the "sub" folder under it cannot be
    // created.
    std::ofstream(dir.string()) << "in the way";
    Texture::SetProceduralCacheDir((dir / "sub").string());
    ExpectSame(Make(r), want, "unusable folder");
    fs::remove(dir);
}

}  // namespace bw::test
