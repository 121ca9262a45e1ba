// Audio sources and the listener in a running engine on the silent device: attenuation, timing, pausing, loading.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "engine/audio/Attenuation.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/ClipCache.h"
#include "engine/audio/Register.h"
#include "engine/audio/Wav.h"
#include "engine/base/Log.h"
#include "engine/core/Core.h"

namespace bw {
namespace {

constexpr double kFrame = 0.05;

class AudioSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = std::filesystem::temp_directory_path() /
               ("bw_audio_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "audio");
        std::filesystem::create_directories(root / "scenes");
        Resources::SetContentRoot(root);
        Write("audio/Beep.json", R"({"length": 0.25, "rate": 8000, "layers": [{"wave": "sine", "freq": 440}]})");
        Write("audio/Second.json", R"({"length": 1.0, "rate": 8000, "layers": [{"wave": "sine", "freq": 220}]})");
        RegisterAudioComponents();
        EngineConfig cfg;
        cfg.virtualClock = true;
        cfg.fixedFrameTime = kFrame;
        engine = std::make_unique<Engine>(cfg);
        SceneManager::SetBuildList({"Main", "Sounds"});
        SceneManager::CreateScene("Main");
        AudioSystem::Initialize(AudioBackendChoice::Null);
        AudioListener::SetVolume(1.0f);
        beep = Resources::Load<AudioClip>("audio/Beep");
        second = Resources::Load<AudioClip>("audio/Second");
        ASSERT_TRUE(beep && second);
    }
    void TearDown() override {
        beep.reset();
        second.reset();
        engine.reset();
        AudioSystem::Terminate();
        AudioListener::SetVolume(1.0f);
        std::filesystem::remove_all(root);
    }
    void Write(const std::string& rel, const std::string& text) { std::ofstream(root / rel) << text; }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Step();
    }
    AudioSource* MakeSource(Vector3 pos, std::shared_ptr<AudioClip> clip, bool playOnAwake = false) {
        GameObject* go = GameObject::Create("Source");
        go->SetActive(false);
        go->transform().SetPosition(pos);
        auto* s = go->AddComponent<AudioSource>();
        s->SetClip(std::move(clip));
        s->SetPlayOnAwake(playOnAwake);
        go->SetActive(true);
        return s;
    }
    AudioListener* MakeListener(Vector3 pos, Vector3 euler = {}) {
        GameObject* go = GameObject::Create("Camera");
        go->transform().SetPosition(pos);
        go->transform().SetEulerAngles(euler);
        return go->AddComponent<AudioListener>();
    }

    std::filesystem::path root;
    std::unique_ptr<Engine> engine;
    std::shared_ptr<AudioClip> beep, second;
};

TEST(Attenuation, CustomCurveAtThreeDistancesAndTheBuiltInModes) {
    // The emitters' curve: 1 from 0 to minDistance 2, falling with flat tangents to 0 at maxDistance 10.
    const AnimationCurve curve = MakeRolloffCurve(2.0f, 10.0f);
    struct Case { AudioRolloffMode mode; float distance; float gain; };
    const Case cases[] = {
        {AudioRolloffMode::Custom, 1.0f, 1.0f},       // inside minDistance
        {AudioRolloffMode::Custom, 4.0f, 0.84375f},   // a quarter of the way: 1 - smoothstep(0.25)
        {AudioRolloffMode::Custom, 6.0f, 0.5f},       // halfway
        {AudioRolloffMode::Custom, 10.0f, 0.0f},
        {AudioRolloffMode::Custom, 50.0f, 0.0f},      // beyond maxDistance
        {AudioRolloffMode::Linear, 1.0f, 1.0f},
        {AudioRolloffMode::Linear, 6.0f, 0.5f},
        {AudioRolloffMode::Linear, 12.0f, 0.0f},
        {AudioRolloffMode::Logarithmic, 1.0f, 1.0f},
        {AudioRolloffMode::Logarithmic, 4.0f, 0.5f},  // minDistance / distance
        {AudioRolloffMode::Logarithmic, 40.0f, 0.2f}, // held at its maxDistance value
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DistanceAttenuation(c.mode, 2.0f, 10.0f, curve, c.distance), c.gain, 1e-5f)
            << int(c.mode) << " at " << c.distance;
    // A curve whose last key is not 0 still cuts off past it; an empty curve does not attenuate.
    AnimationCurve plateau{{0, 1, 0, 0}, {5, 0.5f, 0, 0}};
    EXPECT_NEAR(DistanceAttenuation(AudioRolloffMode::Custom, 1, 5, plateau, 5.0f), 0.5f, 1e-6f);
    EXPECT_EQ(DistanceAttenuation(AudioRolloffMode::Custom, 1, 5, plateau, 5.01f), 0.0f);
    EXPECT_EQ(DistanceAttenuation(AudioRolloffMode::Custom, 1, 5, AnimationCurve{}, 100.0f), 1.0f);
    // Emitters with minDistance 0 or max below min keep a usable curve.
    EXPECT_EQ(DistanceAttenuation(AudioRolloffMode::Custom, 0, 0, MakeRolloffCurve(0, 0), 0.0f), 1.0f);
    EXPECT_EQ(DistanceAttenuation(AudioRolloffMode::Custom, 0, 0, MakeRolloffCurve(0, 0), 0.1f), 0.0f);
    EXPECT_EQ(MakeRolloffCurve(0.0f, 100.0f).length(), 2);
}

