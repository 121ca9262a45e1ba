// The sound palette by numbers: a groan is low and long, a roar loud and broad, an attack a short swipe,
// footsteps short transients of their floor; takes of one sound differ from each other; rain drops do not
// fall on a beat. With BW_RENDER_SOUNDS=<folder> the clips are also written there as WAV files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/Synth.h"
#include "engine/audio/Wav.h"

namespace bw {
namespace {

const std::filesystem::path kAudio = std::filesystem::path(BW_SOURCE_DIR) / "content" / "audio";

struct Measure {
    double length = 0;     // seconds
    double rms = 0;        // over the whole clip
    double centroid = 0;   // Hz, energy-weighted over frames
    double spread = 0;     // Hz, the spectrum's standard deviation round the centroid
    double active = 0;     // seconds from the start holding 90 % of the energy
    std::vector<double> bands;  // mean log energy in 24 bands spaced evenly in pitch, 50 Hz to 12 kHz
};

void Fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (size_t len = 2; len <= n; len <<= 1) {
        const double ang = -2 * std::numbers::pi / double(len);
        const std::complex<double> w(std::cos(ang), std::sin(ang));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> v(1);
            for (size_t k = 0; k < len / 2; ++k, v *= w) {
                auto x = a[i + k], y = a[i + k + len / 2] * v;
                a[i + k] = x + y;
                a[i + k + len / 2] = x - y;
            }
        }
    }
}

Measure MeasureClip(const AudioClip& clip) {
    Measure m;
    m.length = clip.length();
    const int ch = clip.channels();
    std::vector<double> mono(size_t(clip.samples()));
    for (int i = 0; i < clip.samples(); ++i) {
        double s = 0;
        for (int c = 0; c < ch; ++c) s += clip.data()[size_t(i * ch + c)];
        mono[size_t(i)] = s / ch;
    }
    double energy = 0;
    for (double s : mono) energy += s * s;
    m.rms = std::sqrt(energy / double(std::max<size_t>(1, mono.size())));
    double acc = 0;
    for (size_t i = 0; i < mono.size(); ++i) {
        acc += mono[i] * mono[i];
        if (acc >= 0.9 * energy) {
            m.active = double(i) / clip.frequency();
            break;
        }
    }
    const size_t N = 2048;
    const double rate = clip.frequency();
    std::vector<double> spectrum(N / 2, 0.0);
    for (size_t start = 0; start + N <= mono.size() || start == 0; start += N / 2) {
        std::vector<std::complex<double>> a(N);
        for (size_t i = 0; i < N; ++i) {
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * double(i) / double(N - 1));
            a[i] = start + i < mono.size() ? mono[start + i] * w : 0.0;
        }
        Fft(a);
        for (size_t k = 0; k < N / 2; ++k) spectrum[k] += std::norm(a[k]);
        if (start + N >= mono.size()) break;
    }
    double total = 0, weighted = 0;
    for (size_t k = 1; k < N / 2; ++k) {
        const double f = double(k) * rate / double(N);
        total += spectrum[k];
        weighted += spectrum[k] * f;
    }
    m.centroid = total > 0 ? weighted / total : 0;
    double var = 0;
    for (size_t k = 1; k < N / 2; ++k) {
        const double f = double(k) * rate / double(N);
        var += spectrum[k] * (f - m.centroid) * (f - m.centroid);
    }
    m.spread = total > 0 ? std::sqrt(var / total) : 0;
    m.bands.assign(24, 0.0);
    for (int b = 0; b < 24; ++b) {
        const double lo = 50 * std::pow(240.0, b / 24.0), hi = 50 * std::pow(240.0, (b + 1) / 24.0);
        double e = 1e-12;
        for (size_t k = 1; k < N / 2; ++k) {
            const double f = double(k) * rate / double(N);
            if (f >= lo && f < hi) e += spectrum[k];
        }
        m.bands[size_t(b)] = std::log10(e / std::max(total, 1e-12));
    }
    return m;
}

// How unlike two spectra are: the root mean square of their band differences, in decades of energy.
double Distance(const Measure& a, const Measure& b) {
    double d = 0;
    for (size_t i = 0; i < a.bands.size(); ++i) d += (a.bands[i] - b.bands[i]) * (a.bands[i] - b.bands[i]);
    return std::sqrt(d / double(a.bands.size()));
}

