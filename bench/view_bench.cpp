// The rendered frame of the running game at 1280 x 720 on this machine's GL (llvmpipe here): the menu, the
// first zone at the new game's start, the same with the equipment's panel open on six items, the corridor
// and the creature yard at their checkpoints, each mono and stereo (the rig's eye cameras side by side), with
// 4x multisampling and without, with the custom light's shadow and without. Counters: draw calls and triangles
// per eye (the open panel's own are the difference between its view and the first zone's), and the shadow
// pass's cube faces and draws (once a frame).
// The game starts once per view and multisampling setting; repetitions reuse it.
// `bench_view_bench --shot DIR` also writes one PNG per benchmark into DIR.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/Core.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/platform/Application.h"
#include "engine/render/RenderDevice.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Stereo.h"
#include "game/Register.h"
#include "game/flow/GameController.h"
#include "game/player/Equipment.h"
#include "game/vr/VRController.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

std::string g_shotDir;

enum View { Menu, Beginning, BeginningPanel, Corridor, Yard };
const char* const kViewNames[] = {"menu", "TheBeginning", "TheBeginning_panel", "FirstPart_Corridor", "CreatureYard"};

// Six of the game's items, as their templates describe them, into the equipment, and the panel opened.
bool OpenPanel() {
    Equipment* e = Equipment::InstanceExists() ? Equipment::Instance() : nullptr;
    if (!e) return false;
    const char* meshes[] = {"key", "lid", "picklock", "pipe", "disk", "coal"};
    auto material = Resources::Load<Material>("materials/equipment_item");
    for (int i = 0; i < 6; ++i) {
        EquipmentObject o;
        o.Object = GameObject::Create(meshes[i]);
        o.Object->SetActive(false);
        o.Mesh = Resources::Load<Mesh>(std::string("meshes/items/") + meshes[i]);
        o.Material = material;
        o.ContourColor = Color(1, 0.85f, 0.4f, 1);
        o.ID = Equipment_ID(i);
        if (!o.Mesh) return false;
        e->AddToEquipment(o);
    }
    e->Show([](Equipment_ID) { return EquipmentOnUseReturn::WRONG_ITEM; }, nullptr, nullptr, nullptr, nullptr, false);
    return e->IsShown;
}

struct Game {
    std::unique_ptr<Application> app;
    int view = -1, msaa = 0;
    fs::path prefs;
    std::string error;

    template <class Done>
    bool Until(Done done, int maxFrames) {
        for (int i = 0; i < maxFrames && !done(); ++i) app->Frame();
        return done();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) app->Frame();
    }
    void Close() {
        if (app) app->Shutdown();
        app.reset();
        if (!prefs.empty()) fs::remove(prefs);
        Stereo::Reset();
    }
    bool Open(int v, int samples) {
        Close();
        view = v;
        msaa = samples;
        // The sample count is the "Antialiasing" preference, read when the window opens.
        prefs = fs::temp_directory_path() / ("bw_bench_view_" + std::to_string(::getpid()) + ".sqlite");
        fs::remove(prefs);
        PlayerPrefs::Open(prefs.string());
        PlayerPrefs::SetInt("Antialiasing", samples);
        PlayerPrefs::Save();
        PlayerPrefs::Close();
        AppOptions o;
        o.headless = true;
        o.noAudio = true;
        o.prefsPath = prefs.string();
        o.fixedDt = 1.0 / 60.0;
        o.width = 1280;
        o.height = 720;
        o.sizeGiven = true;
        o.content = (fs::path(BW_SOURCE_DIR) / "content").string();
        app = std::make_unique<Application>(o);
        app->SetGameSetup([](Application& a) { SetUpGame(a); });
        if (!app->Init()) return Fail("the game did not start");
        if (!Until([] { return SceneManager::IsSceneLoaded("NewMenu"); }, 6000)) return Fail("no menu");
        Frames(180);  // the intro's fade is over, the study lit
        if (v == Menu) return true;
        GameController::Instance()->StartNewGame();
        if (!Until([] { return SceneManager::IsSceneLoaded("TheBeginning"); }, 6000)) return Fail("no first zone");
        Frames(180);
        if (v == Beginning) return true;
        if (v == BeginningPanel) {
            if (!OpenPanel()) return Fail("the equipment did not open");
            Frames(30);
            return true;
        }
        // The corridor and the creature yard: the rig stands at the zone's checkpoint (once the zone is in,
        // where its checkpoint lives), or at its entry before that.
        const char* zone = v == Corridor ? "FirstPart_Corridor" : "CreatureYard";
        const char* checkpoint = v == Corridor ? "CP_Corridor" : "CP_Yard";
        const Vector3 entry = v == Corridor ? Vector3(41, 0.9f, 0) : Vector3(295, 0.9f, -3);
        VRController* rig = VRController::Instance();
        if (!rig) return Fail("no rig");
        auto standAtCheckpoint = [&] {
            GameObject* cp = GameObject::Find(checkpoint);
            if (!cp) return false;
            rig->transform().SetPosition(cp->transform().position());
            rig->transform().SetRotation(cp->transform().rotation());
            return true;
        };
        if (!standAtCheckpoint()) rig->transform().SetPosition(entry);
        if (!Until([zone] { return SceneManager::IsSceneLoaded(zone); }, 6000)) return Fail(std::string("no ") + zone);
        Frames(180);
        standAtCheckpoint();
        Frames(30);
        return true;
    }
    bool Fail(const std::string& why) {
        error = why;
        Close();
        return false;
    }
};

