// Frame cost of the RenderTest scene at 1280 x 720 on the headless context, mono and stereo,
// the cost of building the static batch of a 2,000-box room, and the load-time cost of the materials' textures.
// `bench_render_bench --shot DIR` also writes one PNG per mode into DIR.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/base/Log.h"
#include "engine/core/Core.h"
#include "engine/platform/GLContext.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Renderers.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/render/Texture.h"

namespace {
using namespace bw;

std::string g_shotDir;

GLContext* Context() {
    static GLContext* ctx = [] {
        std::string err;
        GLContext* c = GLContext::CreateSurfaceless(&err).release();
        if (!c || !LoadGLFrom(*c)) {
            std::fprintf(stderr, "no headless GL context: %s\n", err.c_str());
            return static_cast<GLContext*>(nullptr);
        }
        std::printf("GL renderer: %s\n", c->renderer().c_str());
        return c;
    }();
    return ctx;
}

struct World {
    std::unique_ptr<Engine> engine;
    std::unique_ptr<RenderSystem> rs;
    bool Open(bool stereo, int w, int h) {
        if (!Context()) return false;
        EngineConfig cfg;
        cfg.virtualClock = true;
        engine = std::make_unique<Engine>(cfg);
        RenderOptions o;
        o.headless = true;
        o.width = w;
        o.height = h;
        o.stereo = stereo;
        rs = std::make_unique<RenderSystem>(o);
        std::string err;
        if (!rs->Init(&err)) return false;
        engine->AddSystem(rs.get());
        return true;
    }
    ~World() {
        if (engine) engine->RemoveSystem(rs.get());
        engine.reset();
        if (rs) rs->Shutdown();
    }
};

// The rig's two eye cameras under the scene's camera, as the player's rig carries them.
void AddEyeCameras() {
    Camera* main = Camera::main();
    if (!main) return;
    for (auto [tag, x] : {std::pair{"LeftEye", -0.032f}, std::pair{"RightEye", 0.032f}}) {
        GameObject* eye = GameObject::Create(tag, &main->transform());
        eye->SetTag(tag);
        eye->transform().SetLocalPosition({x, 0, 0});
        Camera* c = eye->AddComponent<Camera>();
        c->fieldOfView = main->fieldOfView;
        c->nearClipPlane = main->nearClipPlane;
        c->farClipPlane = main->farClipPlane;
        c->backgroundColor = main->backgroundColor;
        c->clearFlags = main->clearFlags;
    }
}

void SceneFrame(benchmark::State& state, bool stereo, bool eyes = false) {
    World w;
    if (!w.Open(stereo, 1280, 720)) {
        state.SkipWithError("no headless GL context");
        return;
    }
    RegisterRenderComponents();
    Resources::SetContentRoot(std::filesystem::path(BW_SOURCE_DIR) / "content");
    SceneManager::SetBuildList({"RenderTest"});
    if (!SceneManager::LoadScene("RenderTest")) {
        state.SkipWithError("RenderTest did not load");
        return;
    }
    if (eyes) AddEyeCameras();
    for (int i = 0; i < 30; ++i) w.engine->Step();  // particles reach their steady count
    for (auto _ : state) {
        w.engine->Step();
        w.rs->device()->Finish();  // llvmpipe works asynchronously: count the whole frame
    }
    const RenderStats& s = w.rs->lastFrameStats();
    state.counters["draw_calls"] = s.drawCalls;
    state.counters["triangles"] = s.triangles;
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    if (!g_shotDir.empty()) {
        std::filesystem::create_directories(g_shotDir);
        std::string path = g_shotDir + (stereo ? "/RenderTest_stereo.png" : "/RenderTest_mono.png");
        std::string err;
        if (!w.rs->SaveScreenshot(path, &err)) std::fprintf(stderr, "%s\n", err.c_str());
    }
}

void BM_RenderTestMono(benchmark::State& s) { SceneFrame(s, false); }
void BM_RenderTestStereo(benchmark::State& s) { SceneFrame(s, true); }
void BM_RenderTestStereoEyeCameras(benchmark::State& s) { SceneFrame(s, true, true); }
BENCHMARK(BM_RenderTestMono)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RenderTestStereo)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_RenderTestStereoEyeCameras)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// 2,000 static boxes in two materials: the frame cost once batched.
void BM_BatchedRoom(benchmark::State& state) {
    World w;
    if (!w.Open(false, 1280, 720)) {
        state.SkipWithError("no headless GL context");
        return;
    }
    SceneManager::CreateScene("Room");
    GameObject* camGo = GameObject::Create("Camera");
    camGo->SetTag("MainCamera");
    camGo->transform().SetPosition({0, 1.6f, -2});
    camGo->AddComponent<Camera>();
    auto box = Mesh::CreateBox();
    auto a = std::make_shared<Material>(Shader::Find("Lit"));
    auto b = std::make_shared<Material>(Shader::Find("Lit"));
    for (int i = 0; i < 2000; ++i) {
        GameObject* go = GameObject::Create("Box");
        go->SetStatic(true);
        go->transform().SetPosition({float(i % 50) * 0.5f - 12, float(i / 50 % 4) * 0.5f, float(i / 200) * 0.5f + 2});
        go->transform().SetLocalScale({0.4f, 0.4f, 0.4f});
        auto* r = go->AddComponent<MeshRenderer>();
        r->mesh = box;
        r->SetSharedMaterial(i % 2 ? a : b);
    }
    w.engine->Step();
    for (auto _ : state) w.engine->Step();
    state.counters["draw_calls"] = w.rs->lastFrameStats().drawCalls;
    state.counters["triangles"] = w.rs->lastFrameStats().triangles;
}
BENCHMARK(BM_BatchedRoom)->Unit(benchmark::kMillisecond)->UseRealTime();

