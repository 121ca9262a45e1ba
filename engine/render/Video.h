// Video: Theora clips in Ogg files (content/videos/x.ogv), decoded frame by frame into a render texture a
// material can show. Pictures only: any other stream of the file (its sound) is passed over.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/render/Texture.h"

namespace bw {

// A clip read whole into memory: its picture size, frame rate and packets, checked when read, so a
// damaged file fails there (with the file named) rather than halfway through playing.
class VideoClip {
public:
    ~VideoClip();
    VideoClip(const VideoClip&) = delete;
    VideoClip& operator=(const VideoClip&) = delete;

    // The largest picture and the most frames a clip may have: outside data stays within these.
    static constexpr int kMaxSide = 4096;
    static constexpr int kMaxFrames = 100000;

    // nullptr with `error` naming `name` when the bytes are no Theora clip (or one past the limits).
    static std::shared_ptr<VideoClip> FromMemory(std::string_view bytes, const std::string& name, std::string* error);
    // "videos/intro" -> content/videos/intro.ogv (the exact name works too).
    static std::shared_ptr<VideoClip> Load(const std::string& path, std::string* error);

    const std::string& name() const { return _name; }
    int width() const { return _width; }  // the picture shown, without the codec's padding
    int height() const { return _height; }
    double frameRate() const { return _fps; }
    int frameCount() const { return int(_packets.size()); }
    // Seconds: frames / frame rate.
    double length() const { return _fps > 0 ? double(_packets.size()) / _fps : 0; }

    // Decodes the clip's frames in order; each clip may have several at once.
    class Decoder {
    public:
        explicit Decoder(const VideoClip& clip);
        ~Decoder();
        Decoder(const Decoder&) = delete;
        Decoder& operator=(const Decoder&) = delete;
        // Back to before the first frame.
        void Rewind();
        // Decodes the next frame; false past the last one or on a packet the codec refuses (logged once).
        bool Next();
        int frame() const { return _next - 1; }  // the last decoded, -1 before the first
        // The last decoded frame as RGBA8, bottom row first (GL order), width() x height() of the clip.
        // `out` must hold width * height * 4 bytes.
        void ConvertTo(uint8_t* out) const;

    private:
        const VideoClip& _clip;
        struct Codec;
        std::unique_ptr<Codec> _codec;
        int _next = 0;
        bool _reported = false;
    };

private:
    VideoClip() = default;
    friend class Decoder;
    struct Setup;
    std::string _name;
    int _width = 0, _height = 0;
    double _fps = 0;
    std::unique_ptr<Setup> _setup;  // the codec's headers, parsed once
    std::string _data;  // every frame packet's bytes, one after another
    struct Span {
        uint32_t offset, size;
    };
    std::vector<Span> _packets;
};

// Plays a clip into its render texture (made at the clip's size, clamped to the edge), on the real clock:
// frames follow unscaled time from Play, a frame late is decoded but only the newest is shown. No loop and
// no sound. Without a GL device (--no-render) only the clock runs: time, length and the end still hold, no
// frame is decoded.
class VideoPlayer : public Behaviour {
    BW_COMPONENT(VideoPlayer, Behaviour)
public:
    std::shared_ptr<VideoClip> clip;

    ~VideoPlayer() override;
    // A clip other than the one prepared, made ready from its first frame.
    void SetClip(std::shared_ptr<VideoClip> c);
    // Decodes the first frame into the texture; true once it is there (at once without a GL device).
    bool Prepare();
    bool isPrepared() const { return _prepared; }
    // From the start, or on from where it stood if paused.
    void Play();
    void Pause() { _playing = false; }
    // Back to the start, the texture keeping the last frame shown.
    void Stop();
    bool isPlaying() const { return _playing; }
    // Seconds played, and the frame shown (-1 before the first).
    double time() const { return _time; }
    int frame() const { return _shown; }
    double length() const { return clip ? clip->length() : 0; }
    // Clears the texture to transparent black: nothing of the last clip shows before the next one's frame.
    void Clear();
    // The render texture the frames land in (null before a clip is prepared).
    const std::shared_ptr<RenderTexture>& targetTexture() const { return _target; }
    // The frame decoded last, as uploaded (null without a GL device).
    const Texture* frameTexture() const { return _frame.get(); }

    static void DescribeFields(FieldTable& t);

protected:
    void Update() override;

private:
    bool Show(int frame);

    std::unique_ptr<VideoClip::Decoder> _decoder;
    const VideoClip* _decoderClip = nullptr;
    std::shared_ptr<RenderTexture> _target;
    std::unique_ptr<Texture> _frame;
    double _time = 0;
    int _shown = -1;
    bool _prepared = false;
    bool _playing = false;
};

// Resources loader for VideoClip ("videos/x").
void RegisterVideoAssetLoader();

}  // namespace bw
