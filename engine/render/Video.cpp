/*
 * Reads Theora video out of an Ogg file and plays it into a render texture. FromMemory splits the
 * file into pages and packets, checks the headers and keeps the compressed frames in one buffer. A
 * Decoder walks those frames in order with a codec context of its own, while the parsed headers
 * stay in the clip and are shared, so the clip must outlive its decoders. VideoPlayer turns
 * elapsed time into a due frame, has the decoder catch up to it, converts that picture to RGBA and
 * blits it to the target. Prepare has to come before frames can be shown; Play calls it when
 * needed.
 */
#include "engine/render/Video.h"

#include <ogg/ogg.h>
#include <theora/theoradec.h>

#include <cstring>

#include "engine/base/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "engine/render/RenderDevice.h"

namespace bw {

// ---- the clip ----

struct VideoClip::Setup {
    // The setup pointer must be null before the first header is read, as the codec allocates it
    // along the way. The destructor also runs for a clip rejected halfway, when it may still be
    // null.
    th_info info;
    th_comment comment;
    th_setup_info* setup = nullptr;
    Setup() {
        th_info_init(&info);
        th_comment_init(&comment);
    }
    ~Setup() {
        th_setup_free(setup);
        th_comment_clear(&comment);
        th_info_clear(&info);
    }
};

VideoClip::~VideoClip() = default;

namespace {
// The Ogg reader's state, freed on every way out.
struct OggReader {
    // The two flags say which stream states were initialised, since clearing one that was not
    // would free garbage pointers.
    ogg_sync_state sync;
    ogg_stream_state probe, theora;
    bool probing = false, reading = false;
    OggReader() { ogg_sync_init(&sync); }
    ~OggReader() {
        if (probing) ogg_stream_clear(&probe);
        if (reading) ogg_stream_clear(&theora);
        ogg_sync_clear(&sync);
    }
};
}  // namespace

// Runs in three steps: hand all bytes to the Ogg reader, find the picture stream and collect its
// packets, then check what the headers claim. Each failure returns through fail, and the
// half-built clip and the reader clean up after themselves.
std::shared_ptr<VideoClip> VideoClip::FromMemory(std::string_view bytes, const std::string& name, std::string* error) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<VideoClip> {
        if (error) *error = name + ": " + why;
        return nullptr;
    };
    std::shared_ptr<VideoClip> clip(new VideoClip());
    clip->_name = name;
    clip->_setup = std::make_unique<Setup>();
    Setup& s = *clip->_setup;
    OggReader r;
    if (!bytes.empty()) {
        char* into = ogg_sync_buffer(&r.sync, long(bytes.size()));
        if (!into) return fail("too large to read");
        std::memcpy(into, bytes.data(), bytes.size());
        ogg_sync_wrote(&r.sync, long(bytes.size()));
    }

