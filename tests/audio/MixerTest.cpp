// The voice pool and its clock: lengths, pitch, loops, pausing, pool limits, and what reaches the device.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <utility>
#include <string>
#include <vector>

#include "engine/audio/AudioMixer.h"

namespace bw {
namespace {

std::shared_ptr<AudioClip> Tone(double seconds, int rate = 1000) {
    return std::make_shared<AudioClip>("tone", 1, rate, std::vector<float>(static_cast<size_t>(seconds * rate), 0.1f));
}

// Records the calls a device receives, so tests can see what would reach the speakers.
class RecordingBackend final : public AudioBackend {
public:
    struct Log {
        std::vector<std::string> calls;
        VoiceParams last;
    };
    RecordingBackend(Log& log, int voices) : _log(log), _voices(voices) {}
    const char* name() const override { return "recording"; }
    int maxVoices() const override { return _voices; }
    void Start(int s, const AudioClip&, double offset, const VoiceParams& p) override {
        _log.calls.push_back("start " + std::to_string(s) + " @" + std::to_string(offset).substr(0, 4));
        _log.last = p;
    }
    void Stop(int s) override { _log.calls.push_back("stop " + std::to_string(s)); }
    void SetPaused(int s, bool p) override { _log.calls.push_back((p ? "pause " : "resume ") + std::to_string(s)); }
    void Seek(int s, double t) override { _log.calls.push_back("seek " + std::to_string(s) + " @" + std::to_string(t).substr(0, 4)); }
    void Update(int s, const VoiceParams& p) override {
        _log.calls.push_back("update " + std::to_string(s));
        _log.last = p;
    }

private:
    Log& _log;
    int _voices;
};

TEST(Mixer, AOneShotEndsAfterItsLength) {
    AudioMixer m(CreateNullAudioBackend());
    auto clip = Tone(0.25);
    VoiceHandle h = m.Play(clip, {});
    ASSERT_TRUE(h.IsSet());
    EXPECT_TRUE(m.IsPlaying(h));
    m.Advance(0.1);
    m.Advance(0.1);
    EXPECT_TRUE(m.IsPlaying(h));
    EXPECT_NEAR(m.Time(h), 0.2, 1e-9);
    m.Advance(0.1);
    EXPECT_FALSE(m.IsPlaying(h));
    EXPECT_FALSE(m.IsActive(h));
    EXPECT_EQ(m.Time(h), 0.0);
    EXPECT_EQ(m.activeVoices(), 0);
}

TEST(Mixer, PitchScalesTheDurationAndZeroPitchHolds) {
    struct Case { float pitch; int framesToEnd; };
    for (Case c : {Case{1.0f, 10}, Case{2.0f, 5}, Case{0.5f, 20}}) {
        AudioMixer m(CreateNullAudioBackend());
        VoiceParams p;
        p.pitch = c.pitch;
        VoiceHandle h = m.Play(Tone(1.0), p);
        int frames = 0;
        while (m.IsActive(h) && frames < 100) {
            m.Advance(0.1);
            ++frames;
        }
        EXPECT_EQ(frames, c.framesToEnd) << c.pitch;
    }
    AudioMixer m(CreateNullAudioBackend());
    VoiceParams still;
    still.pitch = 0.0f;
    VoiceHandle h = m.Play(Tone(0.1), still);
    for (int i = 0; i < 10; ++i) m.Advance(0.1);
    EXPECT_TRUE(m.IsPlaying(h));
    EXPECT_EQ(m.Time(h), 0.0);
}

TEST(Mixer, LoopsWrapAndStopOnlyWhenAsked) {
    AudioMixer m(CreateNullAudioBackend());
    VoiceParams p;
    p.loop = true;
    VoiceHandle h = m.Play(Tone(0.25), p);
    for (int i = 0; i < 7; ++i) m.Advance(0.1);
    EXPECT_TRUE(m.IsPlaying(h));
    EXPECT_NEAR(m.Time(h), 0.2, 1e-9); // 0.7 s into a 0.25 s loop
    m.SetLoop(h, false);
    m.Advance(0.1);
    EXPECT_FALSE(m.IsActive(h)); // 0.3 passes the end once looping is off
    VoiceHandle h2 = m.Play(Tone(0.25), p);
    m.Stop(h2);
    EXPECT_FALSE(m.IsActive(h2));
}

TEST(Mixer, PauseAndResumeKeepTheTime) {
    AudioMixer m(CreateNullAudioBackend());
    VoiceHandle h = m.Play(Tone(1.0), {});
    m.Advance(0.3);
    m.Pause(h);
    EXPECT_FALSE(m.IsPlaying(h));
    EXPECT_TRUE(m.IsPaused(h));
    EXPECT_TRUE(m.IsActive(h));
    for (int i = 0; i < 50; ++i) m.Advance(0.1); // far past the clip's end
    EXPECT_NEAR(m.Time(h), 0.3, 1e-9);
    m.Resume(h);
    EXPECT_TRUE(m.IsPlaying(h));
    m.Advance(0.2);
    EXPECT_NEAR(m.Time(h), 0.5, 1e-9);

    // The application pause freezes every voice but leaves their own pause state alone.
    VoiceHandle paused = m.Play(Tone(1.0), {});
    m.Pause(paused);
    m.SetAllPaused(true);
    EXPECT_FALSE(m.IsPlaying(h));
    m.Advance(1.0);
    EXPECT_NEAR(m.Time(h), 0.5, 1e-9);
    m.SetAllPaused(false);
    EXPECT_TRUE(m.IsPlaying(h));
    EXPECT_TRUE(m.IsPaused(paused));
    m.Advance(0.1);
    EXPECT_NEAR(m.Time(h), 0.6, 1e-9);
    EXPECT_EQ(m.Time(paused), 0.0);
}

TEST(Mixer, StartTimeAndSeekClampToTheClip) {
    AudioMixer m(CreateNullAudioBackend());
    VoiceHandle h = m.Play(Tone(1.0), {}, 0.4);
    EXPECT_NEAR(m.Time(h), 0.4, 1e-9);
    m.SetTime(h, 0.9);
    m.Advance(0.05);
    EXPECT_NEAR(m.Time(h), 0.95, 1e-9);
    m.SetTime(h, -3.0);
    EXPECT_EQ(m.Time(h), 0.0);
    VoiceHandle late = m.Play(Tone(1.0), {}, 5.0);
    m.Advance(0.01);
    EXPECT_FALSE(m.IsActive(late));
}

TEST(Mixer, PoolLimitsAndStaleHandles) {
    AudioMixer m(CreateNullAudioBackend(2), 2);
    VoiceHandle a = m.Play(Tone(0.1), {});
    VoiceHandle b = m.Play(Tone(1.0), {});
    EXPECT_TRUE(a.IsSet() && b.IsSet());
    EXPECT_FALSE(m.Play(Tone(1.0), {}).IsSet()); // every voice busy
    EXPECT_FALSE(m.Play(nullptr, {}).IsSet());
    EXPECT_FALSE(m.Play(std::make_shared<AudioClip>("empty", 1, 44100, std::vector<float>{}), {}).IsSet());
    m.Advance(0.2); // a ends
    VoiceHandle c = m.Play(Tone(1.0), {});
    ASSERT_TRUE(c.IsSet());
    EXPECT_EQ(c.index, a.index); // the voice is reused...
    EXPECT_FALSE(m.IsActive(a)); // ...but the old handle does not control it
    m.Stop(a);
    m.Pause(a);
    EXPECT_TRUE(m.IsPlaying(c));
    EXPECT_FALSE(m.IsActive(VoiceHandle{}));
}

TEST(Mixer, TheLoudestVoicesHoldTheDeviceChannels) {
    RecordingBackend::Log log;
    AudioMixer m(std::make_unique<RecordingBackend>(log, 2), 8);
    auto voice = [&](float gain, double seconds) {
        VoiceParams p;
        p.gain = gain;
        return m.Play(Tone(seconds), p);
    };
    VoiceHandle quiet = voice(0.1f, 1.0);
    VoiceHandle loud = voice(0.9f, 0.3);
    VoiceHandle louder = voice(1.0f, 1.0); // no channel left: starts virtual...
    VoiceHandle mid = voice(0.15f, 1.0);
    EXPECT_FALSE(m.IsAudible(louder));
    EXPECT_TRUE(m.IsPlaying(louder)); // ...but plays on the clock all the same
    EXPECT_EQ(m.virtualVoices(), 2);
    m.Advance(0.1);
    EXPECT_TRUE(m.IsAudible(louder)); // took the quietest one's channel
    EXPECT_FALSE(m.IsAudible(quiet));
    EXPECT_TRUE(m.IsAudible(loud));
    EXPECT_FALSE(m.IsAudible(mid)); // 0.15 is not clearly louder than 0.9, nor than the 0.1 it now competes with
    log.calls.clear();
    m.Advance(0.2); // `loud` ends and frees its channel for the loudest virtual voice, where its clock is
    EXPECT_FALSE(m.IsActive(loud));
    EXPECT_TRUE(m.IsAudible(mid));
    EXPECT_FALSE(m.IsAudible(quiet));
    EXPECT_EQ(log.calls, (std::vector<std::string>{"stop 1", "start 1 @0.30"}));
    EXPECT_NEAR(m.Time(quiet), 0.3, 1e-9);
    // A voice that goes quiet (walked away from) gives up its channel to a clearly louder one.
    VoiceParams p;
    p.gain = 0.0f;
    m.SetParams(louder, p);
    m.Advance(0.01);
    EXPECT_FALSE(m.IsAudible(louder));
    EXPECT_TRUE(m.IsAudible(quiet));
    EXPECT_TRUE(m.IsPlaying(louder));
}

TEST(Mixer, TheDeviceGetsStartsUpdatesAndStops) {
    RecordingBackend::Log log;
    {
        AudioMixer m(std::make_unique<RecordingBackend>(log, 4));
        VoiceParams p;
        p.gain = 0.5f;
        VoiceHandle h = m.Play(Tone(0.15), p, 0.05);
        m.Advance(0.0); // nothing changed: no update sent
        p.gain = 0.25f;
        p.x = 3.0f;
        m.SetParams(h, p);
        m.Advance(0.05);
        m.Pause(h);
        m.Resume(h);
        m.Advance(0.1); // passes the end
        VoiceHandle loop = m.Play(Tone(1.0), {});
        m.SetAllPaused(true);
        m.SetAllPaused(false);
        (void)loop;
    } // the mixer stops what is left when it goes
    const std::vector<std::string> expected = {"start 0 @0.05", "update 0", "pause 0", "resume 0", "stop 0",
                                               "start 0 @0.00", "pause 0", "resume 0", "stop 0"};
    EXPECT_EQ(log.calls, expected);
}

TEST(Mixer, OpenALNullDriverPlaysThroughTheSameClock) {
    // OpenAL Soft's own silent driver exercises the real device path without a sound card.
    setenv("ALSOFT_DRIVERS", "null", 1);
    std::string error;
    auto al = CreateOpenALAudioBackend(16, &error);
    ASSERT_TRUE(al) << error;
    EXPECT_STREQ(al->name(), "openal");
    EXPECT_EQ(al->maxVoices(), 16);
    AudioMixer m(std::move(al));
    auto clip = Tone(0.3, 22050);
    VoiceParams p;
    p.z = 2.0f;
    VoiceHandle h = m.Play(clip, p);
    VoiceHandle h2 = m.Play(clip, p); // one uploaded buffer shared by two voices
    ASSERT_TRUE(h.IsSet() && h2.IsSet());
    EXPECT_NE(clip->deviceData(), nullptr);
    m.Pause(h);
    m.Resume(h);
    for (int i = 0; i < 4; ++i) m.Advance(0.1);
    EXPECT_FALSE(m.IsActive(h));
    EXPECT_FALSE(m.IsActive(h2));

    auto choice = CreateAudioBackend(AudioBackendChoice::Null);
    EXPECT_STREQ(choice->name(), "null");
}

// Left and right energy of the next `frames` the loopback device mixes.
std::pair<double, double> RenderEnergy(AudioBackend& dev, int frames) {
    std::vector<float> buf(static_cast<size_t>(frames) * 2);
    EXPECT_TRUE(dev.RenderStereo(buf.data(), frames));
    double l = 0, r = 0;
    for (int i = 0; i < frames; ++i) {
        l += double(buf[size_t(i) * 2]) * buf[size_t(i) * 2];
        r += double(buf[size_t(i) * 2 + 1]) * buf[size_t(i) * 2 + 1];
    }
    return {l, r};
}

TEST(Mixer, OpenALPansByPositionAndAddsNoDistanceRolloff) {
    std::string error;
    auto dev = CreateOpenALLoopbackBackend(8, 44100, &error);
    ASSERT_TRUE(dev) << error;
    AudioBackend* out = dev.get();
    AudioMixer m(std::move(dev));
    std::vector<float> tone(44100);
    for (size_t i = 0; i < tone.size(); ++i) tone[i] = 0.5f * std::sin(6.2831853f * 440.0f * float(i) / 44100.0f);
    auto clip = std::make_shared<AudioClip>("tone", 1, 44100, tone);

    struct Case { float x, z, gain; };
    auto energy = [&](Case c) {
        VoiceParams p;
        p.x = c.x;
        p.z = c.z;
        p.gain = c.gain;
        p.loop = true;
        VoiceHandle h = m.Play(clip, p);
        RenderEnergy(*out, 2048); // let the device's parameter smoothing settle
        auto e = RenderEnergy(*out, 4410);
        m.Stop(h);
        RenderEnergy(*out, 1024);
        return e;
    };
    const auto right = energy({3, 0, 1});
    const auto left = energy({-3, 0, 1});
    const auto ahead = energy({0, 3, 1});
    const auto far = energy({0, 300, 1});
    const auto half = energy({0, 3, 0.5f});
    const auto silent = energy({0, 3, 0});
    EXPECT_GT(right.second, 4 * right.first);
    EXPECT_GT(left.first, 4 * left.second);
    EXPECT_NEAR(ahead.first / ahead.second, 1.0, 0.05);
    EXPECT_NEAR(far.first / ahead.first, 1.0, 0.05) << "the device must not attenuate by distance itself";
    EXPECT_NEAR(half.first / ahead.first, 0.25, 0.02); // energy goes with gain squared
    EXPECT_LT(silent.first + silent.second, 1e-9);
}

} // namespace
} // namespace bw
