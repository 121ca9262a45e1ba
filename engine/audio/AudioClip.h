// AudioClip: decoded or synthesised PCM sound data with its name, rate and exact length.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bw {

// Whatever a playback device keeps for a clip (an uploaded buffer); freed with the clip.
struct ClipDeviceData {
    virtual ~ClipDeviceData() = default;
};

class AudioClip {
public:
    // `data` holds interleaved samples in [-1, 1]; its size must be a multiple of `channels`.
    AudioClip(std::string name, int channels, int frequency, std::vector<float> data);

    const std::string& name() const { return _name; }
    void SetName(std::string n) { _name = std::move(n); }
    int channels() const { return _channels; }
    int frequency() const { return _frequency; }
    // Number of sample frames (one sample per channel each).
    int samples() const { return _frames; }
    // Seconds, exact to the frame count: samples / frequency.
    float length() const { return _frequency > 0 ? static_cast<float>(static_cast<double>(_frames) / _frequency) : 0.0f; }
    double lengthExact() const { return _frequency > 0 ? static_cast<double>(_frames) / _frequency : 0.0; }

    const std::vector<float>& data() const { return _data; }
    // Peak absolute sample value; handy for checks on synthesised content.
    float Peak() const;

    // Backend-owned upload, created on first playback (main thread only).
    ClipDeviceData* deviceData() const { return _device.get(); }
    void SetDeviceData(std::unique_ptr<ClipDeviceData> d) const { _device = std::move(d); }

private:
    std::string _name;
    int _channels = 1;
    int _frequency = 44100;
    int _frames = 0;
    std::vector<float> _data;
    mutable std::unique_ptr<ClipDeviceData> _device;
};

// Outcome of decoding or synthesising a clip: either a clip or a message saying what was wrong.
struct ClipResult {
    std::shared_ptr<AudioClip> clip;
    std::string error;
    explicit operator bool() const { return clip != nullptr; }
};

} // namespace bw
