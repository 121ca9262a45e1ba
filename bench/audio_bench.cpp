// Benchmarks for engine/audio: the per-frame update of 32 playing sources, and synthesising clips.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Synth.h"
#include "engine/core/Core.h"

namespace {

using namespace bw;

// 32 looping positional sources on the custom curve around a turning listener, as in a busy room.
struct Room {
    std::unique_ptr<Engine> engine;
    std::vector<AudioSource*> sources;
    Transform* head = nullptr;

    AudioBackend* device = nullptr;

    // mode 0: silent device; 1: OpenAL's null driver; 2: OpenAL loopback, mixed on this thread;
    // 3: the loopback with head-related filters and the room reverb on.
    Room(int mode, int count) {
        EngineConfig cfg;
        cfg.virtualClock = true;
        engine = std::make_unique<Engine>(cfg);
        SceneManager::SetBuildList({"Bench"});
        SceneManager::CreateScene("Bench");
        std::string error;
        std::unique_ptr<AudioBackend> dev;
        if (mode == 1) {
            setenv("ALSOFT_DRIVERS", "null", 1);
            dev = CreateOpenALAudioBackend(64, &error);
        } else if (mode == 2) {
            dev = CreateOpenALLoopbackBackend(64, 44100, &error);
        } else if (mode == 3) {
            dev = CreateOpenALLoopbackBackend(64, 44100, &error, HrtfMode::On);
            if (dev) {
                ReverbParams cellar;
                ReverbParams::Preset("cellar", cellar);
                dev->SetReverb(cellar);
            }
        } else {
            dev = CreateNullAudioBackend(64);
        }
        if (!dev) std::abort();
        device = dev.get();
        AudioSystem::Initialize(std::move(dev));
        auto clip = std::make_shared<AudioClip>("loop", 1, 22050, std::vector<float>(22050, 0.1f));
        GameObject* cam = GameObject::Create("Camera");
        cam->AddComponent<AudioListener>();
        head = &cam->transform();
        for (int i = 0; i < count; ++i) {
            GameObject* go = GameObject::Create("Source");
            go->transform().SetPosition({float(i % 8) * 2.0f - 7.0f, 1.0f, float(i / 8) * 3.0f - 4.0f});
            auto* s = go->AddComponent<AudioSource>();
            s->SetClip(clip);
            s->SetLoop(true);
            s->SetSpatialBlend(1.0f);
            s->SetMinDistance(1.0f);
            s->SetMaxDistance(20.0f);
            s->SetRolloffMode(AudioRolloffMode::Custom);
            s->SetCustomCurve(MakeRolloffCurve(1.0f, 20.0f));
            s->Play();
            sources.push_back(s);
        }
    }
    ~Room() {
        engine.reset();
        AudioSystem::Terminate();
    }
};

void UpdateSources(benchmark::State& state, int mode) {
    Room room(mode, static_cast<int>(state.range(0)));
    std::vector<float> mix(735 * 2); // one 60 Hz frame of 44.1 kHz stereo
    float yaw = 0;
    for (auto _ : state) {
        yaw += 1.0f;
        room.head->SetEulerAngles({0, yaw, 0});
        AudioSystem::Get().Tick(1.0 / 60.0);
        if (mode >= 2) room.device->RenderStereo(mix.data(), 735);
    }
    benchmark::DoNotOptimize(mix.data());
    // Read while the room's device is still the audio system's: once the room goes, the system falls back
    // to a silent device that has neither HRTF nor reverb.
    AudioBackend& backend = AudioSystem::Get().mixer().backend();
    state.counters["voices"] = AudioSystem::Get().mixer().activeVoices();
    if (mode == 3) {
        state.counters["hrtf"] = backend.hrtfActive() ? 1 : 0;
        state.counters["reverb"] = backend.hasReverb() ? 1 : 0;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The main thread's work per frame: gains, positions and the clock.
void BM_AudioFrame_Null(benchmark::State& state) { UpdateSources(state, 0); }
// The same plus the OpenAL calls (its null driver mixes on its own thread).
void BM_AudioFrame_OpenAL(benchmark::State& state) { UpdateSources(state, 1); }
// Update plus OpenAL mixing one frame of 44.1 kHz stereo on this thread: the whole cost of a frame.
void BM_AudioFrame_OpenALMix(benchmark::State& state) { UpdateSources(state, 2); }
// 96 sources on 64 device channels: the channel hand-over among virtual voices included.
BENCHMARK(BM_AudioFrame_Null)->Arg(32)->Arg(96)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AudioFrame_OpenAL)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AudioFrame_OpenALMix)->Arg(32)->Unit(benchmark::kMicrosecond);
// The same with HRTF and the cellar's reverb: what a headset player's frame costs.
void BM_AudioFrame_OpenALMixHrtfReverb(benchmark::State& state) { UpdateSources(state, 3); }
BENCHMARK(BM_AudioFrame_OpenALMixHrtfReverb)->Arg(32)->Unit(benchmark::kMicrosecond);

// Load-time cost of the recipes (they are synthesised when first loaded).
void BM_SynthesizeRecipe(benchmark::State& state, const char* name) {
    const auto path = std::filesystem::path(BW_SOURCE_DIR) / "content" / "audio" / (std::string(name) + ".json");
    double seconds = 0;
    for (auto _ : state) {
        ClipResult r = LoadRecipeFile(path);
        if (!r) std::abort();
        seconds = r.clip->length();
        benchmark::DoNotOptimize(r.clip->data().data());
    }
    state.counters["clip_s"] = seconds;
}
BENCHMARK_CAPTURE(BM_SynthesizeRecipe, ZombieRoar, "ZombieRoar")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SynthesizeRecipe, Thunder, "Thunder")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SynthesizeRecipe, IntroMusic, "IntroMusic")->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
