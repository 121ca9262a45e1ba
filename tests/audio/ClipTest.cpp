// Clip decoding and synthesis: recipe lengths, the sound each building block makes, and bad input.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/audio/Synth.h"
#include "engine/audio/Wav.h"

namespace bw {
namespace {

// Every recipe goes in under the clip name "test" and the file name "test.json". The length test
// checks the first in the clip, the malformed-recipe test looks for the second in each error.
ClipResult Synth(const std::string& json) { return SynthesizeRecipe(json, "test", "test.json"); }

// Uses EXPECT because gtest's ASSERT macros need a function returning void. A failure is therefore
// only recorded here, and the caller has to check the returned pointer before using it.
std::shared_ptr<AudioClip> SynthOk(const std::string& json) {
    ClipResult r = Synth(json);
    EXPECT_TRUE(r) << r.error;
    return r.clip;
}

// Frequency estimate from upward zero crossings over frames [from, to) of channel 0.
double MeasureFrequency(const AudioClip& c, int from, int to) {
    int crossings = 0;
    const int ch = c.channels();
    // Starts one frame late because each step looks back at frame i - 1. Going from below zero to
    // zero or above counts once, so a run of zeros after a negative sample is still one crossing.
    for (int i = from + 1; i < to; ++i)
        if (c.data()[static_cast<size_t>((i - 1) * ch)] < 0 && c.data()[static_cast<size_t>(i * ch)] >= 0) ++crossings;
    // Crossings are whole numbers, so the result moves in steps of rate / (to - from). Over a 0.1
    // s window one crossing is worth 10 Hz, which sets how tight a caller's tolerance can be.
    return crossings * static_cast<double>(c.frequency()) / (to - from);
}

// Samples are interleaved, so frame i of a channel sits at i * channels + channel. A full-scale
// sine gives 0.707 and a full-scale square 1. The range must not be empty, since the sum is
// divided by its size.
double Rms(const AudioClip& c, int from, int to, int channel = 0) {
    double s = 0;
    for (int i = from; i < to; ++i) {
        const double v = c.data()[static_cast<size_t>(i * c.channels() + channel)];
        s += v * v;
    }
    return std::sqrt(s / (to - from));
}

TEST(Recipe, LengthIsTheRecipeLengthToTheSample) {
    struct Case { double length; int rate; };
    // The layer's 0.5 s is longer than some of these clips and shorter than others, so the cases
    // also show that a layer neither stretches nor shortens the clip.
    for (Case c : {Case{0.25, 44100}, Case{1.0, 22050}, Case{2.5, 44100}, Case{0.3333, 22050}, Case{0.001, 8000}}) {
        const std::string json = R"({"length": )" + std::to_string(c.length) + R"(, "rate": )" + std::to_string(c.rate) +
                                 R"(, "layers": [{"wave": "sine", "freq": 220, "length": 0.5, "start": 0}]})";
        auto clip = SynthOk(json);
        ASSERT_TRUE(clip);
        // The length is rounded to the nearest frame: 0.3333 s at 22050 Hz is 7349.265 frames, so
        // 7349 are expected.
        const long expected = std::lround(c.length * c.rate);
        EXPECT_EQ(clip->samples(), expected) << c.length;
        EXPECT_EQ(clip->frequency(), c.rate);
        EXPECT_DOUBLE_EQ(clip->lengthExact(), static_cast<double>(expected) / c.rate);
        // Rounding to a whole frame can move the length by at most half a frame from what the
        // recipe asked for.
        EXPECT_NEAR(clip->length(), c.length, 0.5 / c.rate);
        EXPECT_EQ(clip->name(), "test");
    }
}

TEST(Recipe, OscillatorsSoundAtTheirFrequency) {
    for (const char* wave : {"sine", "square", "saw", "triangle"}) {
        auto clip = SynthOk(std::string(R"({"length": 1, "layers": [{"wave": ")") + wave + R"(", "freq": 440}]})");
        ASSERT_TRUE(clip);
        EXPECT_NEAR(MeasureFrequency(*clip, 0, clip->samples()), 440.0, 3.0) << wave;
        // At full scale a saw or triangle has an RMS of about 0.58, a sine 0.71 and a square 1.
        // The bound clears them all, yet a saw at half level, about 0.29, would fail.
        EXPECT_GT(Rms(*clip, 0, clip->samples()), 0.4) << wave;
        EXPECT_LE(clip->Peak(), 1.0f) << wave;
    }
}

TEST(Recipe, PitchSweepsFromStartToEndFrequency) {
    for (bool exp : {true, false}) {
        auto clip = SynthOk(std::string(R"({"length": 2, "layers": [{"wave": "sine", "freq": 200, "freqEnd": 800,
                            "sweep": ")") + (exp ? "exp" : "linear") + R"("}]})");
        ASSERT_TRUE(clip);
        // Expected frequency at fraction u of the clip. The exponential sweep multiplies by 800 /
        // 200 = 4 over its whole length, the linear one adds 600 Hz.
        auto f = [&](double u) { return exp ? 200.0 * std::pow(4.0, u) : 200.0 + 600.0 * u; };
        // Each window is a twentieth of the clip, 0.1 s, short enough for the pitch to be nearly
        // steady. The first and last are centred on u = 0.025 and 0.975, where f gives about 207
        // and 773 Hz for the exponential sweep, 215 and 785 Hz for the linear one.
        const int n = clip->samples(), w = n / 20;
        EXPECT_NEAR(MeasureFrequency(*clip, 0, w), f(0.025), 12.0) << exp;
        // Halfway: the geometric mean for an exponential sweep, the arithmetic mean for a linear one.
        EXPECT_NEAR(MeasureFrequency(*clip, n / 2 - w / 2, n / 2 + w / 2), exp ? 400.0 : 500.0, 15.0) << exp;
        EXPECT_NEAR(MeasureFrequency(*clip, n - w, n), f(0.975), 15.0) << exp;
    }
}

