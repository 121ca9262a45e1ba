// Effects asked for every frame allocate nothing once the pool has grown to what the game asks of it: the
// emitters, their curves, the voices and the trace the scenarios count are all reused.
#include <gtest/gtest.h>

#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSystem.h"
#include "engine/base/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "game/presentation/SoundManager.h"
#include "game/support/ClockFixture.h"

#include "support/CountingAllocator.h"

namespace bw::test {
namespace {

using SFX = SoundManager::SFX;

class SoundAllocations : public ClockTest {
protected:
    void SetUp() override {
        ClockTest::SetUp();
        Debug::SetConsoleEnabled(false);
        PlayerPrefs::OpenInMemory();
        AudioSystem::Initialize(AudioBackendChoice::Null);
    }
    void TearDown() override {
        ClockTest::TearDown();
        AudioSystem::Terminate();
        Debug::SetConsoleEnabled(true);
    }
};

TEST_F(SoundAllocations, SpawningEffectsAllocatesNothingOnceThePoolHasGrown) {
    GameObject* go = GameObject::Create("SoundManager");
    go->SetActive(false);
    auto* m = go->AddComponent<SoundManager>();
    m->soundEffects().resize(SoundManager::EffectCount);
    for (int i = 0; i < SoundManager::EffectCount; ++i) {
        auto& e = m->soundEffects()[size_t(i)];
        e.AudioClip = std::make_shared<AudioClip>("clip", 1, 1000, std::vector<float>(size_t(200 + 20 * i), 0.1f));
        // Every type its own range and speed, so each spawn rebuilds the emitter's curve and timer; some flat.
        e.MinDistance = i % 3 == 0 ? 0.0f : 0.5f + 0.1f * float(i);
        e.MaxDistance = 5.0f + float(i);
        e.Speed = 0.5f + 0.05f * float(i % 20);
        e.Positional = i % 4 != 0;
    }
    auto& takes = m->soundEffects()[size_t(SFX::ZombieStep)];
    takes.AudioClips = {takes.AudioClip, takes.AudioClip, takes.AudioClip};
    go->SetActive(true);
    Frames(1);
    int k = 0;
    auto frame = [&] {
        // Four effects a frame across the table and round the listener, the oldest ending as new ones start.
        for (int j = 0; j < 4; ++j, ++k)
            m->SpawnEffect(k % 5 == 0 ? SFX::ZombieStep : SFX((k * 7) % SoundManager::EffectCount),
                           Vector3(float(k % 9) - 4, 1, float(k % 5)));
        m->SpawnEffect(SFX::Count, Vector3());  // unknown: nothing
        Frames(1);
    };
    for (int i = 0; i < 600; ++i) frame();
    const int grown = m->pool().Size();
    long allocations = 0;
    {
        AllocationCounter count;
        for (int i = 0; i < 600; ++i) frame();
        allocations = count.count();
    }
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(m->pool().Size(), grown);
}

}  // namespace
}  // namespace bw::test