Game& TheGame() {
    static Game g;
    return g;
}

void BM_View(benchmark::State& state) {
    const bool stereo = state.range(0) != 0;
    const bool shadows = state.range(1) != 0;
    const int view = int(state.range(2)), msaa = int(state.range(3));
    Game& g = TheGame();
    if ((g.view != view || g.msaa != msaa || !g.app) && !g.Open(view, msaa)) {
        state.SkipWithError(g.error.c_str());
        return;
    }
    // The rig asks for two eyes on every headset type it renders both for; the display offers them.
    Stereo::SetAvailable(stereo);
    PlayerPrefs::SetInt("Shadows", shadows ? 1 : 0);  // read every frame
    g.Frames(10);
    RenderSystem* rs = RenderSystem::Instance();
    for (auto _ : state) {
        g.app->Frame();
        rs->device()->Finish();  // llvmpipe works asynchronously: count the whole frame
    }
    const RenderStats& s = rs->lastFrameStats();
    const int eyes = Stereo::active() ? 2 : 1;
    if (stereo != Stereo::active()) state.SkipWithError("the rig did not take the stereo display as asked");
    state.counters["draws_per_eye"] = double(s.drawCalls) / eyes;
    state.counters["tris_per_eye"] = double(s.triangles) / eyes;
    state.counters["shadow_faces"] = s.shadowFaces;
    state.counters["shadow_draws"] = s.shadowDrawCalls;
    state.SetLabel(std::string(kViewNames[view]) + (stereo ? " stereo" : " mono") + " msaa " + std::to_string(msaa) +
                   (shadows ? " shadows" : ""));
    if (!g_shotDir.empty()) {
        fs::create_directories(g_shotDir);
        std::string path = g_shotDir + "/" + kViewNames[view] + (stereo ? "_stereo" : "_mono") + "_msaa" +
                           std::to_string(msaa) + (shadows ? "_shadows" : "") + ".png";
        std::string err;
        rs->SaveScreenshot(path, &err);
    }
}
// The game restarts only when the view or the sample count changes: each view's game serves its mono and
// stereo runs with and without the shadow (and all their repetitions) before the next starts.
BENCHMARK(BM_View)
    ->ArgNames({"stereo", "shadows", "view", "msaa"})
    ->ArgsProduct({{0, 1}, {1, 0}, {Menu, Beginning, BeginningPanel, Corridor, Yard}, {4, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

}  // namespace
}  // namespace bw

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--shot") == 0 && i + 1 < argc) {
            bw::g_shotDir = argv[i + 1];
            for (int k = i; k + 2 <= argc; ++k) argv[k] = argv[k + 2];
            argc -= 2;
            break;
        }
    bw::Debug::SetConsoleEnabled(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    bw::TheGame().Close();
    benchmark::Shutdown();
    return 0;
}