// Clips made ahead: a prepared clip is made on a worker and handed to the first load (not made again);
// a streamed scene's clips are made on its parse worker, before the build.
TEST_F(AudioSourceTest, ClipsAreMadeAheadOnWorkersAndHandedToTheFirstLoad) {
    Write("audio/Ahead.json", R"({"length": 0.5, "rate": 8000, "layers": [{"wave": "sine", "freq": 330}]})");
    Write("audio/ZoneHum.json", R"({"length": 0.5, "rate": 8000, "layers": [{"wave": "sine", "freq": 110}]})");
    Write("audio/ZoneDrip.json", R"({"length": 0.2, "rate": 8000, "layers": [{"wave": "sine", "freq": 880}]})");

    ClipCache::Prepare({"audio/Ahead", "audio/Ahead"});
    ClipCache::WaitAll();
    EXPECT_TRUE(ClipCache::IsReady("audio/Ahead"));
    auto ahead = Resources::Load<AudioClip>("audio/Ahead");
    ASSERT_TRUE(ahead);
    EXPECT_EQ(ahead->name(), "Ahead");
    EXPECT_FALSE(ClipCache::IsReady("audio/Ahead")) << "the load made the clip again instead of taking it";

    // The hum is a source's clip (the build takes it); the drip is only named, so it stays made, untaken.
    Write("scenes/Sounds.scene.json", R"({"objects": [
      {"name": "Hum", "components": [{"type": "AudioSource", "fields": {"clip": {"asset": "audio/ZoneHum"}}}]},
      {"name": "audio/ZoneDrip"}]})");
    SceneManager::LoadSceneAsync("Sounds");
    for (int i = 0; i < 10 && !SceneManager::IsSceneLoaded("Sounds"); ++i) engine->Step();
    ASSERT_TRUE(SceneManager::IsSceneLoaded("Sounds"));
    EXPECT_TRUE(ClipCache::IsReady("audio/ZoneDrip")) << "the zone's clips were not made when it was parsed";
    GameObject* hum = GameObject::Find("Hum");
    ASSERT_TRUE(hum);
    ASSERT_TRUE(hum->GetComponent<AudioSource>()->clip());
    EXPECT_EQ(hum->GetComponent<AudioSource>()->clip()->name(), "ZoneHum");
    EXPECT_FALSE(ClipCache::IsReady("audio/ZoneHum"));
}

TEST_F(AudioSourceTest, GainFollowsTheCurveAtTheListenerDistanceTimesVolumes) {
    MakeListener({10, 1, 0}, {0, 90, 0});
    AudioSource* s = MakeSource({10, 1, 0}, second);
    s->SetSpatialBlend(1.0f);
    s->SetMinDistance(2.0f);
    s->SetMaxDistance(10.0f);
    s->SetRolloffMode(AudioRolloffMode::Custom);
    s->SetCustomCurve(MakeRolloffCurve(2.0f, 10.0f));
    s->SetVolume(0.8f);
    s->SetLoop(true);
    s->Play();
    struct Case { float distance; float curve; };
    for (Case c : {Case{1.0f, 1.0f}, Case{6.0f, 0.5f}, Case{30.0f, 0.0f}}) {
        s->transform().SetPosition({10, 1, c.distance}); // along +z, which this listener has on its left
        Frames(1);
        EXPECT_NEAR(s->lastGain(), 0.8f * c.curve, 1e-5f) << c.distance;
    }
    AudioListener::SetVolume(0.0f); // the audio-off preference
    s->transform().SetPosition({10, 1, 1});
    Frames(1);
    EXPECT_EQ(s->lastGain(), 0.0f);
    EXPECT_TRUE(s->isPlaying());
    AudioListener::SetVolume(1.0f);

    // A flat source ignores distance.
    s->SetSpatialBlend(0.0f);
    s->transform().SetPosition({500, 0, 500});
    Frames(1);
    EXPECT_NEAR(s->lastGain(), 0.8f, 1e-6f);
}