const Measure& Of(const std::string& name) {
    static std::map<std::string, Measure> cache;
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    ClipResult r = LoadClipFile(kAudio / (name + ".json"));
    EXPECT_TRUE(r) << name << ": " << r.error;
    Measure m = r ? MeasureClip(*r.clip) : Measure{};
    if (const char* out = std::getenv("BW_RENDER_SOUNDS"); out && r) {
        std::filesystem::create_directories(out);
        WriteWav16(std::filesystem::path(out) / (name + ".wav"), *r.clip);
        std::printf("%-22s len %.2f s  rms %.3f  centroid %5.0f Hz  spread %5.0f Hz  90%% energy by %.2f s\n",
                    name.c_str(), m.length, m.rms, m.centroid, m.spread, m.active);
    }
    return cache.emplace(name, std::move(m)).first->second;
}

TEST(SoundPalette, TheZombiesThreeVoicesSoundLikeTheirNames) {
    const Measure& groan = Of("ZombieGroan");
    const Measure& roar = Of("ZombieRoar");
    const Measure& attack = Of("ZombieAttack");
    // A groan: low and long.
    EXPECT_LT(groan.centroid, 450);
    EXPECT_GE(groan.length, 1.0);
    EXPECT_GT(groan.active, 0.8);
    // A roar: louder and broader than the groan.
    EXPECT_GT(roar.rms, groan.rms * 1.3);
    EXPECT_GT(roar.spread, groan.spread * 1.5);
    EXPECT_GT(roar.centroid, groan.centroid * 1.5);
    // An attack: short, its energy over within half a second.
    EXPECT_LE(attack.length, 0.6);
    EXPECT_LT(attack.active, 0.45);
    // Three recipes, not one at three pitches.
    EXPECT_GT(Distance(groan, roar), 0.35);
    EXPECT_GT(Distance(groan, attack), 0.35);
    EXPECT_GT(Distance(roar, attack), 0.35);
}

TEST(SoundPalette, FootstepsAreShortAndEachFloorHasItsOwnSound) {
    const char* kinds[] = {"Wood", "Stone", "Metal", "Water"};
    std::vector<Measure> firsts;
    for (const char* kind : kinds) {
        for (int take = 1; take <= 3; ++take) {
            const std::string name = std::string("Footstep") + kind + "_" + std::to_string(take);
            const Measure& m = Of(name);
            EXPECT_LE(m.length, 0.5) << name;
            EXPECT_LT(m.active, 0.3) << name;  // a transient, not a drone
            if (take > 1) {
                // Takes are not copies of each other.
                EXPECT_GT(Distance(m, Of(std::string("Footstep") + kind + "_1")), 0.02) << name;
            }
        }
        firsts.push_back(Of(std::string("Footstep") + kind + "_1"));
    }
    for (size_t i = 0; i < firsts.size(); ++i)
        for (size_t j = i + 1; j < firsts.size(); ++j)
            EXPECT_GT(Distance(firsts[i], firsts[j]), 0.2) << kinds[i] << " vs " << kinds[j];
    // Stone clicks brighter than wood knocks; metal rings longer than stone.
    EXPECT_GT(Of("FootstepStone_1").centroid, Of("FootstepWood_1").centroid);
    EXPECT_GT(Of("FootstepMetal_1").active, Of("FootstepStone_1").active);
}

TEST(SoundPalette, TheTakesOfAnEffectDiffer) {
    for (auto [a, b] : {std::pair{"ZombieStep", "ZombieStep_2"}, std::pair{"ZombieStep", "ZombieStep_3"},
                        std::pair{"ZombieStep_2", "ZombieStep_3"}, std::pair{"DoorsPartHit", "DoorsPartHit_2"},
                        std::pair{"RatSqueak", "RatSqueak_2"}})
        EXPECT_GT(Distance(Of(a), Of(b)), 0.02) << a << " vs " << b;
}

