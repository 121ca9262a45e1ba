// Small Theora clips made in memory with libtheora's encoder, for the video tests, the benchmark and the
// fuzz seeds: the picture of each frame is given pixel by pixel in RGB.
#pragma once

#include <ogg/ogg.h>
#include <theora/theoraenc.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace bw::test {

struct ClipRgb {
    uint8_t r, g, b;
};

// An Ogg file of one Theora stream, `frames` pictures of w x h at fpsNum/fpsDen (4:2:0, the best quality).
// `pixel(x, y, frame)` gives the colour, y = 0 the top row. `damage`, when given, may change each frame's
// packet before it is written (a damaged file whose pages still check out).
inline std::string EncodeTheoraClip(int w, int h, int fpsNum, int fpsDen, int frames,
                                    const std::function<ClipRgb(int x, int y, int frame)>& pixel,
                                    const std::function<void(int frame, std::string& packet)>& damage = {}) {
    th_info info;
    th_info_init(&info);
    info.frame_width = uint32_t((w + 15) & ~15);
    info.frame_height = uint32_t((h + 15) & ~15);
    info.pic_width = uint32_t(w);
    info.pic_height = uint32_t(h);
    info.pic_x = info.pic_y = 0;
    info.fps_numerator = uint32_t(fpsNum);
    info.fps_denominator = uint32_t(fpsDen);
    info.aspect_numerator = info.aspect_denominator = 1;
    info.colorspace = TH_CS_UNSPECIFIED;
    info.pixel_fmt = TH_PF_420;
    info.target_bitrate = 0;
    info.quality = 63;
    th_enc_ctx* enc = th_encode_alloc(&info);
    std::string out;
    if (!enc) {
        th_info_clear(&info);
        return out;
    }
    ogg_stream_state os;
    ogg_stream_init(&os, 7);
    ogg_page page;
    auto write = [&](const ogg_page& p) {
        out.append(reinterpret_cast<const char*>(p.header), size_t(p.header_len));
        out.append(reinterpret_cast<const char*>(p.body), size_t(p.body_len));
    };
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet packet;
    bool first = true;
    while (th_encode_flushheader(enc, &comment, &packet) > 0) {
        ogg_stream_packetin(&os, &packet);
        // The first header stands alone on the stream's first page, as readers expect.
        if (first)
            while (ogg_stream_flush(&os, &page)) write(page);
        first = false;
    }
    while (ogg_stream_flush(&os, &page)) write(page);

    const int fw = int(info.frame_width), fh = int(info.frame_height);
    std::vector<uint8_t> Y(size_t(fw * fh)), Cb(size_t(fw * fh / 4)), Cr(size_t(fw * fh / 4));
    for (int f = 0; f < frames; ++f) {
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; ++x) {
                const ClipRgb c = pixel(x < w ? x : w - 1, y < h ? y : h - 1, f);
                const double r = c.r, g = c.g, b = c.b;
                Y[size_t(y * fw + x)] = uint8_t(16.5 + (65.481 * r + 128.553 * g + 24.966 * b) / 255.0);
                if ((x & 1) == 0 && (y & 1) == 0) {
                    Cb[size_t((y / 2) * (fw / 2) + x / 2)] = uint8_t(128.5 + (-37.797 * r - 74.203 * g + 112.0 * b) / 255.0);
                    Cr[size_t((y / 2) * (fw / 2) + x / 2)] = uint8_t(128.5 + (112.0 * r - 93.786 * g - 18.214 * b) / 255.0);
                }
            }
        th_ycbcr_buffer buf;
        buf[0] = {fw, fh, fw, Y.data()};
        buf[1] = {fw / 2, fh / 2, fw / 2, Cb.data()};
        buf[2] = {fw / 2, fh / 2, fw / 2, Cr.data()};
        th_encode_ycbcr_in(enc, buf);
        while (th_encode_packetout(enc, f + 1 == frames, &packet) > 0) {
            std::string bytes(reinterpret_cast<const char*>(packet.packet), size_t(packet.bytes));
            if (damage) {
                damage(f, bytes);
                packet.packet = reinterpret_cast<unsigned char*>(bytes.data());
                packet.bytes = long(bytes.size());
            }
            ogg_stream_packetin(&os, &packet);
            while (ogg_stream_pageout(&os, &page)) write(page);
        }
    }
    while (ogg_stream_flush(&os, &page)) write(page);
    ogg_stream_clear(&os);
    th_comment_clear(&comment);
    th_encode_free(enc);
    th_info_clear(&info);
    return out;
}

// A clip whose every frame is one colour: colours[i] for frame i.
inline std::string EncodeFlatClip(int w, int h, int fps, const std::vector<ClipRgb>& colours) {
    return EncodeTheoraClip(w, h, fps, 1, int(colours.size()), [&](int, int, int f) { return colours[size_t(f)]; });
}

}  // namespace bw::test
