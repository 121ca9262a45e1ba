// RIFF/WAVE reader and PCM16 writer. Every length field is checked against the bytes actually present.
#include "engine/audio/Wav.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <vector>

namespace bw {
namespace {

// Converts WAV bytes to and from an audio clip of float samples. Decoding first walks the chunk
// list to find the format and data blocks, then checks the format fields, and only then turns raw
// samples into floats in the range -1 to 1. The file loader reads the bytes and hands them to the
// same decoder. The writer builds a 44-byte header plus 16-bit samples in memory and writes them
// in one go, using the same scale of 32768 as the decoder.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    // Each byte is widened before shifting, because a top byte of 128 or more shifted by 24 would
    // not fit a signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// A failed result is a null clip plus a text that starts with the source name.
ClipResult Fail(const std::string& source, const std::string& what) { return {nullptr, source + ": " + what}; }

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

} // namespace

ClipResult DecodeWav(std::span<const uint8_t> b, const std::string& name, const std::string& source) {
    if (b.size() < 12) return Fail(source, "not a WAV file (shorter than a RIFF header)");
    if (std::memcmp(b.data(), "RIFF", 4) != 0 || std::memcmp(b.data() + 8, "WAVE", 4) != 0)
        return Fail(source, "not a WAV file (no RIFF/WAVE header)");

    // Both chunks are only located during the walk and read after it, so their order does not
    // matter. If an id occurs twice, the later chunk wins.
    const uint8_t* fmt = nullptr;
    uint32_t fmtSize = 0;
    const uint8_t* data = nullptr;
    uint32_t dataSize = 0;
    size_t pos = 12;
    // Fewer than 8 bytes at the end cannot hold a chunk header and are ignored. The condition also
    // keeps the subtraction for avail from going below zero.
    while (pos + 8 <= b.size()) {
        const uint8_t* chunk = b.data() + pos;
        const uint32_t size = U32(chunk + 4);
        const size_t avail = b.size() - pos - 8;
        if (size > avail) {
            return Fail(source, "chunk '" + std::string(reinterpret_cast<const char*>(chunk), 4) + "' claims " +
                                    std::to_string(size) + " bytes but only " + std::to_string(avail) +
                                    " remain (truncated file)");
        }
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            fmt = chunk + 8;
            fmtSize = size;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            data = chunk + 8;
            dataSize = size;
        }
        // A 5-byte chunk moves pos by 8 + 5 + 1 = 14. If the last pad byte is absent, pos ends one
        // past the size and the loop stops.
        pos += 8 + static_cast<size_t>(size) + (size & 1u); // chunks are padded to even sizes
    }
    if (!fmt) return Fail(source, "no 'fmt ' chunk");
    // The fields read below reach up to byte 15 of the chunk, so 16 bytes are the minimum.
    if (fmtSize < 16) return Fail(source, "'fmt ' chunk too short (" + std::to_string(fmtSize) + " bytes)");
    if (!data) return Fail(source, "no 'data' chunk");

    uint16_t format = U16(fmt);
    const int channels = U16(fmt + 2);
    const uint32_t rate = U32(fmt + 4);
    const int blockAlign = U16(fmt + 12);
    const int bits = U16(fmt + 14);
    if (format == kFormatExtensible) {
        if (fmtSize < 40) return Fail(source, "extensible 'fmt ' chunk too short");
        format = U16(fmt + 24); // first two bytes of the sub-format GUID carry the plain format tag
    }
    if (format != kFormatPcm && format != kFormatFloat)
        return Fail(source, "unsupported sample format " + std::to_string(format) + " (only PCM and float)");
    if (channels != 1 && channels != 2)
        return Fail(source, "unsupported channel count " + std::to_string(channels) + " (mono or stereo only)");
    if (rate < 1000 || rate > 192000) return Fail(source, "implausible sample rate " + std::to_string(rate));
    // Float data must be 32-bit, while PCM may be 8, 16 or 24. The sample loop relies on this,
    // since its last branch takes whatever is left as 24-bit.
    const bool okBits = format == kFormatFloat ? bits == 32 : (bits == 8 || bits == 16 || bits == 24);
    if (!okBits) return Fail(source, "unsupported bit depth " + std::to_string(bits));
    const int bytesPerSample = bits / 8;
    // Channels and bits have passed their checks, so a matching block align lies between 1 and 8
    // (6 for 24-bit stereo) and the modulo below never divides by zero.
    if (blockAlign != channels * bytesPerSample)
        return Fail(source, "block align " + std::to_string(blockAlign) + " does not match " +
                                std::to_string(channels) + " channel(s) of " + std::to_string(bits) + " bits");
    if (dataSize == 0) return Fail(source, "no sample data");
    if (dataSize % static_cast<uint32_t>(blockAlign) != 0)
        return Fail(source, "data size " + std::to_string(dataSize) + " is not a whole number of frames");

