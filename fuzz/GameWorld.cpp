#include "GameWorld.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "FuzzCommon.h"
#include "engine/audio/AudioClip.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/zone/ZoneBuilder.h"
#include "game/Register.h"

namespace bw::fuzz {

namespace fs = std::filesystem;

namespace {
// Never destroyed at exit (the engine's own statics, some made while the inputs ran, may be gone by then);
// the plain replay driver shuts it down itself while everything still stands, so leak detection sees a
// clean teardown.
GameWorld* g_world = nullptr;
}  // namespace

GameWorld& GameWorld::Get() {
    if (!g_world) g_world = new GameWorld();
    return *g_world;
}

void GameWorld::Shutdown() {
    delete g_world;
    g_world = nullptr;
}

GameWorld::GameWorld() {
    QuietLog();
    const fs::path content = ContentRoot();
    // Every input rewrites the scene file: in memory when the machine has a tmpfs, not on the disk.
    std::error_code shm;
    const fs::path tmp = fs::is_directory("/dev/shm", shm) ? fs::path("/dev/shm") : fs::temp_directory_path();
    _root = (tmp / ("bw_fuzz_" + std::to_string(::getpid()))).string();
    fs::remove_all(_root);
    // A copy, not links: the resource paths may not lead out of the content root, and links would.
    fs::copy(content, _root, fs::copy_options::recursive);
    WriteScene(R"({"objects": []})");

    AppOptions o;
    o.headless = true;
    o.noRender = true;
    o.noAudio = true;
    o.fixedDt = 1.0 / 60.0;
    o.memoryPrefs = true;
    o.content = _root;
    _app = std::make_unique<Application>(o);
    _app->SetGameSetup([](Application& a) { SetUpGame(a); });
    if (!_app->Init()) std::abort();
    // The static light bake only colours vertices nobody draws here, and a zone's bake costs more than the rest
    // of its load; the builder's output it reads is what the scene target checks.
    SetStaticLightBaker({});
    static std::string root = _root;
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(root, ec);
    });
    std::vector<std::string> build = SceneManager::buildList();
    build.push_back("Fuzz");
    SceneManager::SetBuildList(build);
    Frames(30);
    PinContentAssets();
}

void GameWorld::PinContentAssets() {
    // An unloaded zone drops every asset nobody holds, so without this each input that names the checkout's
    // materials and sounds generated their textures and synthesised their recipes again: most of an
    // execution's time, spent in loaders that have fuzz targets of their own.
    auto each = [&](const char* folder, const char* suffix, auto load) {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(fs::path(_root) / folder, ec)) {
            std::string rel = fs::relative(e.path(), _root, ec).generic_string();
            if (!e.is_regular_file() || !rel.ends_with(suffix)) continue;
            rel.resize(rel.size() - std::string_view(suffix).size());
            if (auto asset = load(rel)) _pinned.push_back(std::move(asset));
        }
    };
    auto material = [](const std::string& p) { return std::shared_ptr<void>(Resources::Load<Material>(p)); };
    each("materials", ".material.json", material);
    each("prefabs", ".material.json", material);
    each("audio", ".json", [](const std::string& p) { return std::shared_ptr<void>(Resources::Load<AudioClip>(p)); });
    each("audio", ".wav", [](const std::string& p) { return std::shared_ptr<void>(Resources::Load<AudioClip>(p)); });
    each("meshes", ".mesh", [](const std::string& p) { return std::shared_ptr<void>(Resources::Load<Mesh>(p)); });
}

void GameWorld::WriteScene(const std::string& text) {
    std::ofstream(fs::path(_root) / "scenes" / "Fuzz.scene.json", std::ios::binary | std::ios::trunc) << text;
}

void GameWorld::Frames(int n) {
    for (int i = 0; i < n; ++i) {
        SceneManager::FinishPendingLoads();
        _app->Frame();
    }
}

}  // namespace bw::fuzz

extern "C" void BwFuzzReplayFinished() { bw::fuzz::GameWorld::Shutdown(); }
