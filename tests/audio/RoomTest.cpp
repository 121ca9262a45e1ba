// How the room and the head shape what is heard: the reverb presets and their blend at borders, the
// tail they add to a click on the real OpenAL mix, and head-related filtering when it is asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioBackend.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/ReverbZone.h"
#include "engine/core/Core.h"

namespace bw {
namespace {

TEST(Reverb, PresetsDifferAndUnknownNamesAreRefused) {
    ReverbParams none, corridor, cellar, hall, outdoors, bad;
    ASSERT_TRUE(ReverbParams::Preset("none", none));
    ASSERT_TRUE(ReverbParams::Preset("stone corridor", corridor));
    ASSERT_TRUE(ReverbParams::Preset("cellar", cellar));
    ASSERT_TRUE(ReverbParams::Preset("hall", hall));
    ASSERT_TRUE(ReverbParams::Preset("outdoors", outdoors));
    EXPECT_FALSE(ReverbParams::Preset("bathroom", bad));
    EXPECT_EQ(none.gain, 0) << "dry";
    // What makes each sound like its name: the hall rings longest, the cellar is darker than the
    // corridor, outdoors has almost no late tail.
    EXPECT_GT(hall.decayTime, corridor.decayTime);
    EXPECT_GT(corridor.decayTime, cellar.decayTime);
    EXPECT_LT(cellar.gainHF, corridor.gainHF);
    EXPECT_LT(outdoors.lateReverbGain, 0.2f * cellar.lateReverbGain);
}

TEST(Reverb, ZonesBlendOverTheirBorderAndFadeOutOutsideAll) {
    EngineConfig cfg;
    cfg.virtualClock = true;
    Engine engine(cfg);
    SceneManager::CreateScene("Main");
    auto zone = [](float x, const char* preset) {
        GameObject* go = GameObject::Create(preset);
        go->SetActive(false);
        go->transform().SetPosition({x, 0, 0});
        auto* z = go->AddComponent<ReverbZone>();
        z->preset = preset;
        z->size = {10, 4, 10};
        z->blendDistance = 2;
        go->SetActive(true);
        return z;
    };
    zone(0, "stone corridor");
    zone(12, "cellar");  // a 2 m gap between them, from x 5 to x 7
    ReverbParams corridor, cellar;
    ReverbParams::Preset("stone corridor", corridor);
    ReverbParams::Preset("cellar", cellar);
    EXPECT_TRUE(ReverbZone::BlendAt({0, 0, 0}).NearlyEquals(corridor));
    EXPECT_TRUE(ReverbZone::BlendAt({12, 0, 0}).NearlyEquals(cellar));
    // Half way across the gap both rooms count half.
    ReverbParams mid = ReverbZone::BlendAt({6, 0, 0});
    EXPECT_NEAR(mid.decayTime, (corridor.decayTime + cellar.decayTime) / 2, 1e-3f);
    // Moving across, the decay changes step by small step, never by a jump.
    float last = ReverbZone::BlendAt({4, 0, 0}).decayTime, biggest = 0;
    for (float x = 4.1f; x <= 8.0f; x += 0.1f) {
        float d = ReverbZone::BlendAt({x, 0, 0}).decayTime;
        biggest = std::max(biggest, std::fabs(d - last));
        last = d;
    }
    EXPECT_LT(biggest, 0.1f);
    // Out in the open, beyond every border: dry. At one metre outside a lone room: half its level.
    EXPECT_EQ(ReverbZone::BlendAt({0, 0, 40}).gain, 0);
    EXPECT_NEAR(ReverbZone::BlendAt({-6, 0, 0}).gain, corridor.gain * 0.5f, 1e-4f);
}

// Energy of the left and right channels of the next `frames` frames.
std::pair<double, double> Energy(AudioBackend& dev, int frames) {
    std::vector<float> buf(static_cast<size_t>(frames) * 2);
    EXPECT_TRUE(dev.RenderStereo(buf.data(), frames));
    double l = 0, r = 0;
    for (int i = 0; i < frames; ++i) {
        l += double(buf[size_t(i) * 2]) * buf[size_t(i) * 2];
        r += double(buf[size_t(i) * 2 + 1]) * buf[size_t(i) * 2 + 1];
    }
    return {l, r};
}

TEST(Reverb, ARoomAddsATailToAClickThatTheOpenAirDoesNot) {
    std::string error;
    auto dev = CreateOpenALLoopbackBackend(4, 44100, &error);
    ASSERT_TRUE(dev) << error;
    if (!dev->hasReverb()) GTEST_SKIP() << "OpenAL has no effects extension here";
    AudioBackend* out = dev.get();
    AudioMixer m(std::move(dev));
    std::vector<float> click(441, 0.0f);
    for (size_t i = 0; i < 44; ++i) click[i] = (i % 2 ? -0.8f : 0.8f);
    auto clip = std::make_shared<AudioClip>("click", 1, 44100, click);
    auto tail = [&](const char* preset) {
        ReverbParams r;
        ReverbParams::Preset(preset, r);
        out->SetReverb(r);
        Energy(*out, 4410);  // settle
        VoiceParams p;
        p.z = 2;
        m.Play(clip, p);
        Energy(*out, 4410);                 // the click and the first 100 ms
        auto late = Energy(*out, 13230);   // 100 to 400 ms after it
        Energy(*out, 44100 * 2);           // let it die out
        return late.first + late.second;
    };
    const double dry = tail("none"), open = tail("outdoors"), cellar = tail("cellar"), hall = tail("hall");
    EXPECT_LT(dry, 1e-8) << "a dry click is over after 100 ms";
    EXPECT_GT(cellar, 100 * (dry + 1e-9));
    EXPECT_GT(hall, cellar) << "the hall rings on longer";
    EXPECT_LT(open, cellar * 0.5) << "outdoors has little tail";
}

TEST(Hrtf, TheDeviceFollowsTheChoice) {
    // One device at a time: the AL calls go to the context made last.
    std::string error;
    {
        auto off = CreateOpenALLoopbackBackend(4, 44100, &error, HrtfMode::Off);
        ASSERT_TRUE(off) << error;
        EXPECT_FALSE(off->hrtfActive());
    }
    auto on = CreateOpenALLoopbackBackend(4, 44100, &error, HrtfMode::On);
    ASSERT_TRUE(on) << error;
    if (!on->hrtfActive()) GTEST_SKIP() << "no HRTF data set installed for OpenAL Soft";
    EXPECT_TRUE(on->hrtfActive());
}

}  // namespace
}  // namespace bw