// Gain of a filter at one frequency: a unit sine through it, measured after the transient.
double FilterGain(const std::string& filter, double freq) {
    // The filter text is pasted between the array brackets, so a caller can pass several objects
    // separated by commas and measure the whole chain.
    auto clip = SynthOk(R"({"length": 0.5, "layers": [{"wave": "sine", "freq": )" + std::to_string(freq) +
                        R"(, "filters": [)" + filter + "]}]}");
    // No case has a lower bound below 0, so -1 fails the check in the caller whatever band was
    // expected.
    if (!clip) return -1;
    // Measures from 0.1 s to 0.45 s of the 0.5 s clip. A sine's RMS times the square root of 2 is
    // its amplitude, and as the input has amplitude 1 that is the gain.
    return Rms(*clip, clip->samples() / 5, clip->samples() * 9 / 10) * std::sqrt(2.0);
}

TEST(Recipe, FiltersPassAndStopTheRightBands) {
    struct Case { const char* filter; double freq, lo, hi; };
    // Entries without "poles" expect a second-order slope: at 8 times the cutoff the gain should
    // be near 1/64 = 0.016, where a single pole leaves about 1/8 = 0.12. At the cutoff itself both
    // give about 0.707, and two filters in a row 0.707 * 0.707 = 0.5.
    const Case cases[] = {
        {R"({"type": "lowpass", "cutoff": 1000})", 100, 0.97, 1.03},
        {R"({"type": "lowpass", "cutoff": 1000})", 1000, 0.65, 0.76},
        {R"({"type": "lowpass", "cutoff": 1000})", 8000, 0.0, 0.03},
        {R"({"type": "lowpass", "poles": 1, "cutoff": 1000})", 100, 0.95, 1.01},
        {R"({"type": "lowpass", "poles": 1, "cutoff": 1000})", 1000, 0.6, 0.8},
        {R"({"type": "lowpass", "poles": 1, "cutoff": 1000})", 8000, 0.05, 0.2},
        {R"({"type": "highpass", "cutoff": 1000})", 100, 0.0, 0.03},
        {R"({"type": "highpass", "cutoff": 1000})", 1000, 0.65, 0.76},
        {R"({"type": "highpass", "cutoff": 1000})", 8000, 0.97, 1.03},
        {R"({"type": "highpass", "poles": 1, "cutoff": 1000})", 100, 0.05, 0.2},
        {R"({"type": "highpass", "poles": 1, "cutoff": 1000})", 8000, 0.9, 1.01},
        {R"({"type": "bandpass", "cutoff": 1000, "q": 2})", 1000, 0.95, 1.03},
        {R"({"type": "bandpass", "cutoff": 1000, "q": 2})", 100, 0.0, 0.1},
        {R"({"type": "bandpass", "cutoff": 1000, "q": 2})", 8000, 0.0, 0.1},
        // Two filters in a row multiply.
        {R"({"type": "lowpass", "cutoff": 1000}, {"type": "lowpass", "cutoff": 1000})", 1000, 0.45, 0.56},
    };
    for (const Case& c : cases) {
        const double g = FilterGain(c.filter, c.freq);
        EXPECT_GE(g, c.lo) << c.filter << " at " << c.freq;
        EXPECT_LE(g, c.hi) << c.filter << " at " << c.freq;
    }
}