TEST_F(AudioSourceTest, PositionsAreRelativeToTheListenersHead) {
    MakeListener({0, 0, 0}, {0, 90, 0}); // facing +x
    Frames(1);
    AudioSource* s = MakeSource({0, 0, 3}, second);
    s->SetSpatialBlend(1.0f);
    const VoiceParams p = AudioSystem::Get().ParamsFor(*s, 1.0f);
    EXPECT_NEAR(p.x, -3.0f, 1e-4f); // world +z is on the left of someone facing +x
    EXPECT_NEAR(p.z, 0.0f, 1e-4f);
    s->transform().SetPosition({4, 0, 0});
    const VoiceParams ahead = AudioSystem::Get().ParamsFor(*s, 1.0f);
    EXPECT_NEAR(ahead.z, 4.0f, 1e-4f);
    s->SetSpatialBlend(0.0f);
    const VoiceParams flat = AudioSystem::Get().ParamsFor(*s, 1.0f);
    EXPECT_EQ(flat.x, 0.0f);
    EXPECT_EQ(flat.z, 0.0f);
}

TEST_F(AudioSourceTest, AOneShotEndsAfterItsLength) {
    AudioSource* s = MakeSource({}, nullptr);
    s->PlayOneShot(beep, 0.5f); // 0.25 s = five frames
    EXPECT_TRUE(s->isPlaying());
    Frames(4);
    EXPECT_TRUE(s->isPlaying());
    Frames(1);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(AudioSystem::Get().mixer().activeVoices(), 0);

    // Overlapping one-shots mix on their own voices; Stop ends them all.
    s->PlayOneShot(beep);
    Frames(2);
    s->PlayOneShot(beep);
    s->PlayOneShot(second);
    EXPECT_EQ(AudioSystem::Get().mixer().activeVoices(), 3);
    Frames(3); // the first has ended
    EXPECT_EQ(AudioSystem::Get().mixer().activeVoices(), 2);
    s->Stop();
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(AudioSystem::Get().mixer().activeVoices(), 0);

    LogCapture log;
    s->PlayOneShot(nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "PlayOneShot without a clip"));
}

// What reaches the device: the one-shot's scaled gain and the head-relative position, every frame.
class DeviceProbe final : public AudioBackend {
public:
    VoiceParams* last;
    explicit DeviceProbe(VoiceParams* out) : last(out) {}
    const char* name() const override { return "probe"; }
    int maxVoices() const override { return 8; }
    void Start(int, const AudioClip&, double, const VoiceParams& p) override { *last = p; }
    void Stop(int) override {}
    void SetPaused(int, bool) override {}
    void Seek(int, double) override {}
    void Update(int, const VoiceParams& p) override { *last = p; }
};

TEST_F(AudioSourceTest, TheDeviceHearsScaledOneShotsWhereTheyAre) {
    VoiceParams heard;
    AudioSystem::Initialize(std::make_unique<DeviceProbe>(&heard));
    MakeListener({0, 0, 0});
    AudioSource* s = MakeSource({0, 0, 1}, nullptr);
    s->SetSpatialBlend(1.0f);
    s->SetVolume(0.8f);
    s->SetPitch(1.5f);
    s->PlayOneShot(second, 0.5f);
    EXPECT_NEAR(heard.gain, 0.4f, 1e-6f);
    s->transform().SetPosition({2, 0, 0});
    Frames(1);
    EXPECT_NEAR(heard.gain, 0.4f * 0.5f, 1e-6f); // logarithmic: minDistance 1 / distance 2
    EXPECT_NEAR(heard.x, 2.0f, 1e-5f);
    EXPECT_FLOAT_EQ(heard.pitch, 1.5f);
    EXPECT_FALSE(heard.loop);
}

