// Recipe synthesiser: parses and validates a recipe, renders each layer (with repeats) and mixes them.
#include "engine/audio/Synth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <initializer_list>
#include <numbers>
#include <sstream>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/audio/Wav.h"
#include "engine/core/JsonRead.h"

namespace bw {
namespace {

using json = nlohmann::json;
constexpr double kTwoPi = 2.0 * std::numbers::pi;
// Also bounds each explicit layer start and length and the envelope times. `loopCrossfade` may add
// up to half the clip length on top, so a 120 s clip can render 180 s before its tail is folded
// back.
constexpr double kMaxLength = 120.0; // seconds; longer material should be a WAV file
// All layers with all their repeats may render at most this many samples (about six minutes of sound at
// 44.1 kHz; the longest recipe in the game renders about one million). A few hundred bytes of recipe could
// otherwise ask for hours of synthesis at load time.
constexpr double kMaxRenderedSamples = 16.0e6;

// Thrown by Node::Fail and turned into a failed ClipResult in SynthesizeRecipe. It does not derive
// from std::exception, so it needs the catch clause of its own there.
struct RecipeError {
    std::string message;
};

// A JSON object plus where it sits in the recipe, so every complaint names the exact field.
class Node {
public:
    // Every Node is checked to be an object here, so the readers below can look up keys without
    // testing the kind again. A "fm": 3 in a recipe therefore fails as soon as Child wraps it.
    Node(const json& j, std::string where) : _j(j), _where(std::move(where)) {
        if (!_j.is_object()) Fail("expected an object");
    }
    // [[noreturn]] lets callers such as ParseWave end on a Fail without a return value, and lets a
    // parser go on after a check knowing that the check held.
    [[noreturn]] void Fail(const std::string& what) const { throw RecipeError{_where + ": " + what}; }
    const std::string& where() const { return _where; }
    bool Has(const char* key) const { return _j.contains(key); }