TEST(Recipe, FilterCutoffSweeps) {
    // A 4 kHz tone under a low-pass opening from 200 Hz to 10 kHz: muffled first, clear at the end.
    auto clip = SynthOk(R"({"length": 1, "layers": [{"wave": "sine", "freq": 4000,
        "filters": [{"type": "lowpass", "cutoff": 200, "cutoffEnd": 10000}]}]})");
    ASSERT_TRUE(clip);
    const int n = clip->samples();
    EXPECT_LT(Rms(*clip, n / 20, n / 10), 0.05);
    // The unfiltered sine would measure 0.707, so the tone must be back to about 85% of its level
    // in this late window.
    EXPECT_GT(Rms(*clip, n * 17 / 20, n * 19 / 20), 0.6);
}

TEST(Recipe, NoiseColoursDifferAndStayInRange) {
    auto white = SynthOk(R"({"length": 1, "layers": [{"wave": "white"}]})");
    auto pink = SynthOk(R"({"length": 1, "layers": [{"wave": "pink"}]})");
    auto brown = SynthOk(R"({"length": 1, "layers": [{"wave": "brown"}]})");
    ASSERT_TRUE(white && pink && brown);
    // All three recipes have the same length and use the default rate, so one frame count serves
    // for all of them.
    const int n = white->samples();
    // Noise has no pitch; here the crossing rate stands for brightness. The more energy sits in
    // low frequencies, the less often the signal changes sign, hence white above pink above brown.
    const double fw = MeasureFrequency(*white, 0, n), fp = MeasureFrequency(*pink, 0, n), fb = MeasureFrequency(*brown, 0, n);
    EXPECT_GT(fw, fp);
    EXPECT_GT(fp, fb);
    for (auto* c : {white.get(), pink.get(), brown.get()}) {
        EXPECT_GT(Rms(*c, 0, n), 0.05);
        EXPECT_LE(c->Peak(), 1.0f);
    }
}

TEST(Recipe, EnvelopesShapeTheLevel) {
    // Over the 1 s layer the attack ends at 0.1 s, the decay at 0.2 s, the level holds at 0.5
    // until 0.8 s, and the release takes the last 0.2 s.
    auto adsr = SynthOk(R"({"length": 1, "layers": [{"wave": "sine", "freq": 500,
        "envelope": {"type": "adsr", "attack": 0.1, "decay": 0.1, "sustain": 0.5, "release": 0.2}}]})");
    auto ex = SynthOk(R"({"length": 1, "layers": [{"wave": "sine", "freq": 500,
        "envelope": {"type": "exp", "attack": 0, "decay": 0.1}}]})");
    ASSERT_TRUE(adsr && ex);
    const int sr = adsr->frequency();
    // Amplitude around time t, taken over 882 frames centred on it. Rms does not check its range,
    // so t must be at least 441 frames away from both ends of the clip.
    auto win = [&](const AudioClip& c, double t) { return Rms(c, int(t * sr) - 441, int(t * sr) + 441) * std::sqrt(2.0); };
    // A fifth of the way up a 0.1 s attack the level should be about 0.2.
    EXPECT_LT(win(*adsr, 0.02), 0.3);        // rising
    EXPECT_NEAR(win(*adsr, 0.1), 1.0, 0.1);  // peak after the attack
    EXPECT_NEAR(win(*adsr, 0.5), 0.5, 0.05); // sustain level
    EXPECT_NEAR(win(*adsr, 0.9), 0.25, 0.06); // halfway through the release
    EXPECT_LT(std::fabs(adsr->data().back()), 0.01f);
    // Exponential: one time constant later the level is 1/e.
    EXPECT_NEAR(win(*ex, 0.2) / win(*ex, 0.1), std::exp(-1.0), 0.05);
}

