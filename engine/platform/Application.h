// Application: command line, start-up, the frame loop (windowed or headless), scenarios and debug commands.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace bw {

struct AppOptions {
    bool headless = false;        // no window; rendering (if any) goes to an off-screen surface
    bool noRender = false;        // no GL at all
    bool noAudio = false;
    int frames = -1;              // stop after this many frames (-1: run until quit)
    double fixedDt = 0;           // a fixed virtual frame time (0: real time; headless defaults to 1/60)
    std::string scene = "MainScene";
    std::string prefsPath;        // default: $XDG_DATA_HOME/brasswick/prefs.sqlite
    bool memoryPrefs = false;     // an in-memory store (tests)
    std::string scenario;
    std::vector<std::string> commands;  // debug commands run after the first frame
    std::string content;          // content root (default: ./content or $BW_CONTENT)
    bool stereo = false;
    int screenshotEvery = 0;
    std::string outDir = "out";
    bool stats = false;
    int width = 1280, height = 720;
    bool sizeGiven = false;       // --width/--height given: otherwise the last windowed size is used
    bool fullscreen = false;      // --fullscreen (otherwise the mode of the last run)
    bool noVsync = false;
    bool check = false;  // check the content and exit, playing nothing
    bool verbose = false;
    bool dev = false;             // developers' mode: Escape with a free cursor quits at once, asking nothing
    std::string logFile;          // also append every log line to this file
};

class Scenario;

class Application {
public:
    explicit Application(AppOptions options);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // Parses the command line; returns false (after printing why) when it is wrong or --help was asked.
    static bool ParseCommandLine(int argc, char** argv, AppOptions& out, int& exitCode);
    static Application* Instance();

    // Sets up content, preferences, engine systems and the first scene.
    bool Init();
    // The frame loop; returns the process exit code: the engine's quit status when it is non-zero, else 1 when
    // the run failed (a scenario expectation, a --cmd that never ran), else 0.
    int Run();
    // One frame (scenario step, input, engine frame, pacing).
    void Frame();
    void Shutdown();

    // The game installs how debug command paths run ("Commands/God mode on").
    void SetCommandRunner(std::function<bool(const std::string& path)> runner) { _commandRunner = std::move(runner); }
    // Whether a command exists yet (commands of scenes that load after start-up appear later); --cmd waits for it.
    void SetCommandProbe(std::function<bool(const std::string& path)> probe) { _commandProbe = std::move(probe); }
    bool RunCommand(const std::string& path);
    // The game registers its component types and start-up work here, called inside Init before the first scene.
    void SetGameSetup(std::function<void(Application&)> setup) { _gameSetup = std::move(setup); }

    Engine& engine() { return *_engine; }
    const AppOptions& options() const { return _options; }
    Scenario* scenario() { return _scenario.get(); }
    void AddSystem(std::unique_ptr<EngineSystem> system);
    // A failed expectation, a --cmd that never ran, or a quit with a non-zero status.
    bool failed() const;
    void Fail(const std::string& why);

private:
    struct Platform;
    AppOptions _options;
    std::unique_ptr<Engine> _engine;
    std::unique_ptr<Scenario> _scenario;
    std::unique_ptr<Platform> _platform;
    std::vector<std::unique_ptr<EngineSystem>> _systems;
    std::function<bool(const std::string&)> _commandRunner;
    std::function<bool(const std::string&)> _commandProbe;
    std::function<void(Application&)> _gameSetup;
    int64_t _frame = 0;
    void RunPendingCommands(bool lastChance);

    std::vector<std::string> _pendingCommands;  // --cmd paths waiting for their command to exist
    bool _commandsQueued = false;
    double _commandDeadline = 0;
    bool _failed = false;
    bool _shutDown = false;
};

}  // namespace bw
