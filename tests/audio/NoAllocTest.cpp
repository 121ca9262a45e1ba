// The audio frame allocates nothing: counted with a replaced global operator new.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Core.h"

#include "support/CountingAllocator.h"

using bw::test::gAllocations;
using bw::test::gCounting;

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

// Zones coming and going: loops swelling in and others fading out after their objects went away, once the
// system has held as many tails before.
TEST(AudioFrame, SwellsAndFadingTailsAllocateNothing) {
    EngineConfig cfg;
    cfg.virtualClock = true;
    cfg.fixedFrameTime = 0.05;
    auto engine = std::make_unique<Engine>(cfg);
    SceneManager::SetBuildList({"Main"});
    SceneManager::CreateScene("Main");
    AudioSystem::Initialize(AudioBackendChoice::Null);
    auto loop = std::make_shared<AudioClip>("loop", 1, 8000, std::vector<float>(8000, 0.1f));
    GameObject::Create("Camera")->AddComponent<AudioListener>();
    std::vector<AudioSource*> sources;
    for (int i = 0; i < 16; ++i) {
        GameObject* go = GameObject::Create("Loop");
        go->transform().SetPosition({float(i), 0, 2});
        auto* s = go->AddComponent<AudioSource>();
        s->SetClip(loop);
        s->SetLoop(true);
        s->SetSpatialBlend(1);
        s->SetFadeIn(1);
        s->SetFadeOut(1);
        sources.push_back(s);
    }
    // Half swell in while the other half go away and fade, then the other way round.
    auto round = [&](int r) {
        for (int i = 0; i < 16; ++i) {
            const bool on = (i % 2 == 0) == (r % 2 == 0);
            sources[size_t(i)]->gameObject().SetActive(on);  // plays on awake: swells in from silence
        }
        for (int f = 0; f < 30; ++f) engine->Step();
    };
    round(0);
    round(1);
    AudioSystem& sys = AudioSystem::Get();
    gAllocations = 0;
    gCounting = true;
    for (int r = 2; r < 6; ++r) round(r);
    gCounting = false;
    EXPECT_EQ(gAllocations.load(), 0);
    EXPECT_EQ(sys.mixer().activeVoices(), 8);
    EXPECT_EQ(sys.fadingVoices(), 0);

    engine.reset();
    AudioSystem::Terminate();
}

} // namespace
} // namespace bw