    // Counts single samples, not frames: 12 bytes of 16-bit stereo give 6 values, left and right
    // interleaved.
    const size_t count = dataSize / static_cast<uint32_t>(bytesPerSample);
    std::vector<float> out(count);
    for (size_t i = 0; i < count; ++i) {
        const uint8_t* p = data + i * static_cast<size_t>(bytesPerSample);
        float v = 0.0f;
        if (format == kFormatFloat) {
            std::memcpy(&v, p, 4);
            // NaN and infinities become silence before the clamp, which would otherwise turn an
            // infinity into full volume.
            if (!std::isfinite(v)) v = 0.0f;
            v = std::fmax(-1.0f, std::fmin(1.0f, v));
        } else if (bits == 8) {
            // 8-bit samples are unsigned with silence at 128, so 0 gives -1.0 and 255 gives about
            // 0.992.
            v = (static_cast<int>(p[0]) - 128) / 128.0f;
        } else if (bits == 16) {
            v = static_cast<int16_t>(U16(p)) / 32768.0f;
        } else {
            // The three bytes go into the top of a 32-bit word so that bit 23 lands on the sign
            // bit. Shifting back by 8 then extends the sign: FF FF FF becomes -1.
            int32_t s = static_cast<int32_t>(static_cast<uint32_t>(p[0]) << 8 | static_cast<uint32_t>(p[1]) << 16 |
                                             static_cast<uint32_t>(p[2]) << 24) >> 8;
            v = static_cast<float>(s) / 8388608.0f;
        }
        out[i] = v;
    }
    return {std::make_shared<AudioClip>(name, channels, static_cast<int>(rate), std::move(out)), {}};
}

ClipResult LoadWavFile(const std::filesystem::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return Fail(path.string(), "cannot open file");
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    return DecodeWav(bytes, path.stem().string(), path.string());
}

bool WriteWav16(const std::filesystem::path& path, const AudioClip& clip, std::string* error) {
    const uint32_t count = static_cast<uint32_t>(clip.data().size());
    const uint32_t dataBytes = count * 2;
    std::vector<uint8_t> out;
    out.reserve(44 + dataBytes);
    auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto put16 = [&](uint32_t v) { for (int i = 0; i < 2; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i))); };
    auto tag = [&](const char* t) { out.insert(out.end(), t, t + 4); };
    // The RIFF size leaves out its own first 8 bytes, hence 36 rather than 44 plus the data.
    tag("RIFF"); put32(36 + dataBytes); tag("WAVE");
    tag("fmt "); put32(16); put16(kFormatPcm); put16(static_cast<uint32_t>(clip.channels()));
    put32(static_cast<uint32_t>(clip.frequency()));
    put32(static_cast<uint32_t>(clip.frequency() * clip.channels() * 2));
    put16(static_cast<uint32_t>(clip.channels() * 2)); put16(16);
    tag("data"); put32(dataBytes);
    for (float s : clip.data()) {
        // 0.5 becomes 16384 and reads back exactly. 1.0 becomes 32768, which does not fit 16 bits,
        // so the clamp stores 32767.
        const long v = std::lrint(static_cast<double>(s) * 32768.0); // the reader divides by 32768
        put16(static_cast<uint16_t>(static_cast<int16_t>(std::clamp(v, -32768L, 32767L))));
    }
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    if (f) f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // A failed open ends up here too, because the write is skipped and the stream stays in its
    // failed state.
    if (!f) {
        if (error) *error = path.string() + ": cannot write file";
        return false;
    }
    return true;
}

} // namespace bw
