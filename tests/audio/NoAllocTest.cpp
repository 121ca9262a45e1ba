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

} // namespace
} // namespace bw
