// The silent device: accepts everything and renders nothing (the mixer still runs the clock).
#include "engine/audio/AudioBackend.h"

namespace bw {
namespace {

class NullAudioBackend final : public AudioBackend {
public:
    explicit NullAudioBackend(int voices) : _voices(voices) {}
    const char* name() const override { return "null"; }
    int maxVoices() const override { return _voices; }
    void Start(int, const AudioClip&, double, const VoiceParams&) override {}
    void Stop(int) override {}
    void SetPaused(int, bool) override {}
    void Seek(int, double) override {}
    void Update(int, const VoiceParams&) override {}

private:
    int _voices;
};

} // namespace

std::unique_ptr<AudioBackend> CreateNullAudioBackend(int voices) {
    return std::make_unique<NullAudioBackend>(voices > 0 ? voices : 1);
}

std::unique_ptr<AudioBackend> CreateAudioBackend(AudioBackendChoice choice, std::string* note) {
    if (choice != AudioBackendChoice::Null) {
        std::string error;
        if (auto al = CreateOpenALAudioBackend(64, &error)) {
            if (note) *note = "audio: OpenAL device opened";
            return al;
        }
        if (note) *note = "audio: no OpenAL device (" + error + "), using the silent device";
    } else if (note) {
        *note = "audio: silent device requested";
    }
    return CreateNullAudioBackend(64);
}

} // namespace bw