TEST_F(AudioSourceTest, ASourceOnTheListenersLeftIsHeardOnTheLeft) {
    std::string error;
    auto dev = CreateOpenALLoopbackBackend(8, 22050, &error);
    ASSERT_TRUE(dev) << error;
    AudioBackend* out = dev.get();
    AudioSystem::Initialize(std::move(dev));
    MakeListener({0, 1, 0}, {0, 90, 0}); // facing +x: world +z is on the left
    auto tone = Resources::Load<AudioClip>("audio/Second");
    AudioSource* s = MakeSource({0, 1, 2}, tone);
    s->SetSpatialBlend(1.0f);
    s->SetLoop(true);
    s->Play();
    Frames(1);
    std::vector<float> buf(2 * 4096);
    out->RenderStereo(buf.data(), 2048);
    out->RenderStereo(buf.data(), 4096);
    double l = 0, r = 0;
    for (size_t i = 0; i < buf.size(); i += 2) {
        l += double(buf[i]) * buf[i];
        r += double(buf[i + 1]) * buf[i + 1];
    }
    EXPECT_GT(l, 4 * r);
    EXPECT_GT(l, 1.0);
}

TEST_F(AudioSourceTest, PitchAndTimeScale) {
    AudioSource* s = MakeSource({}, second);
    s->SetPitch(2.0f); // 1 s of clip in 0.5 s
    s->Play();
    Frames(9);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.9f, 1e-4f);
    Frames(1);
    EXPECT_FALSE(s->isPlaying());

    // Slow motion does not slow the sound.
    Time::SetTimeScale(0.25f);
    s->SetPitch(1.0f);
    s->Play();
    Frames(4);
    EXPECT_NEAR(s->time(), 0.2f, 1e-4f);
    Time::SetTimeScale(1.0f);
}

TEST_F(AudioSourceTest, PauseAndUnPauseKeepTheTime) {
    AudioSource* s = MakeSource({}, second);
    s->Play();
    Frames(4);
    s->Pause();
    EXPECT_FALSE(s->isPlaying());
    Frames(30);
    EXPECT_NEAR(s->time(), 0.2f, 1e-4f);
    s->UnPause();
    EXPECT_TRUE(s->isPlaying());
    Frames(2);
    EXPECT_NEAR(s->time(), 0.3f, 1e-4f);

    // Play after a pause starts again from the beginning, and lets paused one-shots finish.
    s->PlayOneShot(beep);
    s->Pause();
    s->Play();
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(s->time(), 0.0f);
    EXPECT_EQ(AudioSystem::Get().mixer().activeVoices(), 2);
    Frames(5);
    EXPECT_EQ(AudioSystem::Get().mixer().activeVoices(), 1);
    s->Play();

    // The application going to the background freezes everything and brings it back where it was.
    Frames(2);
    engine->SetPaused(true);
    EXPECT_TRUE(AudioSystem::Get().paused());
    EXPECT_FALSE(s->isPlaying());
    Frames(5);
    engine->SetPaused(false);
    EXPECT_FALSE(AudioSystem::Get().paused());
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.1f, 1e-4f);
}

TEST_F(AudioSourceTest, PlayOnAwakeStartsOnEveryActivationAndDeactivationStops) {
    AudioSource* s = MakeSource({}, second, /*playOnAwake=*/true);
    EXPECT_TRUE(s->isPlaying());
    Frames(6);
    EXPECT_NEAR(s->time(), 0.3f, 1e-4f);
    s->gameObject().SetActive(false);
    EXPECT_FALSE(s->isPlaying());
    s->gameObject().SetActive(true);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_EQ(s->time(), 0.0f);
    s->SetEnabled(false);
    EXPECT_FALSE(s->isPlaying());

    AudioSource* quiet = MakeSource({}, second, /*playOnAwake=*/false);
    EXPECT_FALSE(quiet->isPlaying());
    quiet->gameObject().SetActive(false);
    LogCapture log;
    quiet->Play();
    EXPECT_FALSE(quiet->isPlaying());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "disabled audio source"));
}

TEST_F(AudioSourceTest, ChangingTheClipStopsAndLoopsRunOn) {
    AudioSource* s = MakeSource({}, beep);
    s->SetLoop(true);
    s->Play();
    Frames(12); // 0.6 s into a 0.25 s loop
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->time(), 0.1f, 1e-4f);
    s->SetLoop(false); // finishes the current pass
    Frames(3);
    EXPECT_FALSE(s->isPlaying());

    s->Play();
    s->SetClip(second);
    EXPECT_FALSE(s->isPlaying());
    EXPECT_EQ(s->clip()->name(), "Second");
}