    int headers = 0;  // the three the codec needs before the pictures
    bool found = false;
    long serial = 0;
    ogg_page page;
    ogg_packet packet;
    // A packet of the pictures: a header while fewer than three were read, a frame after.
    auto take = [&](ogg_packet& p) -> bool {
        // The codec returns a positive number for a header, 0 for the first frame once the headers
        // are complete, and a negative one for an error. On 0 the packet is itself a frame, so it
        // falls through and is stored rather than lost.
        if (headers < 3) {
            const int got = th_decode_headerin(&s.info, &s.comment, &s.setup, &p);
            if (got > 0) {
                ++headers;
                return true;
            }
            if (got < 0 || !s.setup) return false;
            headers = 3;  // 0: this was the first frame, so the headers are complete
        }
        if (clip->_packets.size() >= size_t(kMaxFrames)) return false;
        // The offset is taken before the append, so it points at where this packet's bytes are
        // about to go. Packets of 10 and 20 bytes get the spans (0, 10) and (10, 20).
        clip->_packets.push_back({uint32_t(clip->_data.size()), uint32_t(p.bytes)});
        clip->_data.append(reinterpret_cast<const char*>(p.packet), size_t(p.bytes));
        return true;
    };
    for (;;) {
        const int got = ogg_sync_pageout(&r.sync, &page);
        if (got == 0) break;  // no whole page left
        if (got < 0) continue;  // bytes skipped to the next page
        if (!found) {
            // Each stream starts with a page of its own: the pictures' is the one the codec takes.
            if (!ogg_page_bos(&page)) continue;
            // A file with several streams probes each in turn, so the previous candidate is
            // released before its state is initialised again.
            if (r.probing) ogg_stream_clear(&r.probe);
            ogg_stream_init(&r.probe, ogg_page_serialno(&page));
            r.probing = true;
            if (ogg_stream_pagein(&r.probe, &page) != 0 || ogg_stream_packetout(&r.probe, &packet) != 1) continue;
            // The probe parses into throwaway structures, so a stream of another kind cannot leave
            // anything in the clip's own headers. The accepted packet is parsed again by take,
            // this time into the clip.
            th_info probeInfo;
            th_comment probeComment;
            th_setup_info* probeSetup = nullptr;
            th_info_init(&probeInfo);
            th_comment_init(&probeComment);
            const bool theora = th_decode_headerin(&probeInfo, &probeComment, &probeSetup, &packet) > 0;
            th_setup_free(probeSetup);
            th_comment_clear(&probeComment);
            th_info_clear(&probeInfo);
            if (!theora) continue;
            found = true;
            serial = ogg_page_serialno(&page);
            r.theora = r.probe;  // the stream state moves over: the probe is not cleared again
            r.probing = false;
            r.reading = true;
            // The packet still points into the stream's buffer, which the copied state now owns,
            // so it must be used before the next packet is taken out.
            if (!take(packet)) return fail("its picture headers are damaged");
            while (ogg_stream_packetout(&r.theora, &packet) == 1)
                if (!take(packet)) return fail(headers < 3 ? "its picture headers are damaged" : "more than the most frames a clip may have");
            // This page has already been fed to the stream; going on would feed it a second time.
            continue;
        }
        if (ogg_page_serialno(&page) != serial) continue;  // the sound, or another stream
        if (ogg_stream_pagein(&r.theora, &page) != 0) continue;
        for (int out; (out = ogg_stream_packetout(&r.theora, &packet)) != 0;) {
            if (out < 0) continue;  // a gap: a page went missing
            if (!take(packet)) return fail(headers < 3 ? "its picture headers are damaged" : "more than the most frames a clip may have");
        }
    }
    if (!found) return fail("no Theora picture stream");
    if (headers < 3 || !s.setup) return fail("its picture headers end early");
    const th_info& i = s.info;
    // ConvertTo indexes the planes without bounds checks and relies on the picture lying inside
    // the frame. The frame may be larger because the codec pads it to multiples of 16: a height of
    // 1080 is stored as 1088.
    if (i.pic_width == 0 || i.pic_height == 0 || i.pic_width > uint32_t(kMaxSide) || i.pic_height > uint32_t(kMaxSide) ||
        i.frame_width > uint32_t(kMaxSide) + 16 || i.frame_height > uint32_t(kMaxSide) + 16 ||
        i.pic_x + i.pic_width > i.frame_width || i.pic_y + i.pic_height > i.frame_height)
        return fail("a picture size past the limits or outside its frame");
    if (i.fps_numerator == 0 || i.fps_denominator == 0) return fail("no frame rate");
    // ConvertTo derives its chroma steps from these three formats alone.
    if (i.pixel_fmt != TH_PF_420 && i.pixel_fmt != TH_PF_422 && i.pixel_fmt != TH_PF_444) return fail("an unknown pixel format");
    if (clip->_packets.empty()) return fail("no frames");
    clip->_width = int(i.pic_width);
    clip->_height = int(i.pic_height);
    clip->_fps = double(i.fps_numerator) / double(i.fps_denominator);
    // Both ends are excluded. A rate of 30000 / 1001 gives about 29.97 and passes.
    if (!(clip->_fps > 0.01 && clip->_fps < 1000)) return fail("a frame rate past the limits");
    return clip;
}