TEST(Recipe, LayersAreSequencedRepeatedAndMixed) {
    // Three 50 ms beeps, 0.3 s apart, each half as loud as the one before, starting at 0.1 s.
    auto clip = SynthOk(R"({"length": 1, "layers": [{"wave": "sine", "freq": 1000, "start": 0.1, "length": 0.05,
        "repeat": {"count": 3, "interval": 0.3, "gainStep": 0.5}}]})");
    ASSERT_TRUE(clip);
    const int sr = clip->frequency();
    // Measures 40 ms of a 50 ms beep, so a window opened at a beep's start stays inside it and
    // takes in no silence.
    auto at = [&](double t) { return Rms(*clip, int(t * sr), int((t + 0.04) * sr)); };
    EXPECT_LT(at(0.0), 1e-6);
    EXPECT_NEAR(at(0.1) * std::sqrt(2.0), 1.0, 0.05);
    // Falls in the gap between the first beep, which ends at 0.15 s, and the second at 0.4 s.
    EXPECT_LT(at(0.2), 1e-6);
    EXPECT_NEAR(at(0.4) / at(0.1), 0.5, 0.03);
    EXPECT_NEAR(at(0.7) / at(0.1), 0.25, 0.02);
    // The third beep is over at 0.75 s, so sound here would mean a repeat too many.
    EXPECT_LT(at(0.9), 1e-6);

    // Two layers add; the master gain scales the sum and the result is limited to [-1, 1].
    auto both = SynthOk(R"({"length": 0.5, "gain": 4, "layers": [{"wave": "sine", "freq": 300},
        {"wave": "sine", "freq": 300}]})");
    ASSERT_TRUE(both);
    // The equal sines are in phase and add up to a peak of 2, which the gain of 4 takes to 8, far
    // past the limit.
    EXPECT_FLOAT_EQ(both->Peak(), 1.0f);
    auto norm = SynthOk(R"({"length": 0.5, "normalize": 0.5, "layers": [{"wave": "square", "freq": 300, "gain": 3}]})");
    ASSERT_TRUE(norm);
    // "normalize" names the peak to reach, not a factor: halving a square wave of level 3 would
    // leave 1.5.
    EXPECT_NEAR(norm->Peak(), 0.5f, 1e-4f);
}

TEST(Recipe, StereoPanAndDeterministicNoise) {
    auto clip = SynthOk(R"({"length": 0.5, "channels": 2, "layers": [{"wave": "sine", "freq": 300, "pan": -1}]})");
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->channels(), 2);
    EXPECT_GT(Rms(*clip, 0, clip->samples(), 0), 0.5);
    // Panned fully left, the layer must leave nothing at all in the right channel, not just a
    // lower level.
    EXPECT_LT(Rms(*clip, 0, clip->samples(), 1), 1e-6);

    const std::string a = R"({"length": 0.2, "seed": 5, "layers": [{"wave": "white"}]})";
    const std::string b = R"({"length": 0.2, "seed": 6, "layers": [{"wave": "white"}]})";
    // Each call synthesizes afresh, and the samples are compared exactly. Noise must therefore
    // depend on the recipe's seed alone, not on state carried over from an earlier clip.
    EXPECT_EQ(SynthOk(a)->data(), SynthOk(a)->data());
    EXPECT_NE(SynthOk(a)->data(), SynthOk(b)->data());
}