TEST_F(AudioSourceTest, ClipsLoadByPathAndBadFilesAreReported) {
    EXPECT_EQ(beep->name(), "Beep");
    EXPECT_NEAR(beep->length(), 0.25f, 1e-6f);
    EXPECT_EQ(Resources::Load<AudioClip>("audio/Beep"), beep); // cached
    EXPECT_EQ(Resources::Load<AudioClip>("audio/Nothing"), nullptr);
    EXPECT_EQ(Resources::Load<AudioClip>("../outside"), nullptr);

    Write("audio/Broken.json", R"({"length": 1, "layers": [{"wave": "sine"}]})");
    std::ofstream(root / "audio" / "Noise.wav") << "RIFF....WAVEjunk";
    LogCapture log;
    EXPECT_EQ(Resources::Load<AudioClip>("audio/Broken"), nullptr);
    EXPECT_EQ(Resources::Load<AudioClip>("audio/Noise"), nullptr);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Broken.json"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "missing field 'freq'"));
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Noise.wav"));

    // A WAV recording under the same scheme.
    ASSERT_TRUE(WriteWav16(root / "audio" / "Rec.wav", *beep));
    auto rec = Resources::Load<AudioClip>("audio/Rec");
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->samples(), beep->samples());
}

TEST_F(AudioSourceTest, ASceneSetsUpSourcesAndTheListener) {
    Write("scenes/Sounds.scene.json", R"({ "scene": "Sounds", "objects": [
        { "id": "cam", "name": "Camera", "components": [ { "type": "AudioListener" } ] },
        { "id": "amb", "name": "Ambience", "transform": { "position": [0, 0, 6] }, "components": [
            { "type": "AudioSource", "fields": { "clip": "audio/Second", "volume": 0.5, "loop": true,
              "playOnAwake": true, "spatialBlend": 1, "minDistance": 2, "maxDistance": 10, "rolloffMode": 2,
              "rolloffCurve": [[0, 1, 0, 0], [2, 1, 0, 0], [10, 0, 0, 0]] } } ] },
        { "id": "bad", "name": "Broken", "components": [
            { "type": "AudioSource", "fields": { "clip": "audio/Missing" } } ] } ] })");
    LogCapture log;
    ASSERT_TRUE(SceneManager::LoadScene("Sounds"));
    Frames(1);
    GameObject* amb = nullptr;
    std::vector<GameObject*> roots;
    SceneManager::GetActiveScene().GetRootGameObjects(roots);
    for (GameObject* g : roots)
        if (g->name() == "Ambience") amb = g;
    ASSERT_TRUE(amb);
    auto* s = amb->GetComponent<AudioSource>();
    ASSERT_TRUE(s);
    EXPECT_EQ(s->clip(), second);
    EXPECT_TRUE(s->isPlaying());
    EXPECT_NEAR(s->lastGain(), 0.25f, 1e-5f); // 0.5 volume x curve(6) = 0.5
    EXPECT_TRUE(log.Contains("audio/Missing"));
}

// What each device channel plays and at what gain, by the clip's name: the speakers' view of a crossfade.
class GainProbe final : public AudioBackend {
public:
    std::map<int, std::pair<std::string, float>> slots;
    const char* name() const override { return "gains"; }
    int maxVoices() const override { return 8; }
    void Start(int s, const AudioClip& c, double, const VoiceParams& p) override { slots[s] = {c.name(), p.gain}; }
    void Stop(int s) override { slots.erase(s); }
    void SetPaused(int, bool) override {}
    void Seek(int, double) override {}
    void Update(int s, const VoiceParams& p) override { slots[s].second = p.gain; }
    // The gain of the clip `name`, or -1 while nothing plays it.
    float Gain(const std::string& name) const {
        for (const auto& [slot, v] : slots)
            if (v.first == name) return v.second;
        return -1;
    }
};