TEST(SoundPalette, RainDropsDoNotFallOnABeat) {
    // The recipe's drops alone (its repeated layers), so the wash under them does not hide their timing.
    std::ifstream in(kAudio / "AmbientRain.json");
    nlohmann::json recipe = nlohmann::json::parse(in);
    nlohmann::json drops = nlohmann::json::array();
    for (const auto& layer : recipe["layers"])
        if (layer.contains("repeat")) drops.push_back(layer);
    ASSERT_FALSE(drops.empty());
    recipe["layers"] = drops;
    recipe.erase("loopCrossfade");
    ClipResult r = SynthesizeRecipe(recipe.dump(), "drops", "AmbientRain drops");
    ASSERT_TRUE(r) << r.error;
    const AudioClip& c = *r.clip;
    // Onsets: where the 1 ms peak level first rises past a fifth of the loudest drop, at least 4 ms apart.
    const int win = c.frequency() / 1000;
    std::vector<double> onsets;
    const double threshold = 0.2 * c.Peak();
    double last = -1;
    bool above = false;
    for (int i = 0; i + win <= c.samples(); i += win) {
        double peak = 0;
        for (int k = 0; k < win; ++k) peak = std::max(peak, double(std::fabs(c.data()[size_t(i + k)])));
        const double t = double(i) / c.frequency();
        if (peak >= threshold && !above && t - last > 0.004) {
            onsets.push_back(t);
            last = t;
        }
        above = peak >= threshold;
    }
    ASSERT_GT(onsets.size(), 20u);
    std::vector<double> gaps;
    for (size_t i = 1; i < onsets.size(); ++i) gaps.push_back(onsets[i] - onsets[i - 1]);
    double mean = 0;
    for (double g : gaps) mean += g;
    mean /= double(gaps.size());
    double var = 0;
    for (double g : gaps) var += (g - mean) * (g - mean);
    // Ticks on a beat have gaps all alike; scattered drops gaps about as varied as they are long.
    const double variation = std::sqrt(var / double(gaps.size())) / mean;
    EXPECT_GT(variation, 0.5) << onsets.size() << " drops, mean gap " << mean << " s";
    Of("AmbientRain");
}

// Ambient loops play for minutes: the seam where a loop starts again must not click or change level, and
// each must sound like its name (a hum low and narrow, wind a broad steady wash, drips sparse drops).
TEST(SoundPalette, AmbientLoopsJoinWithoutASeamAndSoundLikeTheirNames) {
    for (const char* name : {"AmbientWind", "AmbientHum", "AmbientDrips", "AmbientRain"}) {
        SCOPED_TRACE(name);
        ClipResult r = LoadClipFile(kAudio / (std::string(name) + ".json"));
        ASSERT_TRUE(r) << r.error;
        const AudioClip& c = *r.clip;
        const float* x = c.data().data();
        const size_t n = size_t(c.samples()) * size_t(c.channels());
        // The step across the seam, against the clip's own steps between neighbouring samples.
        std::vector<double> steps;
        for (size_t i = size_t(c.channels()); i < n; ++i) steps.push_back(std::fabs(double(x[i]) - x[i - c.channels()]));
        std::sort(steps.begin(), steps.end());
        const double p99 = steps[steps.size() * 99 / 100];
        double seam = 0;
        for (int ch = 0; ch < c.channels(); ++ch) seam = std::max(seam, std::fabs(double(x[n - c.channels() + ch]) - x[ch]));
        EXPECT_LE(seam, 2 * std::max(p99, 1e-4)) << "a click every " << c.length() << " s";
        // The level just before the seam and just after it.
        const size_t w = size_t(c.frequency() / 5) * size_t(c.channels());  // 200 ms
        auto rms = [&](size_t from) {
            double e = 0;
            for (size_t i = from; i < from + w; ++i) e += double(x[i]) * x[i];
            return std::sqrt(e / double(w));
        };
        const double head = rms(0), tail = rms(n - w), whole = Of(name).rms;
        if (std::string(name) != "AmbientDrips") {  // drops fall where they fall; the wash under them is steady
            EXPECT_LT(std::max(head, tail) / std::max(std::min(head, tail), 1e-9), 2.0) << head << " vs " << tail;
        }
        EXPECT_GT(whole, 0.01);
    }
    const Measure& hum = Of("AmbientHum");
    const Measure& wind = Of("AmbientWind");
    const Measure& drips = Of("AmbientDrips");
    EXPECT_LT(hum.centroid, 200);             // mains hum: its fundamental and a few harmonics
    EXPECT_GT(wind.spread, 2 * hum.spread);   // a broad wash
    EXPECT_GT(wind.active, 0.8 * wind.length);  // and a steady one: its energy spread over the whole loop
    EXPECT_GT(drips.centroid, hum.centroid * 3);
}

}  // namespace
}  // namespace bw