// "videos/intro" is tried as "videos/intro.ogv" first, then as given. The suffix test is
// case-sensitive, so "x.OGV" is found by the second attempt.
std::shared_ptr<VideoClip> VideoClip::Load(const std::string& path, std::string* error) {
    std::string file = path;
    if (file.size() < 4 || file.compare(file.size() - 4, 4, ".ogv") != 0) file += ".ogv";
    auto bytes = Resources::ReadFile(file);
    if (!bytes) bytes = Resources::ReadFile(path);
    if (!bytes) {
        if (error) *error = "video '" + path + "' not found (looked for content/" + file + ")";
        return nullptr;
    }
    return FromMemory(*bytes, file, error);
}

// ---- decoding ----

struct VideoClip::Decoder::Codec {
    // The picture holds pointers into the context's buffers and owns nothing, so only the context
    // is freed.
    th_dec_ctx* ctx = nullptr;
    th_ycbcr_buffer picture{};
    bool decoded = false;
    ~Codec() { th_decode_free(ctx); }
};

VideoClip::Decoder::Decoder(const VideoClip& clip) : _clip(clip), _codec(std::make_unique<Codec>()) { Rewind(); }
VideoClip::Decoder::~Decoder() = default;

// Starts over with a fresh context, as frames depend on the ones before them. The picture must be
// zeroed too: its pointers led into the context just freed. Should the allocation fail, Next
// returns false and frame() stays at -1.
void VideoClip::Decoder::Rewind() {
    th_decode_free(_codec->ctx);
    _codec->ctx = th_decode_alloc(&_clip._setup->info, _clip._setup->setup);
    std::memset(&_codec->picture, 0, sizeof _codec->picture);
    _codec->decoded = false;
    _next = 0;
}

// Advances by one packet even if the codec refuses it, and still returns true; false means the
// frames have run out or there is no context.
bool VideoClip::Decoder::Next() {
    if (!_codec->ctx || _next >= _clip.frameCount()) return false;
    const Span& span = _clip._packets[size_t(_next)];
    ogg_packet p{};
    // The Ogg packet's pointer is not const, hence the cast; the bytes stay in the clip's buffer
    // and are not copied.
    p.packet = reinterpret_cast<unsigned char*>(const_cast<char*>(_clip._data.data())) + span.offset;
    p.bytes = long(span.size);
    p.e_o_s = _next + 1 == _clip.frameCount();
    p.granulepos = -1;
    // The three headers took numbers 0 to 2, so the first frame is packet 3.
    p.packetno = _next + 3;
    const int got = th_decode_packetin(_codec->ctx, &p, nullptr);
    // A packet the codec refuses leaves the picture as it was: the clip plays on rather than stopping.
    if (got < 0 && !_reported) {
        _reported = true;
        Debug::LogError("{0}: frame {1} cannot be decoded; the frame before it stays up", _clip._name, _next);
    }
    // The codec's picture is asked for only once it has decoded one: before that its buffers are not yet its
    // own (a clip starting with a damaged or repeated frame shows black until its first good frame).
    if (got == 0 || (got == TH_DUPFRAME && _codec->decoded)) {
        th_decode_ycbcr_out(_codec->ctx, _codec->picture);
        _codec->decoded = true;
    }
    ++_next;
    return true;
}