    // Unknown keys are almost always typos ("cutof"), which would otherwise silently change the sound.
    void AllowOnly(std::initializer_list<const char*> keys) const {
        // Each parser passes the full set of keys it understands. A new recipe field must be added
        // to that list as well as read, or recipes that use it are rejected.
        for (auto it = _j.begin(); it != _j.end(); ++it) {
            bool known = false;
            for (const char* k : keys) known = known || it.key() == k;
            if (!known) Fail("unknown field '" + it.key() + "'");
        }
    }
    // The default is returned as it is, without the range check; the bounds apply to what the
    // recipe wrote. ParseLayer relies on this for a default length that may exceed kMaxLength when
    // there is a loop crossfade.
    double Num(const char* key, double def, double lo, double hi) const {
        if (!_j.contains(key)) return def;
        return Range(key, _j[key], lo, hi);
    }
    double NumReq(const char* key, double lo, double hi) const {
        if (!_j.contains(key)) Fail(std::string("missing field '") + key + "'");
        return Range(key, _j[key], lo, hi);
    }
    std::string Str(const char* key, const char* def) const {
        if (!_j.contains(key)) return def;
        if (!_j[key].is_string()) Fail(std::string(key) + ": expected a string, got " + jsonread::KindOf(_j[key]));
        return _j[key].get<std::string>();
    }
    // The key must exist: indexing a const JSON object with a missing key is undefined behaviour
    // in the library, not an error it reports. Callers test Has first. The same holds for raw().
    Node Child(const char* key) const { return Node(_j[key], _where + "." + key); }
    const json& raw(const char* key) const { return _j[key]; }

private:
    double Range(const char* key, const json& v, double lo, double hi) const {
        if (!v.is_number()) Fail(std::string(key) + ": expected a number, got " + jsonread::KindOf(v));
        const double d = v.get<double>();
        // Both bounds are inclusive. Range is checked on the double, before callers cast to int,
        // so the casts cannot overflow; they drop fractions, so a count of 2.9 becomes 2.
        if (!std::isfinite(d) || d < lo || d > hi) {
            std::ostringstream s;
            s << "'" << key << "' = " << d << " is outside [" << lo << ", " << hi << "]";
            Fail(s.str());
        }
        return d;
    }
    // A reference, not a copy: the parsed document must outlive every Node made from it.
    // SynthesizeRecipe keeps it in a local for the whole parse.
    const json& _j;
    std::string _where;
};

// The first four are oscillators driven by a phase and need a frequency; the last three are noise
// drawn from Rng and refuse one.
enum class Wave { Sine, Square, Saw, Triangle, White, Pink, Brown };
enum class EnvKind { None, Adsr, Exp };
enum class FilterKind { LowPass, HighPass, BandPass };

// Times are in seconds and `sustain` is a level from 0 to 1. For Exp, `decay` is the time constant
// of the fall, not its full duration.
struct Envelope {
    EnvKind kind = EnvKind::None;
    double attack = 0, decay = 0, sustain = 1, release = 0;
};

// Cutoffs are in Hz. Equal `cutoff` and `cutoffEnd` mean a fixed filter, which FilterState designs
// once. The default q gives a two-pole low-pass or high-pass a flat passband without a resonant
// peak.
struct Filter {
    FilterKind kind = FilterKind::LowPass;
    int poles = 2;
    double cutoff = 1000, cutoffEnd = 1000, q = std::numbers::sqrt2 / 2;
};

// Times are in seconds, frequencies and `fmDepth` in Hz. `amDepth` is the share of the level that
// the tremolo takes away at its deepest.
struct Layer {
    Wave wave = Wave::Sine;
    double freq = 440, freqEnd = 440;
    bool expSweep = true;
    double duty = 0.5;
    double fmFreq = 0, fmDepth = 0;
    double amFreq = 0, amDepth = 0;
    double start = 0, length = 0, gain = 1, pan = 0;
    Envelope env;
    std::vector<Filter> filters;
    // Counts the first playing too, so 1 means no repetition.
    int repeat = 1;
    // The steps compound from one repeat to the next: with gainStep 0.5, three repeats play at 1,
    // 0.5 and 0.25 of the layer's gain.
    double interval = 0, gainStep = 1, freqStep = 1;
    // Per repeat, drawn from the layer's seed: start moved by up to ±jitter × interval, gain scaled down by up
    // to gainJitter, pitch moved by up to ±freqJitter octaves (rain, gravel: no two drops alike or evenly spaced).
    double jitter = 0, gainJitter = 0, freqJitter = 0;
    uint32_t seed = 1;
};

// A uniform number in [0, 1) from a seed and an index, the same on every machine.
double HashUnit(uint32_t seed, uint32_t k, uint32_t salt) {
    // Unsigned arithmetic wraps by definition, which keeps the result identical across platforms.
    // `salt` separates the draws made for one repeat: Render uses 1 for the start, 2 for the gain
    // and 3 for the pitch, so that they do not move together.
    uint32_t h = seed * 0x9E3779B1u ^ (k + 0x7F4A7C15u) * 0x85EBCA77u ^ salt * 0xC2B2AE3Du;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    // Dividing by 2^32 keeps the largest 32-bit value just below 1, and a double holds the
    // quotient exactly.
    return double(h) / 4294967296.0;
}

// `delay` is in seconds and 0 leaves the echo off. `feedback` is the share of each echo that
// returns in the next one, `mix` the level of the echoes against the dry sound.
struct Echo {
    double delay = 0, feedback = 0, mix = 0;
};

struct Recipe {
    double length = 0;
    int rate = 44100;
    int channels = 1;
    double gain = 1;
    double normalize = 0; // 0 = off, else the target peak
    double fadeIn = 0, fadeOut = 0;
    double loopCrossfade = 0; // > 0: the tail past `length` is blended into the head so the clip loops seamlessly
    Echo echo;
    std::vector<Layer> layers;
};

Wave ParseWave(const Node& n) {
    const std::string w = n.Str("wave", "");
    if (w == "sine") return Wave::Sine;
    if (w == "square") return Wave::Square;
    if (w == "saw") return Wave::Saw;
    if (w == "triangle") return Wave::Triangle;
    if (w == "white") return Wave::White;
    if (w == "pink") return Wave::Pink;
    if (w == "brown") return Wave::Brown;
    // An absent wave reads as "" through Str's default, so it falls through the comparisons to
    // here and gets its own message.
    if (w.empty()) n.Fail("missing field 'wave'");
    n.Fail("unknown wave '" + w + "' (expected sine, square, saw, triangle, white, pink or brown)");
}

Envelope ParseEnvelope(const Node& n) {
    Envelope e;
    const std::string type = n.Str("type", "");
    if (type == "adsr") {
        n.AllowOnly({"type", "attack", "decay", "sustain", "release"});
        e.kind = EnvKind::Adsr;
        e.attack = n.Num("attack", 0.005, 0, kMaxLength);
        e.decay = n.Num("decay", 0, 0, kMaxLength);
        e.sustain = n.Num("sustain", 1, 0, 1);
        e.release = n.Num("release", 0, 0, kMaxLength);
    } else if (type == "exp") {
        n.AllowOnly({"type", "attack", "decay"});
        e.kind = EnvKind::Exp;
        e.attack = n.Num("attack", 0.002, 0, kMaxLength);
        // Required and above zero because EnvelopeAt divides by it.
        e.decay = n.NumReq("decay", 1e-4, kMaxLength);
    } else if (type == "none") {
        n.AllowOnly({"type"});
    } else {
        n.Fail("unknown envelope type '" + type + "' (expected adsr, exp or none)");
    }
    return e;
}

Filter ParseFilter(const Node& n, int rate) {
    n.AllowOnly({"type", "poles", "cutoff", "cutoffEnd", "q"});
    Filter f;
    const std::string type = n.Str("type", "");
    if (type == "lowpass") f.kind = FilterKind::LowPass;
    else if (type == "highpass") f.kind = FilterKind::HighPass;
    else if (type == "bandpass") f.kind = FilterKind::BandPass;
    else n.Fail("unknown filter type '" + type + "' (expected lowpass, highpass or bandpass)");
    f.poles = static_cast<int>(n.Num("poles", 2, 1, 2));
    // The one-pole path in FilterState::Process can form a low-pass or its complement, but no
    // band-pass.
    if (f.kind == FilterKind::BandPass && f.poles != 2) n.Fail("a bandpass filter is always two-pole");
    const double nyquist = rate * 0.5;
    // Anything up to half the sample rate is accepted here, but FilterState::Design then holds the
    // cutoff between 10 Hz and 0.45 of the rate, 19845 Hz at 44.1 kHz.
    f.cutoff = n.NumReq("cutoff", 1, nyquist);
    f.cutoffEnd = n.Num("cutoffEnd", f.cutoff, 1, nyquist);
    f.q = n.Num("q", f.q, 0.05, 50);
    return f;
}

// Reads `length`, `rate` and `loopCrossfade` from `r`, so ParseRecipe must have filled those in
// before it parses the layers.
Layer ParseLayer(const Node& n, const Recipe& r, size_t index, uint32_t baseSeed) {
    n.AllowOnly({"wave", "freq", "freqEnd", "sweep", "duty", "fm", "am", "start", "length", "gain", "pan",
                 "envelope", "filters", "repeat", "seed"});
    Layer l;
    l.wave = ParseWave(n);
    const double nyquist = r.rate * 0.5;
    const bool osc = l.wave == Wave::Sine || l.wave == Wave::Square || l.wave == Wave::Saw || l.wave == Wave::Triangle;
    if (osc) {
        // The lower bound keeps the frequency above zero, which the exponential sweep in
        // RenderLayer needs for its ratio freqEnd / freq.
        l.freq = n.NumReq("freq", 0.01, nyquist);
        l.freqEnd = n.Num("freqEnd", l.freq, 0.01, nyquist);
    } else if (n.Has("freq") || n.Has("freqEnd")) {
        n.Fail("noise has no frequency; shape it with filters");
    }
    const std::string sweep = n.Str("sweep", "exp");
    if (sweep != "exp" && sweep != "linear") n.Fail("unknown sweep '" + sweep + "' (expected exp or linear)");
    l.expSweep = sweep == "exp";
    l.duty = n.Num("duty", 0.5, 0.01, 0.99);
    if (n.Has("fm")) {
        Node fm = n.Child("fm");
        fm.AllowOnly({"freq", "depth"});
        l.fmFreq = fm.NumReq("freq", 0, nyquist);
        l.fmDepth = fm.NumReq("depth", 0, nyquist);
    }
    if (n.Has("am")) {
        Node am = n.Child("am");
        am.AllowOnly({"freq", "depth"});
        l.amFreq = am.NumReq("freq", 0, nyquist);
        l.amDepth = am.Num("depth", 1, 0, 1);
    }
    l.start = n.Num("start", 0, 0, kMaxLength);
    if (l.start >= r.length) n.Fail("starts at or after the end of the clip");
    // By default a layer runs to the end of the rendered span, crossfade tail included; otherwise
    // the tail blended into the loop's head would be silent. The start check above keeps this
    // default positive. For a 4 s clip with a 1 s crossfade and a start of 0.5, it is 4.5 s.
    l.length = n.Num("length", r.length + r.loopCrossfade - l.start, 1e-4, kMaxLength);
    l.gain = n.Num("gain", 1, 0, 16);
    l.pan = n.Num("pan", 0, -1, 1);
    if (n.Has("envelope")) l.env = ParseEnvelope(n.Child("envelope"));
    if (n.Has("filters")) {
        const json& fs = n.raw("filters");
        if (!fs.is_array()) n.Fail("'filters' must be an array");
        for (size_t i = 0; i < fs.size(); ++i)
            l.filters.push_back(ParseFilter(Node(fs[i], n.where() + ".filters[" + std::to_string(i) + "]"), r.rate));
    }
    if (n.Has("repeat")) {
        Node rep = n.Child("repeat");
        rep.AllowOnly({"count", "interval", "gainStep", "freqStep", "jitter", "gainJitter", "freqJitter"});
        l.repeat = static_cast<int>(rep.NumReq("count", 1, 1000));
        // The default interval is the layer's own length, so repeats follow each other back to
        // back. This is why `length` is read first.
        l.interval = rep.Num("interval", l.length, 0, kMaxLength);
        l.gainStep = rep.Num("gainStep", 1, 0, 16);
        l.freqStep = rep.Num("freqStep", 1, 0.01, 100);
        l.jitter = rep.Num("jitter", 0, 0, 1);
        l.gainJitter = rep.Num("gainJitter", 0, 0, 1);
        l.freqJitter = rep.Num("freqJitter", 0, 0, 4);
    }
    // Without a seed of its own, a layer gets one from the recipe's seed and its position: with
    // seed 1, layers 0 and 1 get 7920 and 7921. Reordering such layers therefore changes their
    // noise and jitter.
    l.seed = n.Has("seed") ? static_cast<uint32_t>(n.NumReq("seed", 0, 4294967295.0))
                           : baseSeed * 7919u + static_cast<uint32_t>(index) + 1u;
    return l;
}

Recipe ParseRecipe(const json& j, const std::string& source) {
    Node n(j, source);
    n.AllowOnly({"length", "rate", "channels", "gain", "normalize", "fadeIn", "fadeOut", "loopCrossfade", "seed", "echo",
                 "layers", "comment"});
    Recipe r;
    // Read first, because the limits of the fades, the loop crossfade and the echo delay below
    // depend on it.
    r.length = n.NumReq("length", 1e-3, kMaxLength);
    r.rate = static_cast<int>(n.Num("rate", 44100, 8000, 96000));
    r.channels = static_cast<int>(n.Num("channels", 1, 1, 2));
    r.gain = n.Num("gain", 1, 0, 16);
    r.normalize = n.Num("normalize", 0, 0, 1);
    r.fadeIn = n.Num("fadeIn", 0, 0, r.length);
    r.fadeOut = n.Num("fadeOut", 0, 0, r.length);
    // At most half the clip, so the tail Render blends in fits inside the head it is blended over.
    r.loopCrossfade = n.Num("loopCrossfade", 0, 0, r.length * 0.5);
    const uint32_t seed = static_cast<uint32_t>(n.Num("seed", 1, 0, 1e6));
    if (n.Has("echo")) {
        Node e = n.Child("echo");
        e.AllowOnly({"delay", "feedback", "mix"});
        r.echo.delay = e.NumReq("delay", 1e-3, r.length);
        // Kept below 1 so that each echo is weaker than the one before and the train dies away.
        r.echo.feedback = e.Num("feedback", 0.3, 0, 0.95);
        r.echo.mix = e.Num("mix", 0.5, 0, 2);
    }
    if (!n.Has("layers")) n.Fail("missing field 'layers'");
    const json& ls = n.raw("layers");
    if (!ls.is_array() || ls.empty()) n.Fail("'layers' must be a non-empty array");
    for (size_t i = 0; i < ls.size(); ++i)
        r.layers.push_back(ParseLayer(Node(ls[i], source + ".layers[" + std::to_string(i) + "]"), r, i, seed));
    // The work Render() will do, repeats that start past the end included as it skips them.
    const double end = r.length + r.loopCrossfade;
    // Each repeat counts at its full layer length, since Render synthesises it whole even if the
    // clip cuts it off. The test takes the earliest start that jitter allows. For a 2 s clip
    // without jitter, a layer from 0 with interval 0.5 counts repeats 0 to 3 and stops at 4;
    // interval 0 counts them all.
    double samples = 0;
    for (const Layer& l : r.layers)
        for (int k = 0; k < l.repeat && l.start + (k - l.jitter) * l.interval < end; ++k) samples += l.length * r.rate;
    if (samples > kMaxRenderedSamples) {
        std::ostringstream msg;
        msg << "the layers and their repeats would render " << samples << " samples, more than the limit of "
            << kMaxRenderedSamples << " (shorten the layers, lower repeat.count or the rate)";
        n.Fail(msg.str());
    }
    return r;
}

// --- rendering -------------------------------------------------------------------------------

struct Rng {
    // This shift-and-xor generator maps 0 to 0, so the state must not start there. The constructor
    // replaces a zero seed, after which the state stays nonzero.
    uint32_t s;
    explicit Rng(uint32_t seed) : s(seed ? seed : 0x9E3779B9u) {}
    double Next() { // uniform in [-1, 1)
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return static_cast<double>(s) / 2147483648.0 - 1.0;
    }
};

// Band-limited step correction: removes most of the aliasing of naive saw and square waves.
double PolyBlep(double t, double dt) {
    // `t` is the phase since a jump and `dt` the phase step per sample. Just after the jump the
    // value climbs from -1 to 0, just before it from 0 to 1, and elsewhere it is 0. Subtracted
    // from a saw, it turns the drop from 1 to -1 into a short curve through 0.
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt) {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

// One filter's settings, coefficients and sample history for one rendering of a layer. Process
// must see the samples in order, one call each, because every output depends on the previous ones.
class FilterState {
public:
    FilterState(const Filter& f, int rate, double length) : _f(f), _rate(rate), _length(length) { Design(f.cutoff); }
    double Process(double x, double t) {
        // A sweep recomputes the coefficients once every 16 samples, since Design needs exp or
        // trigonometric calls. The cutoff moves by equal ratios: from 100 to 1600 Hz it is at 400
        // Hz halfway. The history is kept across the change, so the sound continues without a
        // restart.
        if (_f.cutoffEnd != _f.cutoff && (++_counter & 15) == 0) {
            const double u = std::clamp(t / _length, 0.0, 1.0);
            Design(_f.cutoff * std::pow(_f.cutoffEnd / _f.cutoff, u));
        }
        if (_f.poles == 1) {
            // With one pole, `_y1` holds the low-pass value for both kinds; the high-pass is the
            // input minus it. With two poles, `_y1` and `_y2` are the last two outputs instead.
            _y1 += _a * (x - _y1);
            return _f.kind == FilterKind::LowPass ? _y1 : x - _y1;
        }
        const double y = _b0 * x + _b1 * _x1 + _b2 * _x2 - _a1 * _y1 - _a2 * _y2;
        _x2 = _x1;
        _x1 = x;
        _y2 = _y1;
        _y1 = y;
        return y;
    }

private:
    void Design(double fc) {
        // Keeps the two-pole design away from 0 and from half the sample rate, where sin(w0), and
        // with it alpha, goes to 0 and the poles reach the edge of stability.
        fc = std::clamp(fc, 10.0, _rate * 0.45);
        if (_f.poles == 1) {
            _a = 1.0 - std::exp(-kTwoPi * fc / _rate);
            return;
        }
        const double w0 = kTwoPi * fc / _rate;
        const double c = std::cos(w0), alpha = std::sin(w0) / (2.0 * _f.q);
        double b0, b1, b2;
        switch (_f.kind) {
        case FilterKind::LowPass: b0 = (1 - c) / 2; b1 = 1 - c; b2 = (1 - c) / 2; break;
        case FilterKind::HighPass: b0 = (1 + c) / 2; b1 = -(1 + c); b2 = (1 + c) / 2; break;
        default: b0 = alpha; b1 = 0; b2 = -alpha; break;
        }
        // All coefficients are divided by a0, which lets Process leave out a multiplication on the
        // output term.
        const double a0 = 1 + alpha;
        _b0 = b0 / a0; _b1 = b1 / a0; _b2 = b2 / a0;
        _a1 = -2 * c / a0; _a2 = (1 - alpha) / a0;
    }
    Filter _f;
    int _rate;
    double _length;
    unsigned _counter = 0;
    double _a = 0, _b0 = 0, _b1 = 0, _b2 = 0, _a1 = 0, _a2 = 0;
    double _x1 = 0, _x2 = 0, _y1 = 0, _y2 = 0;
};

double EnvelopeAt(const Envelope& e, double t, double length) {
    double v = 1.0;
    switch (e.kind) {
    case EnvKind::None: break;
    case EnvKind::Adsr:
        // A zero attack or decay makes its condition false, so neither division can be by zero.
        if (t < e.attack) v = t / e.attack;
        else if (t < e.attack + e.decay) v = 1.0 - (1.0 - e.sustain) * (t - e.attack) / e.decay;
        else v = e.sustain;
        // The release is counted back from the end of the layer and multiplies whatever stage is
        // active. With length 1 and release 0.2, the level at t = 0.9 is halved, even if the
        // attack is still running.
        if (e.release > 0) v *= std::clamp((length - t) / e.release, 0.0, 1.0);
        break;
    case EnvKind::Exp:
        // One `decay` after the attack the level is about 0.37, after two about 0.14. It does not
        // reach zero by itself; the end ramp in RenderLayer closes the layer.
        v = t < e.attack ? t / e.attack : std::exp(-(t - e.attack) / e.decay);
        break;
    }
    return v;
}

// Renders one instance of a layer (mono) into `out`, which has the layer's length in frames.
void RenderLayer(const Layer& l, int rate, double freqScale, uint32_t seed, std::vector<float>& out) {
    // The length comes from the buffer and not from l.length, so the caller must size `out` to the
    // whole layer for envelopes and sweeps to span it.
    const size_t frames = out.size();
    const double length = static_cast<double>(frames) / rate;
    Rng rng(seed);
    std::vector<FilterState> filters;
    filters.reserve(l.filters.size());
    for (const Filter& f : l.filters) filters.emplace_back(f, rate, length);
    double phase = 0, pink0 = 0, pink1 = 0, pink2 = 0, brown = 0;
    const double f0 = l.freq * freqScale, f1 = l.freqEnd * freqScale;
    // Sweeps advance by a constant ratio (exp) or step (linear) per frame instead of a pow() per sample.
    const double steps = frames > 1 ? static_cast<double>(frames) : 1.0;
    // For 400 to 100 Hz, an exponential sweep is at 200 Hz halfway and a linear one at 250. Noise
    // layers keep equal default frequencies, so their ratio is 1 and goes unused.
    const double ratio = std::pow(f1 / f0, 1.0 / steps), step = (f1 - f0) / steps;
    double fsweep = f0;
    // A ramp at the end (up to 20 ms, a fifth of short layers) so a layer cut mid-sound does not click.
    const double declick = std::min(0.02, length * 0.2);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        double v = 0;
        switch (l.wave) {
        case Wave::White: v = rng.Next(); break;
        case Wave::Pink: {
            // Three smoothed copies of the same white noise, with long, medium and short memory,
            // add up to a spectrum that falls gently with frequency.
            const double w = rng.Next();
            pink0 = 0.99765 * pink0 + w * 0.0990460;
            pink1 = 0.96300 * pink1 + w * 0.2965164;
            pink2 = 0.57000 * pink2 + w * 1.0526913;
            v = (pink0 + pink1 + pink2 + w * 0.1848) * 0.25;
            break;
        }
        case Wave::Brown:
            // A running sum of noise with a slight leak. The leak bounds it: an input stuck at 1
            // would settle at 1, since (1 + 0.02) / 1.02 = 1. The scaled value thus stays within
            // ±3.5 and usually far lower.
            brown = (brown + 0.02 * rng.Next()) / 1.02;
            v = brown * 3.5;
            break;
        default: {
            double f = fsweep;
            fsweep = l.expSweep ? fsweep * ratio : fsweep + step;
            if (l.fmDepth > 0) f += l.fmDepth * std::sin(kTwoPi * l.fmFreq * t);
            // FM can push the frequency below zero or past half the rate. The clamp then holds the
            // phase still or limits it to half a cycle per sample, so a single subtraction below
            // is enough to wrap it.
            const double dt = std::clamp(f / rate, 0.0, 0.5);
            switch (l.wave) {
            case Wave::Sine: v = std::sin(kTwoPi * phase); break;
            case Wave::Saw: v = 2.0 * phase - 1.0 - PolyBlep(phase, dt); break;
            case Wave::Square: {
                v = phase < l.duty ? 1.0 : -1.0;
                // The square jumps up at phase 0 and down at `duty`, so it needs two corrections
                // of opposite sign. The second shifts the phase so that `duty` lands on 0.
                v += PolyBlep(phase, dt);
                v -= PolyBlep(std::fmod(phase + 1.0 - l.duty, 1.0), dt);
                break;
            }
            // The quarter-cycle shift makes the triangle start at 0 instead of a peak, which
            // avoids a click at the onset; it goes down to -1 first.
            default: v = 2.0 * std::fabs(2.0 * std::fmod(phase + 0.25, 1.0) - 1.0) - 1.0; break;
            }
            phase += dt;
            if (phase >= 1.0) phase -= 1.0;
            break;
        }
        }
        for (FilterState& fs : filters) v = fs.Process(v, t);
        double a = EnvelopeAt(l.env, t, length);
        // Swings the level between 1 - amDepth and 1, so tremolo only lowers it: depth 0.6 moves
        // between 0.4 and 1, starting at 0.7.
        if (l.amDepth > 0) a *= 1.0 - l.amDepth * (0.5 + 0.5 * std::sin(kTwoPi * l.amFreq * t));
        if (length - t < declick) a *= (length - t) / declick;
        out[i] = static_cast<float>(v * a);
    }
}

std::shared_ptr<AudioClip> Render(const Recipe& r, const std::string& name) {
    // Renders `loopCrossfade` seconds more than the clip keeps; the surplus is blended into the
    // head and cut off further down.
    const size_t frames = static_cast<size_t>(std::llround((r.length + r.loopCrossfade) * r.rate));
    const size_t ch = static_cast<size_t>(r.channels);
    std::vector<float> mix(frames * ch, 0.0f);
    std::vector<float> tmp;
    for (const Layer& l : r.layers) {
        double gain = l.gain, freqScale = 1.0;
        const double panAngle = (l.pan + 1.0) * std::numbers::pi / 4.0;
        // Constant-power panning, scaled so the centre leaves both sides at 1. Hard right gives 0
        // and about 1.41. In mono, pan has no effect.
        const double gl = ch == 2 ? std::cos(panAngle) * std::numbers::sqrt2 : 1.0;
        const double gr = ch == 2 ? std::sin(panAngle) * std::numbers::sqrt2 : 1.0;
        // The steps sit in the loop header so that they also advance when `continue` skips a
        // repeat. In the body, a skipped repeat would shift the gain and pitch of those after it.
        for (int k = 0; k < l.repeat; ++k, gain *= l.gainStep, freqScale *= l.freqStep) {
            const uint32_t ku = static_cast<uint32_t>(k);
            const double shift = l.jitter > 0 ? (HashUnit(l.seed, ku, 1) * 2 - 1) * l.jitter * l.interval : 0.0;
            const double at = std::max(0.0, l.start + k * l.interval + shift);
            const size_t begin = static_cast<size_t>(std::llround(at * r.rate));
            if (begin >= frames) continue;  // a jittered repeat may land past the end while a later one does not
            const double g = gain * (1.0 - l.gainJitter * HashUnit(l.seed, ku, 2));
            // The jitter is in octaves: freqJitter 1 gives factors from 0.5 up to 2.
            const double f = freqScale * std::exp2(l.freqJitter * (HashUnit(l.seed, ku, 3) * 2 - 1));
            const size_t len = std::min(static_cast<size_t>(std::max<long long>(1, std::llround(l.length * r.rate))),
                                        frames - begin);
            // Render the full layer length so envelopes keep their shape when the clip cuts the tail off.
            tmp.assign(static_cast<size_t>(std::max<long long>(1, std::llround(l.length * r.rate))), 0.0f);
            // A different seed for each repeat keeps noise layers from playing the identical burst
            // again.
            RenderLayer(l, r.rate, f, l.seed + static_cast<uint32_t>(k), tmp);
            for (size_t i = 0; i < len; ++i) {
                const double s = tmp[i] * g;
                if (ch == 1) {
                    mix[begin + i] += static_cast<float>(s);
                } else {
                    mix[(begin + i) * 2] += static_cast<float>(s * gl);
                    mix[(begin + i) * 2 + 1] += static_cast<float>(s * gr);
                }
            }
        }
    }
    if (r.echo.delay > 0 && r.echo.mix > 0) {
        // The delay is a whole number of frames times the channel count, so in interleaved stereo
        // an echo stays on its own side.
        const size_t d = std::max<size_t>(1, static_cast<size_t>(std::llround(r.echo.delay * r.rate))) * ch;
        std::vector<float> wet(mix.size(), 0.0f);
        // `wet` collects the echoes apart from `mix`, which must stay dry until this loop is done.
        // With feedback 0.5 and mix 0.4, a click of 1 returns at 0.4, 0.2 and 0.1.
        for (size_t i = d; i < mix.size(); ++i) wet[i] = static_cast<float>(mix[i - d] + r.echo.feedback * wet[i - d]);
        for (size_t i = 0; i < mix.size(); ++i) mix[i] += static_cast<float>(r.echo.mix * wet[i]);
    }
    const size_t clipFrames = static_cast<size_t>(std::llround(r.length * r.rate));
    if (frames > clipFrames) {
        const size_t x = frames - clipFrames;
        // The first frame becomes the sample that would have followed the clip's last one, so the
        // jump back to the start is continuous; the weight then moves to the real head. This comes
        // after the echo so that the tail carries its echoes too.
        for (size_t i = 0; i < x; ++i) {
            const double w = static_cast<double>(i) / static_cast<double>(x);
            for (size_t c = 0; c < ch; ++c) {
                float& head = mix[i * ch + c];
                head = static_cast<float>(head * w + mix[(clipFrames + i) * ch + c] * (1.0 - w));
            }
        }
        mix.resize(clipFrames * ch);
    }
    double gain = r.gain;
    if (r.normalize > 0) {
        float peak = 0;
        for (float s : mix) peak = std::max(peak, std::fabs(s));
        // A silent mix has no peak to scale by and keeps the plain gain. Otherwise both factors
        // apply: gain 0.5 with normalize 0.8 brings the peak to 0.4, before the fades.
        if (peak > 1e-9f) gain *= r.normalize / peak;
    }
    const size_t fadeInFrames = static_cast<size_t>(std::llround(r.fadeIn * r.rate));
    const size_t fadeFrames = static_cast<size_t>(std::llround(r.fadeOut * r.rate));
    for (size_t f = 0; f < clipFrames; ++f) {
        double g = gain;
        if (f < fadeInFrames) g *= static_cast<double>(f) / static_cast<double>(fadeInFrames);
        // With a 100-frame fade on 1000 frames, frame 950 is at 0.5 and the last at 0.01. Where
        // the two fades overlap, their factors multiply.
        if (fadeFrames > 0 && f + fadeFrames > clipFrames) g *= static_cast<double>(clipFrames - f) / fadeFrames;
        for (size_t c = 0; c < ch; ++c) {
            float& s = mix[f * ch + c];
            // Gains up to 16 and summed layers can exceed full scale, and the excess is cut flat
            // here. `normalize` together with a gain of at most 1 keeps the peak within range.
            s = static_cast<float>(std::clamp(s * g, -1.0, 1.0));
        }
    }
    return std::make_shared<AudioClip>(name, r.channels, r.rate, std::move(mix));
}

} // namespace

ClipResult SynthesizeRecipe(std::string_view text, const std::string& name, const std::string& source) {
    json j;
    // Every failure of the JSON library (syntax, a number out of range, ...) is this recipe's error.
    if (std::string err; !jsonread::Parse(text, j, err)) return {nullptr, source + ": not valid JSON (" + err + ")"};
    // Parsing checks the whole recipe, including its rendering cost, before Render allocates
    // anything. Failures leave as a null clip plus a message, not as an exception.
    try {
        const Recipe r = ParseRecipe(j, source);
        return {Render(r, name), {}};
    } catch (const RecipeError& e) {
        return {nullptr, e.message};
    } catch (const std::exception& e) { // allocation failure or a json type error we did not foresee
        return {nullptr, source + ": " + e.what()};
    }
}

ClipResult LoadRecipeFile(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return {nullptr, path.string() + ": cannot open file"};
    std::ostringstream s;
    s << f.rdbuf();
    // The clip is named after the file without folder or extension, while error messages carry the
    // full path.
    return SynthesizeRecipe(s.str(), path.stem().string(), path.string());
}

ClipResult LoadClipFile(const std::filesystem::path& path) {
    // The comparison is case-sensitive, in line with FindAudioClipFile: ".wav" and ".WAV" are
    // accepted, ".Wav" is not.
    const std::string ext = path.extension().string();
    if (ext == ".json") return LoadRecipeFile(path);
    if (ext == ".wav" || ext == ".WAV") return LoadWavFile(path);
    return {nullptr, path.string() + ": unknown audio file type (expected .json recipe or .wav)"};
}

} // namespace bw
