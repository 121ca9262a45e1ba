// The intro's video: one 640 x 360 frame decoded, decoded and converted to RGBA, and decoded, converted,
// uploaded and drawn into the player's render texture on the headless context: each against the 16.7 ms
// frame it must fit in.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/core/Core.h"
#include "engine/platform/GLContext.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/Video.h"
#include "tests/support/TheoraClip.h"

namespace {
using namespace bw;

constexpr int kW = 640, kH = 360, kFrames = 120;

// Two seconds of a slow pan over lit, grainy shapes, like a dark intro shot: the codec has motion and
// detail to decode, not flat colour.
const std::shared_ptr<VideoClip>& Clip() {
    static std::shared_ptr<VideoClip> clip = [] {
        const std::string bytes = test::EncodeTheoraClip(kW, kH, 60, 1, kFrames, [](int x, int y, int f) {
            const float u = float(x + 3 * f) / kW, v = float(y + f) / kH;
            const float light = 0.5f + 0.5f * std::sin(u * 9.0f) * std::cos(v * 7.0f);
            const unsigned grain = (unsigned(x) * 73856093u ^ unsigned(y) * 19349663u ^ unsigned(f) * 83492791u) % 23u;
            auto c = [&](float k) { return uint8_t(std::fmin(255.0f, 30.0f + 160.0f * light * k + float(grain))); };
            return test::ClipRgb{c(1.0f), c(0.8f), c(0.6f)};
        });
        std::string error;
        auto c = VideoClip::FromMemory(bytes, "videos/bench.ogv", &error);
        if (!c) std::fprintf(stderr, "%s\n", error.c_str());
        return c;
    }();
    return clip;
}

// The clip's next frame, starting it again (off the clock) at its end.
void NextFrame(benchmark::State& state, VideoClip::Decoder& d) {
    if (d.Next()) return;
    state.PauseTiming();
    d.Rewind();
    d.Next();
    state.ResumeTiming();
}

void BM_VideoDecode640x360(benchmark::State& state) {
    if (!Clip()) return state.SkipWithError("no clip");
    VideoClip::Decoder d(*Clip());
    for (auto _ : state) {
        NextFrame(state, d);
        benchmark::DoNotOptimize(d.frame());
    }
}
BENCHMARK(BM_VideoDecode640x360)->Unit(benchmark::kMillisecond);

void BM_VideoDecodeConvert640x360(benchmark::State& state) {
    if (!Clip()) return state.SkipWithError("no clip");
    VideoClip::Decoder d(*Clip());
    std::vector<uint8_t> rgba(size_t(kW) * kH * 4);
    for (auto _ : state) {
        NextFrame(state, d);
        d.ConvertTo(rgba.data());
        benchmark::DoNotOptimize(rgba.data());
    }
}
BENCHMARK(BM_VideoDecodeConvert640x360)->Unit(benchmark::kMillisecond);

// The player's own frame: the next frame decoded, converted, uploaded and drawn into its texture (llvmpipe
// does the upload and the draw on the CPU here; a GPU takes them off it).
void BM_VideoPlayerFrame640x360(benchmark::State& state) {
    if (!Clip()) return state.SkipWithError("no clip");
    std::string err;
    static GLContext* ctx = [] {
        std::string e;
        GLContext* c = GLContext::CreateSurfaceless(&e).release();
        return c && LoadGLFrom(*c) ? c : nullptr;
    }();
    if (!ctx) return state.SkipWithError("no headless GL context");
    EngineConfig cfg;
    cfg.virtualClock = true;
    cfg.fixedFrameTime = 1.0 / 60.0;
    Engine engine(cfg);
    RenderOptions o;
    o.headless = true;
    o.width = 64;
    o.height = 64;
    RenderSystem rs(o);
    if (!rs.Init(&err)) return state.SkipWithError(err.c_str());
    RegisterRenderComponents();
    SceneManager::CreateScene("Main");
    auto* player = GameObject::Create("Video")->AddComponent<VideoPlayer>();
    player->SetClip(Clip());
    player->Play();
    for (auto _ : state) {
        if (!player->isPlaying()) {
            state.PauseTiming();
            player->Stop();
            player->Play();
            state.ResumeTiming();
        }
        engine.Step();  // 1/60 s: one frame of the 60 fps clip a step
        rs.device()->Finish();
    }
    rs.Shutdown();
}
BENCHMARK(BM_VideoPlayerFrame640x360)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    bw::Debug::SetConsoleEnabled(false);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