TEST(Recipe, MalformedRecipesGiveAClearError) {
    struct Case { const char* json; const char* message; };
    // Each message is a fragment that the error must contain, so rewording an error means changing
    // it here too. The misspelled fields are deliberate: an unknown field has to be refused, not
    // skipped. In the last case length, rate and count must each pass their own range check, so
    // that the total of 1000 * 120 * 96000 = 11.52 billion layer samples is what gets refused.
    const Case cases[] = {
        {"{ not json", "not valid JSON"},
        {"[1, 2]", "expected an object"},
        {R"({"layers": [{"wave": "sine", "freq": 1}]})", "missing field 'length'"},
        {R"({"length": -1, "layers": [{"wave": "sine", "freq": 1}]})", "'length' = -1 is outside"},
        {R"({"length": "long", "layers": [{"wave": "sine", "freq": 1}]})", "length: expected a number, got a string"},
        {R"({"length": 1})", "missing field 'layers'"},
        {R"({"length": 1, "layers": []})", "'layers' must be a non-empty array"},
        {R"({"length": 1, "layers": {}})", "'layers' must be a non-empty array"},
        {R"({"length": 1, "layers": [{"freq": 100}]})", "layers[0]: missing field 'wave'"},
        {R"({"length": 1, "layers": [{"wave": "sin", "freq": 100}]})", "unknown wave 'sin'"},
        {R"({"length": 1, "layers": [{"wave": "sine"}]})", "missing field 'freq'"},
        {R"({"length": 1, "layers": [{"wave": "sine", "freq": 30000}]})", "'freq' = 30000 is outside"},
        {R"({"length": 1, "layers": [{"wave": "white", "freq": 300}]})", "noise has no frequency"},
        {R"({"length": 1, "layers": [{"wave": "sine", "freq": 100, "gian": 1}]})", "unknown field 'gian'"},
        {R"({"length": 1, "lenght": 2, "layers": [{"wave": "sine", "freq": 100}]})", "unknown field 'lenght'"},
        {R"({"length": 1, "layers": [{"wave": "sine", "freq": 100, "start": 1.5}]})", "starts at or after the end"},
        {R"({"length": 1, "layers": [{"wave": "white", "filters": [{"type": "notch", "cutoff": 100}]}]})",
         "layers[0].filters[0]: unknown filter type 'notch'"},
        {R"({"length": 1, "layers": [{"wave": "white", "filters": [{"type": "lowpass"}]}]})", "missing field 'cutoff'"},
        {R"({"length": 1, "layers": [{"wave": "white", "filters": {"type": "lowpass"}}]})", "'filters' must be an array"},
        {R"({"length": 1, "layers": [{"wave": "white", "envelope": {"type": "exp"}}]})", "missing field 'decay'"},
        {R"({"length": 1, "layers": [{"wave": "white", "envelope": {"type": "adsr", "sustain": 2}}]})", "'sustain' = 2"},
        {R"({"length": 1, "layers": [{"wave": "white", "envelope": "adsr"}]})", "layers[0].envelope: expected an object"},
        {R"({"length": 1, "layers": [{"wave": "white", "repeat": {"count": 0}}]})", "'count' = 0 is outside"},
        {R"({"length": 1000, "layers": [{"wave": "white"}]})", "'length' = 1000 is outside"},
        // A number the JSON library cannot hold is the recipe's error, not an exception out of the loader.
        {R"({"length": 1, "gain": 1e400, "layers": [{"wave": "white"}]})", "not valid JSON"},
        // 300 bytes asking for a thousand two-minute layers at 96 kHz: refused before any synthesis.
        {R"({"length": 120, "rate": 96000, "layers": [{"wave": "white", "repeat": {"count": 1000, "interval": 0}}]})",
         "more than the limit"},
    };
    for (const Case& c : cases) {
        ClipResult r = Synth(c.json);
        EXPECT_FALSE(r) << c.json;
        EXPECT_NE(r.error.find("test.json"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << "got: " << r.error << "\nwanted: " << c.message;
    }
}

TEST(Recipe, DamagedRecipesNeverCrash) {
    // Random edits of real recipes: each either builds a clip of finite samples or reports an error.
    std::string base;
    {
        std::ifstream f(std::string(BW_SOURCE_DIR) + "/content/audio/DoorsUnlock.json");
        base.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    }
    // Stops here if the recipe could not be read. With an empty text the choice of an edit
    // position below would be a modulo by zero.
    ASSERT_FALSE(base.empty());
    // The fixed seed makes each run apply the same edits, so a failure can be repeated.
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u; };
    // Mostly digits and JSON punctuation, so that edits tend to change numbers and structure
    // instead of only spoiling names.
    const std::string alphabet = "0123456789.-e\"{}[],: abtlx";
    int built = 0, refused = 0;
    for (int i = 0; i < 150; ++i) {
        std::string text = base;
        const int edits = 1 + int(next() % 3);
        for (int e = 0; e < edits; ++e) {
            // The size is read again for each edit, because an earlier one may have made the text
            // shorter or longer.
            const size_t at = next() % text.size();
            switch (next() % 3) {
            case 0: text[at] = alphabet[next() % alphabet.size()]; break;
            case 1: text.erase(at, 1 + next() % 4); break;
            default: text.insert(at, 1, alphabet[next() % alphabet.size()]); break;
            }
        }
        ClipResult r = SynthesizeRecipe(text, "fuzz", "fuzz.json");
        if (r) {
            ++built;
            // An assertion that ends the test at the first bad sample and prints the edited
            // recipe, which is what is needed to reproduce it.
            for (float v : r.clip->data()) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) <= 1.0f) << text;
        } else {
            ++refused;
            // rfind with position 0 matches only at the start, so the error has to begin with the
            // file name.
            EXPECT_EQ(r.error.rfind("fuzz.json", 0), 0u) << r.error;
        }
    }
    // Together with the next check this proves that the edits reached both outcomes; otherwise one
    // branch above could go untested unnoticed.
    EXPECT_GT(refused, 0);
    EXPECT_GT(built, 0); // some edits only change a number
}

