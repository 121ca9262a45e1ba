// AudioClip storage.
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cmath>

namespace bw {

// Keeps interleaved samples and measures their peak. The constructor forces at least one channel
// and drops an incomplete last frame: 7 stereo samples become 3 frames and 6 samples.
AudioClip::AudioClip(std::string name, int channels, int frequency, std::vector<float> data)
    : _name(std::move(name)), _channels(channels < 1 ? 1 : channels), _frequency(frequency), _data(std::move(data)) {
    _frames = static_cast<int>(_data.size() / static_cast<size_t>(_channels));
    _data.resize(static_cast<size_t>(_frames) * static_cast<size_t>(_channels));
}

float AudioClip::Peak() const {
    float p = 0.0f;
    for (float s : _data) p = std::max(p, std::fabs(s));
    return p;
}

} // namespace bw