namespace {
// Studio-range BT.601, as Theora stores it, in fixed point (8 fractional bits): each sample's share of
// each channel looked up once, the sum clamped through a table.
struct YuvTables {
    // The 128 added to luma is half of 256, which makes the later shift by 8 round to nearest.
    // Luma 16 gives 128 >> 8 = 0, and 235 gives 65390 >> 8 = 255.
    int luma[256], red[256], blue[256], greenCb[256], greenCr[256];
    // Sums run past 0 to 255 before clamping. Blue is the widest: from -277 (luma 0, Cb 0) to 534
    // (both 255), or indices 107 to 918, inside the 1024 entries.
    uint8_t clamp[1024];  // index: value + kOffset
    static constexpr int kOffset = 384;
    YuvTables() {
        for (int i = 0; i < 256; ++i) {
            luma[i] = 298 * (i - 16) + 128;
            red[i] = 409 * (i - 128);
            blue[i] = 516 * (i - 128);
            greenCb[i] = -100 * (i - 128);
            greenCr[i] = -208 * (i - 128);
        }
        for (int i = 0; i < 1024; ++i) {
            const int v = i - kOffset;
            clamp[i] = uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
};
const YuvTables& Yuv() {
    static const YuvTables t;
    return t;
}

// Takes chroma shares already looked up, so neighbouring pixels can reuse them. Alpha is always
// opaque.
inline void WriteYuvPixel(const YuvTables& t, int y, int r, int g, int b, uint8_t* o) {
    const int c = t.luma[y];
    o[0] = t.clamp[((c + r) >> 8) + YuvTables::kOffset];
    o[1] = t.clamp[((c + g) >> 8) + YuvTables::kOffset];
    o[2] = t.clamp[((c + b) >> 8) + YuvTables::kOffset];
    o[3] = 255;
}
}  // namespace

void VideoClip::Decoder::ConvertTo(uint8_t* out) const {
    const th_ycbcr_buffer& b = _codec->picture;
    const th_info& i = _clip._setup->info;
    const int w = _clip._width, h = _clip._height;
    // Nothing decoded yet: the output is all zeros, alpha included.
    if (!b[0].data) {
        std::memset(out, 0, size_t(w) * size_t(h) * 4);
        return;
    }
    const YuvTables& t = Yuv();
    // Shifts from luma to chroma coordinates: 4:2:0 halves both directions, 4:2:2 only the width,
    // 4:4:4 neither.
    const int xs = i.pixel_fmt == TH_PF_444 ? 0 : 1;
    const int ys = i.pixel_fmt == TH_PF_420 ? 1 : 0;
    const int px = int(i.pic_x);
    for (int row = 0; row < h; ++row) {
        const int y = int(i.pic_y) + (h - 1 - row);  // the picture's top row comes out last
        const uint8_t* luma = b[0].data + ptrdiff_t(y) * b[0].stride + px;
        const uint8_t* cb = b[1].data + ptrdiff_t(y >> ys) * b[1].stride;
        const uint8_t* cr = b[2].data + ptrdiff_t(y >> ys) * b[2].stride;
        uint8_t* o = out + size_t(row) * size_t(w) * 4;
        int x = 0;
        // Pairs line up with chroma samples only if the picture starts on an even column. From
        // column 3, pixels 0 and 1 would need samples 1 and 2, so the loop below takes the whole
        // row.
        if (xs == 1 && (px & 1) == 0) {
            // Two pixels a chroma sample: its shares are looked up once for both.
            const uint8_t* cbx = cb + (px >> 1);
            const uint8_t* crx = cr + (px >> 1);
            for (; x + 1 < w; x += 2, o += 8) {
                const int u = cbx[x >> 1], v = crx[x >> 1];
                const int r = t.red[v], g = t.greenCb[u] + t.greenCr[v], bl = t.blue[u];
                WriteYuvPixel(t, luma[x], r, g, bl, o);
                WriteYuvPixel(t, luma[x + 1], r, g, bl, o + 4);
            }
        }
        // Also finishes the last column of an odd width: at w = 5 the paired loop stops with x at
        // 4.
        for (; x < w; ++x, o += 4) {
            const int cx = (px + x) >> xs;
            const int u = cb[cx], v = cr[cx];
            WriteYuvPixel(t, luma[x], t.red[v], t.greenCb[u] + t.greenCr[v], t.blue[u], o);
        }
    }
}

// ---- the player ----

VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::DescribeFields(FieldTable& t) { t.Public("clip", &VideoPlayer::clip); }

// Setting the clip already in use does not disturb playback. Otherwise the player is reset, but
// the target texture keeps its old picture until Clear or the next shown frame.
void VideoPlayer::SetClip(std::shared_ptr<VideoClip> c) {
    if (c == clip && _decoder) return;
    clip = std::move(c);
    _decoder.reset();
    _decoderClip = nullptr;
    _prepared = _playing = false;
    _time = 0;
    _shown = -1;
}

bool VideoPlayer::Prepare() {
    if (!clip) return false;
    if (_decoderClip != clip.get()) {
        _decoder = std::make_unique<VideoClip::Decoder>(*clip);
        _decoderClip = clip.get();
    }
    _time = 0;
    _shown = -1;
    _prepared = true;
    RenderDevice* device = RenderDevice::current();
    if (!device) return true;  // the clock alone
    const int w = clip->width(), h = clip->height();
    // Textures are remade only when the size changes, so a material holding the target keeps it
    // across clips of equal size. After a size change, targetTexture() returns a new one.
    if (!_target || _target->width() != w || _target->height() != h) {
        _target = std::make_shared<RenderTexture>(w, h, 0);
        _target->wrapMode = WrapMode::Clamp;
        _target->filterMode = FilterMode::Bilinear;
        _frame = std::make_unique<Texture>(w, h, Color::clear());
        _frame->wrapMode = WrapMode::Clamp;
        _frame->filterMode = FilterMode::Bilinear;
    }
    // A decoder kept from an earlier run may stand anywhere in the clip.
    _decoder->Rewind();
    return Show(0);
}

// If frame 4 is up and 7 is due, 5, 6 and 7 are decoded but only 7 is converted and uploaded.
// Without a device, just the number is recorded.
bool VideoPlayer::Show(int frame) {
    RenderDevice* device = RenderDevice::current();
    if (!device || !_decoder) {
        _shown = frame;
        return true;
    }
    // Every frame up to the one due is decoded (each builds on the last); only that one is converted and drawn.
    while (_decoder->frame() < frame && _decoder->Next()) {
    }
    if (_decoder->frame() < 0) return false;
    _decoder->ConvertTo(_frame->mutablePixels().data());
    device->Blit(_frame.get(), _target.get(), nullptr);
    _shown = _decoder->frame();
    return true;
}

void VideoPlayer::Play() {
    if (!clip) {
        Debug::LogError("VideoPlayer on '{0}': no clip to play", gameObject().name());
        return;
    }
    // A paused clip is still prepared and short of its end, so it resumes; one that played out has
    // its time at the length and starts again.
    if (!_prepared || _time >= clip->length()) Prepare();
    _playing = true;
}

// Clearing _prepared makes the next Play go through Prepare, which shows frame 0 again.
void VideoPlayer::Stop() {
    _playing = false;
    _prepared = false;
    _time = 0;
    _shown = -1;
    if (_decoder) _decoder->Rewind();
}

void VideoPlayer::Clear() {
    if (_target) _target->DiscardContents(Color::clear());
}

void VideoPlayer::Update() {
    if (!_playing || !clip) return;
    _time += double(Time::unscaledDeltaTime());
    // At 25 frames a second, 0.5 s gives 12.5, so frame 12 is due. A clip of 100 frames ends at 4
    // s, when 100 is no longer a valid index.
    int due = int(_time * clip->frameRate());
    if (due >= clip->frameCount()) {
        // The end: the last frame stays up, and the clock stops at the clip's length.
        due = clip->frameCount() - 1;
        _time = clip->length();
        _playing = false;
    }
    // Several updates can fall within one frame; nothing is decoded until a later one is due.
    if (due > _shown) Show(due);
}

void RegisterVideoAssetLoader() {
    Resources::RegisterLoader<VideoClip>([](const std::string& path) -> std::shared_ptr<VideoClip> {
        std::string error;
        auto clip = VideoClip::Load(path, &error);
        if (!clip) Debug::LogError("{0}", error);
        return clip;
    });
}

}  // namespace bw