// --- WAV ---------------------------------------------------------------------------------------

std::vector<uint8_t> MakeWav(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                             const std::vector<uint8_t>& payload, bool extensible = false) {
    // Builds the file in memory in the order header, LIST, fmt, data. The malformed-file test
    // patches bytes at fixed offsets, so changing this layout means changing those offsets.
    std::vector<uint8_t> b;
    // Writes the low byte first, as WAV requires, whatever the byte order of the machine.
    auto p32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); };
    auto p16 = [&](uint32_t v) { for (int i = 0; i < 2; ++i) b.push_back(uint8_t(v >> (8 * i))); };
    auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
    const uint32_t fmtSize = extensible ? 40 : 16;
    tag("RIFF"); p32(4 + 8 + fmtSize + 8 + uint32_t(payload.size())); tag("WAVE");
    // The declared size of 3 leaves out the pad byte. A reader that skips only 3 bytes lands one
    // byte early and misses the fmt chunk.
    tag("LIST"); p32(3); b.insert(b.end(), {'a', 'b', 'c', 0}); // odd-sized chunk with its pad byte
    tag("fmt "); p32(fmtSize); p16(extensible ? 0xFFFE : format); p16(channels); p32(rate);
    // Bytes per second, then bytes per frame: mono 16-bit at 22050 Hz gives 44100 and 2.
    p32(rate * channels * bits / 8); p16(channels * bits / 8); p16(bits);
    // The extension is 22 bytes long: valid bits (2), channel mask (4) and a 16-byte subformat
    // whose first two bytes hold the real format code. The main format field says only 0xFFFE, so
    // the decoder must look here.
    if (extensible) { p16(22); p16(bits); p32(3); p16(format); for (int i = 0; i < 14; ++i) b.push_back(0); }
    // No pad byte follows an odd payload, so a last chunk such as the three 8-bit samples must be
    // accepted without one.
    tag("data"); p32(uint32_t(payload.size()));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

