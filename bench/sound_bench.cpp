// Sound, hints and dialogue against the 16.7 ms frame: 32 effects asked for in one frame while 32 play, a
// headless frame with 32 emitters, 8 ambient areas, 5 hints and a subtitle line (allocations after warm-up),
// and reading a 1,000-line hint file and a 100-dialogue file at start-up.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "engine/audio/AudioSystem.h"
#include "engine/base/Log.h"
#include "engine/core/Core.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Resources.h"
#include "engine/physics/Collider.h"
#include "engine/render/UI.h"
#include "game/core/TimeManager.h"
#include "game/presentation/DialogueManager.h"
#include "game/presentation/HintSystem.h"
#include "game/presentation/SoundManager.h"
#include "tests/support/CountingAllocator.h"

namespace bw {
namespace {

using SFX = SoundManager::SFX;

// An hour at a low rate: every emitter keeps playing through the whole run.
std::shared_ptr<AudioClip> Clip(const std::string& name, float seconds) {
    return std::make_shared<AudioClip>(name, 1, 1000, std::vector<float>(size_t(seconds * 1000), 0.05f));
}

template <class T, class C>
void Set(C* c, const char* name, T value) {
    *static_cast<T*>(c->GetTypeInfo().FindField(name)->Addr(static_cast<Component*>(c))) = value;
}

struct SoundWorld {
    std::unique_ptr<Engine> engine;
    SoundManager* sound = nullptr;