TEST_F(AudioSourceTest, AScenesLoopsFadeOutUnderTheNextScenesSwellInsteadOfCutting) {
    auto probe = std::make_unique<GainProbe>();
    GainProbe* out = probe.get();
    AudioSystem::Initialize(std::move(probe));
    MakeListener({0, 0, 0});
    Write("audio/Wind.json", R"({"length": 3.0, "rate": 8000, "layers": [{"wave": "pink"}]})");
    Write("audio/Hum.json", R"({"length": 2.0, "rate": 8000, "layers": [{"wave": "sine", "freq": 60}]})");
    Write("scenes/Menu.scene.json", R"({"objects": [{"name": "Wind", "components": [{"type": "AudioSource",
      "fields": {"clip": "audio/Wind", "loop": true, "volume": 0.8, "fadeIn": 2, "fadeOut": 2}}]}]})");
    Write("scenes/Game.scene.json", R"({"objects": [{"name": "Hum", "components": [{"type": "AudioSource",
      "fields": {"clip": "audio/Hum", "loop": true, "volume": 0.5, "fadeIn": 2, "fadeOut": 2}}]}]})");
    SceneManager::SetBuildList({"Main", "Menu", "Game"});
    auto wait = [&](const char* scene, bool loaded) {
        for (int i = 0; i < 40 && SceneManager::IsSceneLoaded(scene) != loaded; ++i) engine->Step();
        ASSERT_EQ(SceneManager::IsSceneLoaded(scene), loaded) << scene;
    };
    SceneManager::LoadSceneAdditive("Menu");
    wait("Menu", true);
    // The menu's wind swells over its two seconds: 0.4 after one (a frame's step either way), then holds.
    std::vector<float> wind;
    for (int i = 0; i < 60; ++i) {
        engine->Step();
        wind.push_back(out->Gain("Wind"));
    }
    EXPECT_NEAR(wind[19], 0.4f, 0.03f);
    EXPECT_NEAR(wind[45], 0.8f, 1e-5f);
    EXPECT_NEAR(wind[59], 0.8f, 1e-5f);

    // The hand-over, as a new game does it: the menu goes and the game's zone comes in the same frame.
    SceneManager::UnloadSceneAsync("Menu");
    SceneManager::LoadSceneAsync("Game");
    std::vector<float> tail, hum;
    for (int i = 0; i < 60; ++i) {
        engine->Step();
        tail.push_back(out->Gain("Wind"));
        hum.push_back(out->Gain("Hum"));
        // Never a frame of silence between the two.
        EXPECT_GT(std::max(tail.back(), 0.0f) + std::max(hum.back(), 0.0f), 0.0f) << "frame " << i;
    }
    EXPECT_FALSE(SceneManager::IsSceneLoaded("Menu"));
    // The wind outlives its scene, falling steadily from where it was to nothing over two seconds.
    for (size_t i = 1; i < 35; ++i) {
        if (tail[i] >= 0) {
            EXPECT_LE(tail[i], tail[i - 1] + 1e-6f) << i;
        }
    }
    EXPECT_NEAR(tail[19], 0.4f, 0.05f);
    EXPECT_EQ(tail[45], -1.0f) << "the wind's voice was kept after its fade";
    EXPECT_EQ(AudioSystem::Get().fadingVoices(), 0);
    // The game's hum comes up over its own two seconds.
    const size_t start = size_t(std::find_if(hum.begin(), hum.end(), [](float g) { return g >= 0; }) - hum.begin());
    ASSERT_LT(start, size_t(10));
    EXPECT_LT(hum[start], 0.05f);
    EXPECT_NEAR(hum[start + 20], 0.25f, 0.03f);
    EXPECT_NEAR(hum[59], 0.5f, 1e-5f);

    // Back again: now the hum is the tail, and turning the ambience down reaches it too.
    SceneManager::UnloadSceneAsync("Game");
    SceneManager::LoadSceneAsync("Menu");
    for (int i = 0; i < 4; ++i) engine->Step();
    ASSERT_GT(out->Gain("Hum"), 0.3f);
    AudioSystem::SetGroupVolume(AudioGroup::Effects, 0.0f);
    engine->Step();
    EXPECT_EQ(out->Gain("Hum"), 0.0f);
    AudioSystem::SetGroupVolume(AudioGroup::Effects, 1.0f);
}

