// The audio frame allocates nothing: counted with a replaced global operator new.
// Replacing the global allocator is the point of this test; g++ cannot see that malloc and free pair up.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Core.h"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
} // namespace

// Every plain form goes through malloc/free, so memory from one form may be released by another.
static void* CountedAlloc(std::size_t n) noexcept {
    if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(n ? n : 1);
}
void* operator new(std::size_t n) {
    if (void* p = CountedAlloc(n)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
    if (void* p = CountedAlloc(n)) return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return CountedAlloc(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return CountedAlloc(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace bw {
namespace {

TEST(AudioFrame, ThirtyTwoSourcesAndOneShotsUpdateWithoutAllocating) {
    EngineConfig cfg;
    cfg.virtualClock = true;
    auto engine = std::make_unique<Engine>(cfg);
    SceneManager::SetBuildList({"Main"});
    SceneManager::CreateScene("Main");
    AudioSystem::Initialize(AudioBackendChoice::Null);
    auto loop = std::make_shared<AudioClip>("loop", 1, 8000, std::vector<float>(8000, 0.1f));
    auto shot = std::make_shared<AudioClip>("shot", 1, 8000, std::vector<float>(800, 0.1f));
    GameObject::Create("Camera")->AddComponent<AudioListener>();
    std::vector<AudioSource*> sources;
    for (int i = 0; i < 32; ++i) {
        GameObject* go = GameObject::Create("S");
        go->transform().SetPosition({float(i), 0, 2});
        auto* s = go->AddComponent<AudioSource>();
        s->SetClip(loop);
        s->SetLoop(true);
        s->SetSpatialBlend(1);
        s->SetRolloffMode(AudioRolloffMode::Custom);
        s->SetCustomCurve(MakeRolloffCurve(1, 20));
        s->Play();
        sources.push_back(s);
    }
    for (int i = 0; i < 4; ++i) sources[size_t(i)]->PlayOneShot(shot);
    AudioSystem& sys = AudioSystem::Get();
    sys.Tick(0.01);

    gAllocations = 0;
    gCounting = true;
    for (int f = 0; f < 20; ++f) sys.Tick(0.01); // the one-shots end on the way
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_EQ(sys.mixer().activeVoices(), 32);
    EXPECT_TRUE(sources[0]->isPlaying());

    engine.reset();
    AudioSystem::Terminate();
}

} // namespace
} // namespace bw