    SoundWorld() {
        Debug::SetConsoleEnabled(false);
        EngineConfig cfg;
        cfg.virtualClock = true;
        cfg.fixedFrameTime = 1.0 / 60.0;
        engine = std::make_unique<Engine>(cfg);
        PlayerPrefs::OpenInMemory();
        SceneManager::SetBuildList({"Main"});
        SceneManager::CreateScene("Main");
        AudioSystem::Initialize(AudioBackendChoice::Null);
        GameObject::Create("Time")->AddComponent<TimeManager>();
        GameObject* go = GameObject::Create("SoundManager");
        go->SetActive(false);
        sound = go->AddComponent<SoundManager>();
        sound->soundEffects().resize(SoundManager::EffectCount);
        auto hour = Clip("hour", 3600);
        for (int i = 0; i < SoundManager::EffectCount; ++i) {
            auto& e = sound->soundEffects()[size_t(i)];
            e.AudioClip = hour;
            e.MinDistance = 1;
            e.MaxDistance = float(10 + i);  // every type its own range, so emitters change curves
        }
        // Three takes, as the zombie's steps have.
        sound->soundEffects()[size_t(SFX::ZombieStep)].AudioClips = {hour, hour, hour};
        go->SetActive(true);
        engine->StepWith(1.0 / 60);
    }
    ~SoundWorld() {
        engine.reset();
        AudioSystem::Terminate();
        Debug::SetConsoleEnabled(true);
    }
    // Effects spread over the types and round the listener.
    void Spawn(int n) {
        for (int i = 0; i < n; ++i)
            sound->SpawnEffect(SFX((i * 7) % SoundManager::EffectCount), Vector3(float(i % 8) - 4, 1, float(i / 8)));
    }
};

// 32 effects asked for in one frame, with 32 already playing.
void BM_SpawnEffect32(benchmark::State& state) {
    SoundWorld w;
    w.Spawn(64);  // the pool grown to what the frame needs
    w.sound->ClearSoundCache();
    w.Spawn(32);
    long allocations = 0;
    for (auto _ : state) {
        test::AllocationCounter count;
        w.Spawn(32);
        allocations += count.count();
        state.PauseTiming();
        // The 32 just started stop again; the first 32 keep playing.
        int seen = 0;
        for (const auto& e : w.sound->pool().Pool())
            if (e && !e->Available() && ++seen > 32) e->gameObject().SetActive(false);
        state.ResumeTiming();
    }
    state.counters["pool"] = double(w.sound->pool().Size());
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_SpawnEffect32)->Unit(benchmark::kMicrosecond);

// The engine call underneath, for the ratio: 32 audio sources of the caller's own, already made and enabled,
// each given its clip, place, rolloff and settings and played, with 32 others playing, as SpawnEffect32 does
// through the pool.
void BM_RawSourcePlay32(benchmark::State& state) {
    SoundWorld w;
    w.Spawn(32);
    auto hour = Clip("hour", 3600);
    std::vector<AudioSource*> sources;
    for (int i = 0; i < 32; ++i) {
        GameObject* go = GameObject::Create("Raw");
        auto* s = go->AddComponent<AudioSource>();
        s->SetPlayOnAwake(false);
        sources.push_back(s);
    }
    AnimationCurve curve;
    long allocations = 0;
    for (auto _ : state) {
        test::AllocationCounter count;
        for (int i = 0; i < 32; ++i) {
            AudioSource* s = sources[size_t(i)];
            s->transform().SetPosition(Vector3(float(i % 8) - 4, 1, float(i / 8)));
            s->SetClip(hour);
            curve.keys = {Keyframe{0, 1, 0, 0}, Keyframe{1, 1, 0, 0}, Keyframe{float(10 + (i * 7) % 47), 0, 0, 0}};
            s->SetRolloffMode(AudioRolloffMode::Custom);
            s->SetCustomCurve(curve);
            s->SetVolume(1);
            s->SetPitch(1);
            s->SetSpatialBlend(1);
            s->Play();
        }
        allocations += count.count();
        state.PauseTiming();
        for (AudioSource* s : sources) s->Stop();
        state.ResumeTiming();
    }
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_RawSourcePlay32)->Unit(benchmark::kMicrosecond);

// A headless frame without rendering: 32 emitters playing, 8 ambient areas feeding 4 loops, 5 hints in the
// air and a subtitle line on screen.
void BM_PresentationFrame(benchmark::State& state) {
    SoundWorld w;
    w.Spawn(32);
    for (int i = 0; i < 4; ++i) {
        GameObject* loop = GameObject::Create("Loop");
        loop->SetActive(false);
        auto* s = loop->AddComponent<AudioSource>();
        s->SetClip(Clip("loop", 4));
        s->SetLoop(true);
        auto* c = loop->AddComponent<AudioSourceController>();
        loop->SetActive(true);
        for (int k = 0; k < 2; ++k) {
            GameObject* a = GameObject::Create("Area");
            a->SetActive(false);
            a->transform().SetPosition({float(i * 20 + k * 6), 0, 0});
            a->AddComponent<BoxCollider>()->SetSize({10, 4, 10});
            auto* area = a->AddComponent<AmbientSoundArea>();
            Set(area, "_ambientSource", Ref<AudioSourceController>(c));
            Set(area, "_isPlayerIn", true);
            a->SetActive(true);
        }
    }
    // Five hint texts in a file of their own.
    const auto root = std::filesystem::temp_directory_path() / ("bw_sound_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(root / "text");
    std::ofstream(root / "text" / "hints_en.txt") << "a One.\nb Two.\nc Three.\nd Four.\ne Five.\n";
    Resources::SetContentRoot(root);
    GameObject* hints = GameObject::Create("Hints");
    hints->SetActive(false);
    auto* h = hints->AddComponent<HintSystem>();
    Set(h, "_hintsFiles", std::vector<std::string>{"text/hints_en"});
    hints->SetActive(true);
    GameObject* dialogue = GameObject::Create("Dialogue");
    dialogue->SetActive(false);
    auto* d = dialogue->AddComponent<DialogueManager>();
    d->SubtitlesTextUI = GameObject::Create("Subtitle", &dialogue->transform())->AddComponent<Text>();
    dialogue->SetActive(true);
    w.engine->StepWith(1.0 / 60);
    long frame = 0;
    auto refresh = [&] {
        // Hints live 8 s: ask again once they are gone, so five are nearly always in the air; keep a line on screen.
        for (const char* k : {"a", "b", "c", "d", "e"}) h->ShowHint(k, false);
        d->ShowLine("The key to the yard stays behind the books.");
    };
    refresh();
    for (int i = 0; i < 300; ++i, ++frame) w.engine->StepWith(1.0 / 60);  // warm-up
    long allocations = 0;
    for (auto _ : state) {
        if (++frame % 490 == 0) {
            state.PauseTiming();
            refresh();
            state.ResumeTiming();
        }
        test::AllocationCounter count;
        w.engine->StepWith(1.0 / 60);
        allocations += count.count();
    }
    state.counters["hints"] = double(h->VisibleHints().size());
    std::filesystem::remove_all(root);
    state.counters["allocs_per_frame"] = double(allocations) / double(state.iterations());
}
BENCHMARK(BM_PresentationFrame)->Unit(benchmark::kMicrosecond);

std::string HintFile(int lines) {
    std::string s;
    for (int i = 0; i < lines; ++i)
        s += "hint-" + std::to_string(i % 300) + "\tSomething creaks  above that door, and it is not the wind.\r\n";
    return s;
}

std::string DialogueFile(int dialogues) {
    std::string s;
    for (int i = 0; i < dialogues; ++i) {
        s += ":dialog\n\tID: record_" + std::to_string(i) + "\n\tAudioFile: record_" + std::to_string(i) +
             ".wav\n\tSubtitles\n";
        for (int k = 0; k < 6; ++k)
            s += "\t\tLine\n\t\t\tStarts: " + std::to_string(k * 5) + "\n\t\t\tText: Day forty. The subject no longer sleeps.\n";
    }
    return s;
}

void BM_ReadHintFile1000(benchmark::State& state) {
    const std::string text = HintFile(1000);
    for (auto _ : state) {
        HintSystem::HintTable t;
        HintSystem::ReadHintFile(text, t);
        benchmark::DoNotOptimize(t);
    }
}
BENCHMARK(BM_ReadHintFile1000)->Unit(benchmark::kMicrosecond);

void BM_ReadDialogueFile100(benchmark::State& state) {
    const std::string text = DialogueFile(100);
    Debug::SetConsoleEnabled(false);
    for (auto _ : state) {
        DialogueManager::DialogueTable t;
        DialogueManager::ReadDialogueFile(text, "dialogues_en", t);
        benchmark::DoNotOptimize(t);
    }
    Debug::SetConsoleEnabled(true);
}
BENCHMARK(BM_ReadDialogueFile100)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace bw

BENCHMARK_MAIN();