// Load-time cost of a building material's textures: the 512-texel brick alone and with its normal and
// roughness maps as the generator makes them (the cache off), and the maps read back from the cache folder.
void BM_ProceduralBrick512(benchmark::State& state) {
    const int mode = int(state.range(0));
    const std::string keep = Texture::proceduralCacheDir();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bw_bench_texcache";
    Texture::SetProceduralCacheDir(mode == 2 ? dir.string() : std::string());
    const Color a(0.55f, 0.22f, 0.14f, 1), b(0.45f, 0.42f, 0.38f, 1);
    if (mode == 2) Texture::CreateProceduralMaps("brick", 512, 7, a, b);  // warm
    for (auto _ : state) {
        if (mode != 0) {
            auto m = Texture::CreateProceduralMaps("brick", 512, 7, a, b);
            benchmark::DoNotOptimize(m.normal.get());
        } else {
            auto t = Texture::CreateProcedural("brick", 512, 7, a, b);
            benchmark::DoNotOptimize(t.get());
        }
    }
    state.SetLabel(mode == 0 ? "made, plain" : mode == 1 ? "made, with maps" : "read from the cache, with maps");
    Texture::SetProceduralCacheDir(keep);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ProceduralBrick512)->ArgName("mode")->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// The materials a zone streaming in loads (those its scene file names, the asset cache emptied between
// rounds), or every material of the content: their procedural textures made by the generator, against read
// back from the cache folder.
const char* const kMaterialSets[] = {"all", "TheBeginning", "FirstPart_Corridor", "CreatureYard", "NewMenu"};