TEST_F(AudioSourceTest, WithoutAFadeOrByStopASourceIsCutAtOnce) {
    struct Case {
        const char* name;
        float fadeOut;
        void (*end)(AudioSource&);
        int voicesAfter;
    };
    const Case cases[] = {
        {"destroyed, no fade", 0, [](AudioSource& s) { Object::Destroy(&s.gameObject()); }, 0},
        {"stopped, with a fade", 2, [](AudioSource& s) { s.Stop(); }, 0},
        {"deactivated, with a fade", 2, [](AudioSource& s) { s.gameObject().SetActive(false); }, 1},
        {"destroyed, with a fade", 2, [](AudioSource& s) { Object::Destroy(&s.gameObject()); }, 1},
    };
    for (const Case& c : cases) {
        AudioSource* s = MakeSource({}, second);
        s->SetLoop(true);
        s->SetFadeOut(c.fadeOut);
        s->Play();
        engine->Step();
        c.end(*s);
        engine->Step();
        EXPECT_EQ(AudioSystem::Get().mixer().activeVoices(), c.voicesAfter) << c.name;
        EXPECT_EQ(AudioSystem::Get().fadingVoices(), c.voicesAfter) << c.name;
        for (int i = 0; i < 45; ++i) engine->Step();  // 2.25 s
        EXPECT_EQ(AudioSystem::Get().mixer().activeVoices(), 0) << c.name;
    }
}

// The same hand-over heard: the shipped wind loops mixed by OpenAL itself, measured in 50 ms windows. The
// level never drops out while the menu's wind gives way to the cell's, and never jumps. With BW_RENDER_SOUNDS
// set the mix is written there as MenuToGameCrossfade.wav.
TEST_F(AudioSourceTest, TheMenuToGameCrossfadeIsHeardWithoutAGapOrAJump) {
    constexpr int kRate = 20000;  // 1000 frames to a 50 ms engine frame
    std::string error;
    auto dev = CreateOpenALLoopbackBackend(8, kRate, &error);
    ASSERT_TRUE(dev) << error;
    AudioBackend* out = dev.get();
    AudioSystem::Initialize(std::move(dev));
    MakeListener({0, 0, 0});
    const auto content = std::filesystem::path(BW_SOURCE_DIR) / "content" / "audio";
    std::filesystem::copy_file(content / "AmbientWind.json", root / "audio" / "AmbientWind.json");
    // As the shipped scenes have them: the menu's wind, and the cell's own wind at its authored level.
    Write("scenes/Menu.scene.json", R"({"objects": [{"name": "Wind", "components": [{"type": "AudioSource",
      "fields": {"clip": "audio/AmbientWind", "loop": true, "volume": 0.25, "fadeIn": 2, "fadeOut": 2.5}}]}]})");
    Write("scenes/Game.scene.json", R"({"objects": [{"name": "Wind", "components": [{"type": "AudioSource",
      "fields": {"clip": "audio/AmbientWind", "loop": true, "volume": 0.35, "fadeIn": 2, "fadeOut": 2.5}}]}]})");
    SceneManager::SetBuildList({"Main", "Menu", "Game"});
    std::vector<float> mix, window(2 * 1000);
    auto step = [&] {
        engine->Step();
        out->RenderStereo(window.data(), 1000);
        mix.insert(mix.end(), window.begin(), window.end());
        double e = 0;
        for (float v : window) e += double(v) * v;
        return std::sqrt(e / double(window.size()));
    };
    SceneManager::LoadSceneAdditive("Menu");
    for (int i = 0; i < 60; ++i) step();
    double steady = 0;
    for (int i = 0; i < 10; ++i) steady += step() / 10;
    ASSERT_GT(steady, 0.005);
    SceneManager::UnloadSceneAsync("Menu");
    SceneManager::LoadSceneAsync("Game");
    std::vector<double> level;
    for (int i = 0; i < 80; ++i) level.push_back(step());
    ASSERT_FALSE(SceneManager::IsSceneLoaded("Menu"));
    for (size_t i = 0; i < level.size(); ++i) {
        EXPECT_GT(level[i], 0.5 * steady) << "a gap " << double(i) * kFrame << " s after the hand-over";
        const double before = i == 0 ? steady : level[i - 1];
        EXPECT_LT(std::max(level[i], before) / std::min(level[i], before), 1.6) << "a jump at " << double(i) * kFrame;
    }
    // And it settles at the cell's level, louder than the menu's.
    EXPECT_GT(level.back(), 1.1 * steady);
    if (const char* dir = std::getenv("BW_RENDER_SOUNDS")) {
        std::filesystem::create_directories(dir);
        WriteWav16(std::filesystem::path(dir) / "MenuToGameCrossfade.wav", AudioClip("crossfade", 2, kRate, mix));
    }
}

} // namespace
} // namespace bw
