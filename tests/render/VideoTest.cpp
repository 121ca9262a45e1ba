// Video clips encoded here with libtheora's encoder (a few frames of known colours), read back, decoded and
// converted, and played into a render texture on the engine's clock.
#include <gtest/gtest.h>

#include <cstdlib>

#include "SceneFixture.h"
#include "engine/render/Video.h"
#include "support/TheoraClip.h"

namespace bw::test {
namespace {

const ClipRgb kClipRed{220, 30, 30}, kClipGreen{30, 200, 40}, kClipBlue{20, 40, 210}, kClipGrey{128, 128, 128};

// Within the codec's and the colour conversion's rounding.
void ExpectClipColour(const uint8_t* px, ClipRgb want, const std::string& where) {
    constexpr int kTol = 12;
    EXPECT_LE(std::abs(int(px[0]) - want.r), kTol) << where << " red " << int(px[0]);
    EXPECT_LE(std::abs(int(px[1]) - want.g), kTol) << where << " green " << int(px[1]);
    EXPECT_LE(std::abs(int(px[2]) - want.b), kTol) << where << " blue " << int(px[2]);
    EXPECT_EQ(px[3], 255) << where;
}

TEST(VideoClipTest, FramesOfKnownColoursComeBackInOrderTheRightWayUp) {
    // 40 x 24: the codec pads to 48 x 32, so the picture is cropped back out of a larger frame. Frame 2 is red
    // above and blue below, which a picture turned upside down or shifted by the padding gets wrong.
    const std::string bytes = EncodeTheoraClip(40, 24, 10, 1, 4, [](int, int y, int f) {
        const ClipRgb flat[] = {kClipRed, kClipGreen, kClipRed, kClipGrey};
        if (f == 2) return y < 12 ? kClipRed : kClipBlue;
        return flat[f];
    });
    std::string error;
    auto clip = VideoClip::FromMemory(bytes, "videos/test.ogv", &error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->width(), 40);
    EXPECT_EQ(clip->height(), 24);
    EXPECT_DOUBLE_EQ(clip->frameRate(), 10);
    EXPECT_EQ(clip->frameCount(), 4);
    EXPECT_DOUBLE_EQ(clip->length(), 0.4);

    VideoClip::Decoder d(*clip);
    std::vector<uint8_t> px(40 * 24 * 4);
    auto at = [&](int x, int row) { return px.data() + (size_t(row) * 40 + size_t(x)) * 4; };  // row 0 = bottom
    const ClipRgb expected[] = {kClipRed, kClipGreen, kClipRed, kClipGrey};
    for (int f = 0; f < 4; ++f) {
        ASSERT_TRUE(d.Next()) << f;
        EXPECT_EQ(d.frame(), f);
        d.ConvertTo(px.data());
        const std::string where = "frame " + std::to_string(f);
        if (f == 2) {
            ExpectClipColour(at(20, 23), kClipRed, where + " top");
            ExpectClipColour(at(20, 0), kClipBlue, where + " bottom");
            ExpectClipColour(at(0, 18), kClipRed, where + " top left");
            ExpectClipColour(at(39, 5), kClipBlue, where + " bottom right");
        } else {
            ExpectClipColour(at(0, 0), expected[f], where + " corner");
            ExpectClipColour(at(39, 23), expected[f], where + " far corner");
        }
    }
    EXPECT_FALSE(d.Next()) << "no frame past the last";
    d.Rewind();
    ASSERT_TRUE(d.Next());
    d.ConvertTo(px.data());
    ExpectClipColour(at(10, 10), kClipRed, "the first frame again after a rewind");
}

TEST(VideoClipTest, DamagedOrForeignBytesAreRefusedWithTheFileNamed) {
    const std::string good = EncodeFlatClip(32, 16, 5, {kClipRed, kClipGreen});
    std::string noVideo = good;
    noVideo.replace(noVideo.find("theora"), 6, "vorbis");  // the one stream is no longer pictures
    struct Case {
        const char* what;
        std::string bytes;
        const char* message;
    };
    const Case cases[] = {
        {"empty", "", "no Theora picture stream"},
        {"text", "this is not a video at all, only words", "no Theora picture stream"},
        {"another stream's headers", noVideo, "no Theora picture stream"},
        {"cut inside the headers", good.substr(0, 120), "picture headers"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(VideoClip::FromMemory(c.bytes, "videos/bad.ogv", &error)) << c.what;
        EXPECT_NE(error.find("videos/bad.ogv: "), std::string::npos) << c.what << ": " << error;
        EXPECT_NE(error.find(c.message), std::string::npos) << c.what << ": " << error;
    }
    // Cut after its headers and first frame: what arrived plays.
    std::string error;
    auto whole = VideoClip::FromMemory(good, "videos/good.ogv", &error);
    ASSERT_TRUE(whole) << error;
    EXPECT_EQ(whole->frameCount(), 2);
}

TEST(VideoClipTest, AFirstFrameTheCodecRefusesShowsBlackUntilAGoodOne) {
    // Before it has decoded a picture the codec has none to give: its context's picture pointers are not yet
    // set, and asking for them anyway read whatever the memory held (found by the fuzz target).
    const std::string bytes = EncodeTheoraClip(32, 16, 5, 1, 3, [](int, int, int) { return kClipRed; },
                                               [](int f, std::string& packet) {
                                                   static const char kBad[] = "\x00\xff\x13\x37 not a picture";
                                                   if (f == 0) packet.assign(kBad, sizeof kBad - 1);
                                               });
    std::string error;
    auto clip = VideoClip::FromMemory(bytes, "videos/damaged.ogv", &error);
    ASSERT_TRUE(clip) << error;
    ASSERT_EQ(clip->frameCount(), 3);
    VideoClip::Decoder d(*clip);
    std::vector<uint8_t> px(32 * 16 * 4, 0x55);
    ASSERT_TRUE(d.Next());
    d.ConvertTo(px.data());
    for (size_t i = 0; i < px.size(); ++i) ASSERT_EQ(px[i], 0) << "byte " << i << " of the refused first frame";
    EXPECT_TRUE(d.Next()) << "the clip plays on";
    EXPECT_TRUE(d.Next());
    d.ConvertTo(px.data());
}

class VideoPlayerTest : public RenderSceneTest {
protected:
    VideoPlayer* MakePlayer(std::shared_ptr<VideoClip> clip) {
        auto* p = GameObject::Create("Video")->AddComponent<VideoPlayer>();
        p->SetClip(std::move(clip));
        return p;
    }
    // The colour at the centre of the player's texture.
    void ExpectTarget(VideoPlayer& p, ClipRgb want, const std::string& where) {
        ASSERT_TRUE(p.targetTexture()) << where;
        ASSERT_TRUE(p.targetTexture()->ReadPixels()) << where;
        const auto& px = p.targetTexture()->pixels();
        const size_t i = (size_t(p.targetTexture()->height() / 2) * size_t(p.targetTexture()->width()) + 16) * 4;
        ExpectClipColour(px.data() + i, want, where);
    }
};

TEST_F(VideoPlayerTest, FramesLandInTheTextureOnTheUnscaledClockAndTheLastOneStays) {
    // Four frames at 4 fps: one second. The game runs at half speed, which the clip does not follow.
    auto clip = VideoClip::FromMemory(EncodeFlatClip(32, 16, 4, {kClipRed, kClipGreen, kClipBlue, kClipGrey}), "videos/four.ogv", nullptr);
    ASSERT_TRUE(clip);
    VideoPlayer* p = MakePlayer(clip);
    Time::SetTimeScale(0.5f);
    ASSERT_TRUE(p->Prepare());
    EXPECT_TRUE(p->isPrepared());
    EXPECT_EQ(p->frame(), 0);
    ExpectTarget(*p, kClipRed, "the first frame, ready before playing");
    EXPECT_DOUBLE_EQ(p->length(), 1.0);
    p->Play();
    struct Sample {
        int frames;  // 60 a second
        int shown;
        ClipRgb colour;
        bool playing;
    };
    const Sample samples[] = {{10, 0, kClipRed, true}, {10, 1, kClipGreen, true}, {20, 2, kClipBlue, true},
                              {15, 3, kClipGrey, true}, {10, 3, kClipGrey, false}, {60, 3, kClipGrey, false}};
    int at = 0;
    for (const Sample& s : samples) {
        Frame(s.frames);
        at += s.frames;
        const std::string where = std::to_string(at) + " frames in";
        EXPECT_EQ(p->frame(), s.shown) << where;
        EXPECT_EQ(p->isPlaying(), s.playing) << where;
        ExpectTarget(*p, s.colour, where);
    }
    EXPECT_DOUBLE_EQ(p->time(), 1.0) << "the clock stops at the end: no loop";
    Time::SetTimeScale(1);
    // Cleared: nothing of the clip shows until the next first frame; played again, from the start.
    p->Clear();
    ASSERT_TRUE(p->targetTexture()->ReadPixels());
    EXPECT_EQ(p->targetTexture()->pixels()[3], 0);
    p->Play();
    EXPECT_EQ(p->frame(), 0);
    ExpectTarget(*p, kClipRed, "played again");
    Frame(20);
    p->Stop();
    EXPECT_FALSE(p->isPlaying());
    EXPECT_EQ(p->time(), 0);
    p->Play();
    ExpectTarget(*p, kClipRed, "played after a stop");
}

TEST_F(VideoPlayerTest, WithoutRenderingOnlyTheClockRuns) {
    MakeSystem(false, true);
    auto clip = VideoClip::FromMemory(EncodeFlatClip(32, 16, 4, {kClipRed, kClipGreen, kClipBlue, kClipGrey}), "videos/four.ogv", nullptr);
    ASSERT_TRUE(clip);
    VideoPlayer* p = MakePlayer(clip);
    p->Play();
    EXPECT_TRUE(p->isPrepared());
    Frame(40);
    EXPECT_EQ(p->frame(), 2);
    EXPECT_FALSE(p->targetTexture()) << "nothing decoded, nothing to draw into";
    Frame(30);
    EXPECT_FALSE(p->isPlaying());
    EXPECT_DOUBLE_EQ(p->time(), 1.0);
}

}  // namespace
}  // namespace bw::test