std::vector<std::string> MaterialsOf(const std::filesystem::path& content, int set) {
    std::vector<std::string> names;
    if (set == 0) {
        for (const auto& e : std::filesystem::directory_iterator(content / "materials")) {
            std::string f = e.path().filename().string();
            const std::string ext = ".material.json";
            if (f.size() > ext.size() && f.compare(f.size() - ext.size(), ext.size(), ext) == 0)
                names.push_back("materials/" + f.substr(0, f.size() - ext.size()));
        }
        return names;
    }
    std::ifstream in(content / "scenes" / (std::string(kMaterialSets[set]) + ".scene.json"));
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    const std::string mark = "\"materials/";
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + 1)) {
        const size_t end = text.find('"', at + 1);
        if (end == std::string::npos) break;
        std::string n = text.substr(at + 1, end - at - 1);
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    }
    return names;
}

void BM_ZoneMaterialsLoad(benchmark::State& state) {
    const int set = int(state.range(0));
    const bool cached = state.range(1) != 0;
    // A device current, as in the rendered game: without one the pixels would wait for their first read.
    if (!Context()) {
        state.SkipWithError("no headless GL context");
        return;
    }
    RenderDevice device;
    if (std::string err; !device.Init(64, 64, &err)) {
        state.SkipWithError(err.c_str());
        return;
    }
    const std::string keep = Texture::proceduralCacheDir();
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "bw_bench_texcache_materials";
    Texture::SetProceduralCacheDir(cached ? dir.string() : std::string());
    RegisterRenderAssetLoaders();
    const std::filesystem::path content = std::filesystem::path(BW_SOURCE_DIR) / "content";
    Resources::SetContentRoot(content);
    const std::vector<std::string> names = MaterialsOf(content, set);
    auto round = [&] {
        std::vector<std::shared_ptr<Material>> held;
        for (const std::string& n : names) held.push_back(Resources::Load<Material>(n));
        benchmark::DoNotOptimize(held.data());
        held.clear();
        Resources::UnloadUnusedAssets();
    };
    if (cached) round();  // warm
    const auto before = Texture::proceduralCacheStats();
    for (auto _ : state) round();
    const auto after = Texture::proceduralCacheStats();
    state.counters["materials"] = double(names.size());
    state.counters["textures_made"] = benchmark::Counter(double(after.misses - before.misses), benchmark::Counter::kAvgIterations);
    state.counters["files_read"] = benchmark::Counter(double(after.hits - before.hits), benchmark::Counter::kAvgIterations);
    state.SetLabel(kMaterialSets[set]);
    Texture::SetProceduralCacheDir(keep);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_ZoneMaterialsLoad)
    ->ArgNames({"zone", "cached"})
    ->ArgsProduct({{0, 1, 2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// Twenty of the dead in one view, each its skinned corpse of 2,070 vertices on 20 bones, every bone moving
// every frame as a walk moves it. Arg 0: the CPU side alone (reading the bones into the palettes: what the
// frame pays before the GPU); arg 1: the whole frame at 1280 x 720, palettes sent and drawn, with the custom
// light's shadow; arg 2: the same meshes drawn rigid (each turning a little every frame, so the shadow is
// drawn anew as for moving figures), the baseline the skinning costs are set against.
// Report the times as shares of the 16.7 ms frame.
void BM_SkinnedZombies(benchmark::State& state) {
    const int mode = int(state.range(0));
    World w;
    if (!w.Open(false, 1280, 720)) {
        state.SkipWithError("no headless GL context");
        return;
    }
    RegisterRenderComponents();
    Resources::SetContentRoot(std::filesystem::path(BW_SOURCE_DIR) / "content");
    SceneManager::CreateScene("Yard");
    auto mesh = Resources::Load<Mesh>("meshes/figures/Zombie");
    auto text = Resources::ReadFile("prefabs/figures/Humanoid.prefab.json");
    if (!mesh || !text) {
        state.SkipWithError("the zombie's mesh or figure is missing");
        return;
    }
    std::vector<std::string> bones;
    const nlohmann::json figure = nlohmann::json::parse(*text);
    for (const auto& c : figure["object"]["components"])
        if (c.value("type", "") == "SkinnedMeshRenderer") bones = c["fields"]["bones"].get<std::vector<std::string>>();
    GameObject* camGo = GameObject::Create("Camera");
    camGo->SetTag("MainCamera");
    camGo->transform().SetPosition({0, 1.6f, -4});
    camGo->AddComponent<Camera>();
    Shader::SetGlobalVector("_LightPositionRadius", Vector4(0, 2.5f, -2, 1.0f / 100));
    Shader::SetGlobalVector("_LightColorIntensity", Vector4(1, 0.9f, 0.8f, 6));
    Shader::SetGlobalVector("_LightAngleScaleOffset", Vector4(1, 2, 0, 0));
    Shader::SetGlobalVector("_LightForward", Vector4(0, 0, 1, 0));
    auto material = std::make_shared<Material>(Shader::Find("Lit"));
    std::vector<SkinnedMeshRenderer*> figures;
    std::vector<Transform*> moving;
    for (int i = 0; i < 20; ++i) {
        GameObject* go = GameObject::Create("Zombie");
        go->transform().SetPosition({float(i % 5) * 0.9f - 1.8f, 0, float(i / 5) * 1.2f});
        if (mode == 2) {
            moving.push_back(&go->transform());  // moved every frame, so its shadow is drawn anew as a figure's is
            auto* r = go->AddComponent<MeshRenderer>();
            r->mesh = mesh;
            r->SetSharedMaterial(material);
            continue;
        }
        GameObject* armature = GameObject::Create("Armature", &go->transform());
        std::map<std::string, Transform*> made;
        for (size_t b = 0; b < bones.size(); ++b) {
            const std::string& path = bones[b];
            size_t slash = path.rfind('/');
            Transform* parent = slash == std::string::npos ? &armature->transform() : made[path.substr(0, slash)];
            GameObject* bone = GameObject::Create(path.substr(slash == std::string::npos ? 0 : slash + 1), parent);
            // Rest places from the bind poses (translations: the rig rests unrotated).
            Vector3 rest = -mesh->bindPoses()[b].GetPosition();
            Vector3 parentRest = slash == std::string::npos ? Vector3::zero() : -mesh->bindPoses()[size_t(std::find(bones.begin(), bones.end(), path.substr(0, slash)) - bones.begin())].GetPosition();
            bone->transform().SetLocalPosition(rest - parentRest);
            made[path] = &bone->transform();
            moving.push_back(&bone->transform());
        }
        auto* r = go->AddComponent<SkinnedMeshRenderer>();
        r->mesh = mesh;
        r->rootBone = "Armature";
        r->bones = bones;
        r->SetSharedMaterial(material);
        figures.push_back(r);
    }
    int frame = 0;
    auto animate = [&] {
        ++frame;
        for (size_t k = 0; k < moving.size(); ++k)
            moving[k]->SetLocalRotation(Quaternion::Euler(12 * std::sin(float(frame) * 0.05f + float(k)), 0, 0));
    };
    for (int i = 0; i < 10; ++i) {
        animate();
        w.engine->Step();
    }
    w.rs->device()->Finish();
    for (auto _ : state) {
        state.PauseTiming();
        animate();  // the animation system's share, not the skin's
        state.ResumeTiming();
        if (mode == 0) {
            for (SkinnedMeshRenderer* r : figures) r->UpdatePalette();
        } else {
            w.engine->Step();
            w.rs->device()->Finish();
        }
    }
    state.counters["draw_calls"] = w.rs->lastFrameStats().drawCalls;
    state.counters["triangles"] = w.rs->lastFrameStats().triangles;
    state.counters["skin_uploads"] = w.rs->lastFrameStats().skinUploads;
}
BENCHMARK(BM_SkinnedZombies)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc) {
            g_shotDir = argv[i + 1];
            for (int k = i; k + 2 <= argc; ++k) argv[k] = argv[k + 2];
            argc -= 2;
            break;
        }
    bw::Debug::SetConsoleEnabled(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