TEST(Wav, DecodesEverySupportedSampleFormat) {
    // Samples -1, 0, +0.5 in each encoding.
    const std::vector<uint8_t> pcm8 = {0, 128, 192};
    // Little-endian signed values: 0x8000 is -32768 and 0x4000 is 16384, which over 32768 give -1
    // and 0.5. The 8-bit form is unsigned around 128, so there 192 means 64 / 128 = 0.5.
    const std::vector<uint8_t> pcm16 = {0x00, 0x80, 0, 0, 0x00, 0x40};
    const std::vector<uint8_t> pcm24 = {0, 0, 0x80, 0, 0, 0, 0, 0, 0x40};
    std::vector<uint8_t> f32(12);
    const float fv[3] = {-1.0f, 0.0f, 0.5f};
    std::memcpy(f32.data(), fv, 12);
    struct Case { uint16_t format, bits; const std::vector<uint8_t>* payload; bool ext; };
    for (Case c : {Case{1, 8, &pcm8, false}, Case{1, 16, &pcm16, false}, Case{1, 24, &pcm24, false},
                   Case{3, 32, &f32, false}, Case{1, 16, &pcm16, true}}) {
        auto bytes = MakeWav(c.format, 1, 22050, c.bits, *c.payload, c.ext);
        ClipResult r = DecodeWav(bytes, "s", "s.wav");
        ASSERT_TRUE(r) << r.error;
        EXPECT_EQ(r.clip->samples(), 3);
        EXPECT_EQ(r.clip->frequency(), 22050);
        EXPECT_FLOAT_EQ(r.clip->data()[0], -1.0f) << c.bits;
        EXPECT_FLOAT_EQ(r.clip->data()[1], 0.0f) << c.bits;
        EXPECT_FLOAT_EQ(r.clip->data()[2], 0.5f) << c.bits;
    }
    // Stereo: frames count pairs.
    auto st = DecodeWav(MakeWav(1, 2, 44100, 16, {0x00, 0x80, 0x00, 0x40}), "s", "s.wav");
    ASSERT_TRUE(st) << st.error;
    EXPECT_EQ(st.clip->channels(), 2);
    // Four bytes at two channels of two bytes each make one frame, with -1 on the left and 0.5 on
    // the right.
    EXPECT_EQ(st.clip->samples(), 1);
    EXPECT_FLOAT_EQ(st.clip->data()[1], 0.5f);
}

TEST(Wav, WrittenClipsReadBack) {
    auto clip = SynthOk(R"({"length": 0.3, "rate": 22050, "layers": [{"wave": "saw", "freq": 220, "gain": 0.8}]})");
    ASSERT_TRUE(clip);
    const auto path = std::filesystem::temp_directory_path() / "bw_audio_roundtrip.wav";
    std::string err;
    ASSERT_TRUE(WriteWav16(path, *clip, &err)) << err;
    ClipResult back = LoadWavFile(path);
    // Deleted before the result is checked, because a failed ASSERT leaves the test at once and
    // would leave the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(back) << back.error;
    // The loader is given no name, so the clip takes the file's name without its extension.
    EXPECT_EQ(back.clip->name(), "bw_audio_roundtrip");
    EXPECT_EQ(back.clip->samples(), clip->samples());
    EXPECT_EQ(back.clip->frequency(), 22050);
    EXPECT_FLOAT_EQ(back.clip->length(), clip->length());
    // 1/32000 is slightly more than one 16-bit step of 1/32768, so the loss from storing 16 bits
    // passes and an error of two steps does not.
    for (size_t i = 0; i < clip->data().size(); ++i) ASSERT_NEAR(back.clip->data()[i], clip->data()[i], 1.0 / 32000);
}

