// The main menu's frames against the 16.7 ms frame, headless and without rendering, in the shipped study: the
// menu standing, the options board sliding in and out with its eleven rows, and the same with the exit prompt
// shown (its gaze and pointer rays); the allocations of a warm frame; and what one opening and closing of the
// board costs altogether (its calls and every frame of its animation).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>

#include "engine/core/Core.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/platform/Application.h"
#include "game/Register.h"
#include "game/flow/ExitManager.h"
#include "game/flow/Options.h"
#include "tests/support/CountingAllocator.h"

namespace bw {
namespace {

namespace fs = std::filesystem;
constexpr double kFrame = 1.0 / 60.0;

// The game started once and walked to the ready menu; every benchmark reuses it.
struct Game {
    std::unique_ptr<Application> app;
    Options* board = nullptr;
    bool ok = false;

    Game() {
        AppOptions o;
        o.headless = true;
        o.noRender = true;
        o.noAudio = true;
        o.memoryPrefs = true;
        o.fixedDt = kFrame;
        o.content = (fs::path(BW_SOURCE_DIR) / "content").string();
        app = std::make_unique<Application>(o);
        app->SetGameSetup([](Application& a) { SetUpGame(a); });
        if (!app->Init()) return;
        for (int i = 0; i < 6000 && !SceneManager::IsSceneLoaded("NewMenu"); ++i) app->Frame();
        for (int i = 0; i < 300; ++i) app->Frame();  // the menu's set-up and the fade-in done
        board = Object::FindObjectOfType<Options>();
        ok = board && board->ready();
    }
    static Game& Get();
    // Keeps the board moving: a new slide starts whenever the last has ended.
    bool KeepSliding(bool& shown) {
        if (board->queuedTasks() != 0) return false;
        shown = !shown;
        if (shown) board->Show();
        else board->Hide();
        return true;
    }
};

std::unique_ptr<Game> gGame;
Game& Game::Get() {
    if (!gGame) gGame = std::make_unique<Game>();
    return *gGame;
}

void Report(benchmark::State& state, long allocations, long frames) {
    // Seconds per frame over the frame's 1/60 s: the share of the budget.
    state.counters["of_frame"] = benchmark::Counter(kFrame, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["allocs_per_frame"] = frames ? double(allocations) / double(frames) : 0.0;
}

// 0: the menu standing; 1: the board sliding in and out; 2: sliding with the exit prompt up.
void BM_MenuFrame(benchmark::State& state) {
    Game& g = Game::Get();
    if (!g.ok) return state.SkipWithError("the menu did not come up");
    const int mode = int(state.range(0));
    bool shown = false;
    ExitManager* exit = ExitManager::InstanceExists() ? ExitManager::Instance() : nullptr;
    if (mode == 2) {
        if (!exit) return state.SkipWithError("no exit prompt");
        exit->ShowExitPrompt();
        if (!exit->IsExitPromptShown()) return state.SkipWithError("the prompt did not show");
    }
    for (int i = 0; i < 120; ++i) {  // warm: every pool grown, the board's first slides made
        if (mode >= 1) g.KeepSliding(shown);
        g.app->Frame();
    }
    long allocations = 0, frames = 0;
    for (auto _ : state) {
        // A slide's start builds its tasks once (measured below); the frames between are what counts here.
        const bool started = mode >= 1 && g.KeepSliding(shown);
        test::AllocationCounter count;
        g.app->Frame();
        if (!started) {
            allocations += count.count();
            ++frames;
        }
    }
    Report(state, allocations, frames);
    if (mode == 2 && exit) exit->HideExitPrompt();
    // Leave the board hidden for the next benchmark.
    for (int i = 0; i < 600 && (g.board->queuedTasks() != 0 || shown); ++i) {
        if (g.board->queuedTasks() == 0 && shown) {
            g.board->Hide();
            shown = false;
        }
        g.app->Frame();
    }
}
BENCHMARK(BM_MenuFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// One opening and closing of the board: both calls and every frame of both slides (about 2 x 43 frames).
void BM_OptionsBoardOpenAndClose(benchmark::State& state) {
    Game& g = Game::Get();
    if (!g.ok) return state.SkipWithError("the menu did not come up");
    long frames = 0, allocations = 0;
    for (auto _ : state) {
        test::AllocationCounter count;
        g.board->Show();
        do {
            g.app->Frame();
            ++frames;
        } while (g.board->queuedTasks() != 0);
        g.board->Hide();
        do {
            g.app->Frame();
            ++frames;
        } while (g.board->queuedTasks() != 0);
        allocations += count.count();
    }
    state.counters["frames"] = double(frames) / double(state.iterations());
    state.counters["allocs"] = double(allocations) / double(state.iterations());
    state.counters["frame_us"] = benchmark::Counter(double(frames) / double(state.iterations()),
                                                    benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_OptionsBoardOpenAndClose)->Unit(benchmark::kMillisecond);

}  // namespace

// The game ends before the process's statics go.
void EndMenuBenchGame() {
    if (gGame && gGame->app) gGame->app->Shutdown();
    gGame.reset();
}
}  // namespace bw

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bw::EndMenuBenchGame();
    return 0;
}