TEST(Wav, MalformedFilesGiveAClearError) {
    const std::vector<uint8_t> two = {0, 0, 0, 0};
    // A valid file with two mono 16-bit frames. The cases below damage a copy of it or change one
    // property, so that each error has a single cause.
    auto good = MakeWav(1, 1, 22050, 16, two);
    struct Case { std::vector<uint8_t> bytes; const char* message; };
    std::vector<Case> cases;
    cases.push_back({{'R', 'I', 'F', 'F'}, "shorter than a RIFF header"});
    {
        // Byte 8 is the first letter of "WAVE", after the RIFF tag and its size.
        auto b = good; b[8] = 'X';
        cases.push_back({b, "no RIFF/WAVE header"});
    }
    // The data chunk still declares 4 bytes but only 3 are left.
    cases.push_back({std::vector<uint8_t>(good.begin(), good.end() - 1), "truncated"});
    cases.push_back({MakeWav(2, 1, 22050, 4, two), "unsupported sample format 2"});
    // Six bytes are one whole frame of three 16-bit channels, so only the channel count can be at
    // fault.
    cases.push_back({MakeWav(1, 3, 22050, 16, std::vector<uint8_t>(6)), "unsupported channel count 3"});
    cases.push_back({MakeWav(1, 1, 22050, 12, two), "unsupported bit depth 12"});
    // 16 bits is fine for integer samples but not for format 3, floating point: the depth must be
    // judged together with the format.
    cases.push_back({MakeWav(3, 1, 22050, 16, two), "unsupported bit depth 16"});
    cases.push_back({MakeWav(1, 1, 50, 16, two), "implausible sample rate"});
    cases.push_back({MakeWav(1, 1, 22050, 16, {}), "no sample data"});
    cases.push_back({MakeWav(1, 1, 22050, 16, {1, 2, 3}), "not a whole number of frames"});
    {
        auto b = good; // block align says 4 bytes per frame for mono 16-bit
        // Skips the RIFF header (12), the LIST chunk (12), the fmt chunk's own header (8) and 12
        // bytes of its body, arriving at the low byte of the block align, which was 2.
        b[12 + 12 + 8 + 12] = 4;
        cases.push_back({b, "block align 4"});
    }
    {
        auto b = good; // rename the fmt chunk
        b[12 + 12] = 'x';
        cases.push_back({b, "no 'fmt ' chunk"});
    }
    {
        auto b = good; // rename the data chunk
        // The fmt chunk takes 8 + 16 = 24 bytes after the first 24, so this is the first letter of
        // "data".
        b[12 + 12 + 24] = 'x';
        cases.push_back({b, "no 'data' chunk"});
    }
    for (const Case& c : cases) {
        ClipResult r = DecodeWav(c.bytes, "bad", "bad.wav");
        EXPECT_FALSE(r) << c.message;
        EXPECT_NE(r.error.find("bad.wav"), std::string::npos) << r.error;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << "got: " << r.error << "\nwanted: " << c.message;
    }
    ClipResult missing = LoadClipFile("no/such/file.wav");
    EXPECT_FALSE(missing);
    EXPECT_NE(missing.error.find("no/such/file.wav: cannot open"), std::string::npos);
    EXPECT_FALSE(LoadClipFile("sound.ogg"));
}

TEST(Wav, EveryTruncationIsRejectedOrDecodedWithoutOverrun) {
    // The file is 120 bytes: 56 of headers and 64 of payload, which is 16 stereo frames.
    auto full = MakeWav(1, 2, 22050, 16, std::vector<uint8_t>(64, 0x11));
    for (size_t n = 0; n < full.size(); ++n) {
        std::vector<uint8_t> cut(full.begin(), full.begin() + static_cast<long>(n)); // exact size so ASan sees overruns
        ClipResult r = DecodeWav(cut, "cut", "cut.wav");
        // Each shorter length must be refused, even one that ends on a frame boundary. Cut at 60
        // bytes the file holds one complete frame, but its data chunk still declares 64 bytes.
        EXPECT_FALSE(r) << n;
        EXPECT_FALSE(r.error.empty());
    }
    // The uncut file has to decode; without this check the loop would also pass if the file were
    // refused for some other reason.
    EXPECT_TRUE(DecodeWav(full, "cut", "cut.wav"));
}

} // namespace
} // namespace bw
