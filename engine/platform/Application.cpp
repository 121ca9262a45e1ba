// Application: start-up, the loop and shut-down, for the desktop window and for headless runs.
#include "engine/platform/Application.h"

#include <CLI/CLI.hpp>
#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/base/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Resources.h"
#include "engine/core/SceneManager.h"
#include "engine/input/InputState.h"
#include "engine/input/InputSystem.h"
#include "engine/input/SdlInput.h"
#include "engine/platform/Modules.h"
#include "engine/platform/Scenario.h"
#include "engine/platform/Window.h"
#include "engine/render/Stereo.h"
#include "engine/render/RenderSystem.h"

namespace bw {

namespace {
// Starts the engine from parsed options, drives it frame by frame and turns the outcome into a
// process exit code. ParseCommandLine fills the options, Init builds preferences, engine, window,
// input, modules and the first scene in that order, and Run loops over Frame until a quit, a frame
// limit or the end of a scenario. Frame feeds input before stepping the engine, then retries
// queued debug commands. Failures gather in _failed and the engine's quit status, which Run reads
// before Shutdown takes the engine down. This pointer backs Instance().
Application* g_app = nullptr;

}  // namespace

// Owns the window and input objects while others hold raw pointers to them: the engine to the
// input system, the window's event listener to sdlInput. Shutdown resets the engine and closes the
// window while this struct is still alive.
struct Application::Platform {
    std::unique_ptr<Window> window;
    std::unique_ptr<SdlInput> sdlInput;
    std::unique_ptr<InputSystem> input;
    ModuleSet modules;
};

// The most recently constructed Application becomes the instance.
Application::Application(AppOptions options) : _options(std::move(options)), _platform(std::make_unique<Platform>()) {
    g_app = this;
}

// Shutdown has no effect if Run already did it. The pointer is cleared only if it still refers to
// this object, so a newer instance stays reachable.
Application::~Application() {
    Shutdown();
    if (g_app == this) g_app = nullptr;
}

Application* Application::Instance() { return g_app; }

// False means the caller should leave with exitCode, which isn't necessarily a failure: CLI11 also
// reports --help through ParseError, and exit() then prints the help and returns 0.
bool Application::ParseCommandLine(int argc, char** argv, AppOptions& o, int& exitCode) {
    CLI::App cli{"Brasswick: a first-person horror adventure"};
    cli.add_flag("--headless", o.headless, "Run without a window");
    cli.add_flag("--no-render", o.noRender, "Skip OpenGL entirely");
    cli.add_flag("--no-audio", o.noAudio, "Use the silent audio backend");
    cli.add_option("--frames", o.frames, "Quit after N frames");
    cli.add_option("--fixed-dt", o.fixedDt, "Step every frame by S seconds of virtual time");
    cli.add_option("--scene", o.scene, "The first scene (default MainScene)");
    cli.add_option("--prefs", o.prefsPath, "The preference store file");
    cli.add_flag("--memory-prefs", o.memoryPrefs, "Keep preferences in memory only");
    cli.add_option("--scenario", o.scenario, "Run a scenario file; exit non-zero when an expectation fails");
    cli.add_option("--cmd", o.commands, "Run a debug command after start-up (repeatable)");
    cli.add_option("--content", o.content, "The content folder");
    cli.add_flag("--stereo", o.stereo, "Render the two-eye view");
    cli.add_option("--screenshot-every", o.screenshotEvery, "Write a PNG every N frames");
    cli.add_option("--out", o.outDir, "Where screenshots go");
    cli.add_flag("--stats", o.stats, "Print draw calls and triangles");
    cli.add_option("--width", o.width, "Window width");
    cli.add_option("--height", o.height, "Window height");
    cli.add_flag("--fullscreen", o.fullscreen, "Start in full screen (F11 or Alt+Return switch)");
    cli.add_flag("--no-vsync", o.noVsync, "Do not wait for the display's refresh");
    cli.add_flag("--check", o.check, "Check the content (every scene of the build and every template) and exit");
    cli.add_flag("-v,--verbose", o.verbose, "More log output");
    cli.add_flag("--dev", o.dev, "Developers: Escape with the cursor free quits at once instead of asking");
    cli.add_option("--log", o.logFile, "Also write the log to this file");
    try {
        cli.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        exitCode = cli.exit(e);
        return false;
    }
    // Either flag alone counts, so giving just --width also stops Init from restoring the
    // remembered size.
    o.sizeGiven = cli.count("--width") > 0 || cli.count("--height") > 0;
    if (o.fixedDt < 0 || o.width <= 0 || o.height <= 0) {
        Debug::LogError("--fixed-dt must be >= 0 and the window size positive");
        exitCode = 2;
        return false;
    }
    return true;
}

// Returns false when the content folder, a requested scenario or the first scene can't be loaded.
// Log file, preference store, window and build list problems are logged and start-up goes on.
bool Application::Init() {
    if (!_options.logFile.empty() && !Debug::SetLogFile(_options.logFile))
        Debug::LogWarning("The log file {0} cannot be written", _options.logFile);
    // Headless runs are deterministic: a fixed virtual frame time unless one is given.
    bool headless = _options.headless || !Window::DisplayAvailable();
    // Zero counts as not given, so a headless run with --fixed-dt 0 also steps by 1/60 s.
    if (headless && _options.fixedDt <= 0) _options.fixedDt = 1.0 / 60.0;
    // Written back because Run tests this option, and a missing display turns a run headless
    // without the flag.
    _options.headless = headless;

    if (!_options.content.empty()) Resources::SetContentRoot(_options.content);
    if (!std::filesystem::is_directory(Resources::contentRoot())) {
        Debug::LogError("The content folder {0} does not exist", Resources::contentRoot().string());
        return false;
    }

    // The store must be open before the window size, full-screen and antialiasing values are read
    // from it below.
    if (_options.memoryPrefs) PlayerPrefs::OpenInMemory();
    else if (!PlayerPrefs::Open(_options.prefsPath.empty() ? PlayerPrefs::DefaultPath() : _options.prefsPath)) {
        Debug::LogWarning("The preference store could not be opened; preferences live in memory this run");
        PlayerPrefs::OpenInMemory();
    }

    EngineConfig cfg;
    // Any positive step selects the virtual clock. Headless runs were given one above, so the real
    // clock is left to windowed runs without --fixed-dt.
    cfg.virtualClock = _options.fixedDt > 0;
    cfg.fixedFrameTime = _options.fixedDt > 0 ? _options.fixedDt : 1.0 / 60.0;
    _engine = std::make_unique<Engine>(cfg);

    // The window (or the headless surface), then input.
    RenderOptions ro;
    ro.noRender = _options.noRender;
    ro.headless = headless;
    ro.stereo = _options.stereo;
    Stereo::Reset();
    Stereo::SetAvailable(_options.stereo);
    if (!headless && !_options.sizeGiven) {
        // The window comes back as the player left it.
        int w = PlayerPrefs::GetInt("WindowWidth", 0), h = PlayerPrefs::GetInt("WindowHeight", 0);
        // Both values must pass or neither is used. A missing key reads as 0 and fails, which
        // keeps the width and height already in the options; 1280 by 720 passes, 1280 by 100 does
        // not.
        if (w >= 320 && h >= 200 && w <= 16384 && h <= 16384) {
            _options.width = w;
            _options.height = h;
        }
    }
    ro.width = _options.width;
    ro.height = _options.height;
    ro.fullscreen = !headless && (_options.fullscreen || PlayerPrefs::GetInt("Fullscreen", 0) != 0);
    ro.vsync = !_options.noVsync;
    // Bounds a stored value to 1 through 8: 0 becomes 1, 16 becomes 8, and a missing key gives 4.
    ro.msaa = std::clamp(PlayerPrefs::GetInt("Antialiasing", 4), 1, 8);
    ro.screenshotEvery = _options.screenshotEvery;
    ro.screenshotDir = _options.outDir;
    ro.stats = _options.stats;
    ro.targetFrameRate = cfg.virtualClock ? 0 : 60;
    _platform->window = std::make_unique<Window>();
    // A failed Open doesn't end start-up; the run carries on without rendering.
    if (!_platform->window->Open(ro))
        Debug::LogWarning("No rendering this run: {0}", _platform->window->error());
    _platform->sdlInput = std::make_unique<SdlInput>();
    if (_platform->window->hasGL() && !_platform->window->isHeadless()) {
        // Frames are made at the drawable's size, which may differ from the size asked for.
        ro.width = _platform->window->width();
        ro.height = _platform->window->height();
    }
    // Comes after the drawable's size has replaced the requested one, so mouse input and
    // InputManager work with the same height as the renderer.
    _platform->sdlInput->SetWindowHeight(ro.height);
    SdlInput* sdl = _platform->sdlInput.get();
    // The lambda keeps a raw pointer, so sdlInput has to live for as long as the window can
    // deliver events.
    _platform->window->SetEventListener([sdl](const SDL_Event& e) { sdl->HandleEvent(e); });
    InputManager::Get().Reset();
    InputManager::Get().screenWidth = ro.width;
    InputManager::Get().screenHeight = ro.height;
    _platform->input = std::make_unique<InputSystem>();
    // The engine gets a plain pointer here; ownership stays with _platform.
    _engine->AddSystem(_platform->input.get());

    // Engine modules: their systems and component types.
    ModuleConfig mc;
    mc.window = _platform->window.get();
    // Copied only now, when the width and height in ro are final.
    mc.renderOptions = ro;
    mc.noAudio = _options.noAudio || headless;
    mc.navCache = !_options.memoryPrefs && !headless;  // real play sessions only; tests leave the home folder alone
    InstallModules(*_engine, mc, _platform->modules);

    // The build list, then the game's own set-up.
    if (auto text = Resources::ReadFile("build.json")) {
        try {
            auto j = Json::parse(*text);
            // Names are collected first and handed over in one go, so a malformed entry part-way
            // through leaves no partial build list behind.
            std::vector<std::string> names;
            for (auto& n : j.at("scenes")) names.push_back(n.get<std::string>());
            SceneManager::SetBuildList(std::move(names));
        } catch (const std::exception& e) {
            Debug::LogError("build.json: {0}", e.what());
        }
    } else {
        Debug::LogWarning("content/build.json is missing: no scene is in the build");
    }
    // Runs once the engine and modules exist, so the game may call AddSystem, and before the first
    // scene loads, so what it sets up is in place by then.
    if (_gameSetup) _gameSetup(*this);

    if (!_options.scenario.empty()) {
        _scenario = std::make_unique<Scenario>();
        if (!_scenario->Load(_options.scenario)) {
            Debug::LogError("{0}", _scenario->parseError());
            _failed = true;
            return false;
        }
    }

    if (!SceneManager::LoadScene(_options.scene)) {
        Debug::LogError("The first scene '{0}' could not be loaded", _options.scene);
        return false;
    }
    Debug::Log("Brasswick started ({0}, scene {1})", headless ? "headless" : "windowed", _options.scene);
    return true;
}

// False covers both a missing runner and a command the runner rejects; each case logs its own
// error.
bool Application::RunCommand(const std::string& path) {
    if (!_commandRunner) {
        Debug::LogError("No debug command runner: '{0}' cannot run", path);
        return false;
    }
    bool ok = _commandRunner(path);
    if (!ok) Debug::LogError("Unknown debug command '{0}'", path);
    return ok;
}

// Needs the engine that Init creates. The engine keeps a raw pointer while _systems holds
// ownership.
void Application::AddSystem(std::unique_ptr<EngineSystem> system) {
    _engine->AddSystem(system.get());
    _systems.push_back(std::move(system));
}

void Application::Fail(const std::string& why) {
    _failed = true;
    Debug::LogError("{0}", why);
}

// Once Shutdown has released the engine only _failed is left to consult, so the quit status no
// longer counts here.
bool Application::failed() const { return _failed || (_engine && _engine->quitStatus() != 0); }

// Tries each waiting command once. One that doesn't run stays queued until the deadline or the
// last chance, when it is dropped and the run marked as failed.
void Application::RunPendingCommands(bool lastChance) {
    // The index advances only when a command is kept: erasing entry 0 of two moves the second into
    // slot 0, and incrementing as well would skip it.
    for (size_t i = 0; i < _pendingCommands.size();) {
        bool last = lastChance || Time::unscaledTime() >= _commandDeadline;
        bool exists = !_commandProbe || _commandProbe(_pendingCommands[i]);
        // The probe keeps a command that isn't there yet from reaching RunCommand, which would log
        // an error every frame. On the last try it is run regardless, so its absence is reported.
        bool ran = (exists || last) && RunCommand(_pendingCommands[i]);
        if (ran) {
            Debug::Log("Ran debug command '{0}'", _pendingCommands[i]);
            _pendingCommands.erase(_pendingCommands.begin() + long(i));
        } else if (last) {
            _failed = true;
            _pendingCommands.erase(_pendingCommands.begin() + long(i));
        } else {
            ++i;
        }
    }
}

// The order matters: window events and scenario steps must arrive before Step so that this frame's
// input snapshot contains them. Commands follow the step, when scenes may have added new ones.
void Application::Frame() {
    // OS events and scripted steps feed the raw input; the input system turns it into this frame's snapshot.
    if (_platform->window) {
        _platform->window->PumpEvents();
        // A new size has to reach the renderer, the SDL input and InputManager together, or
        // pointer positions and the picture would disagree.
        if (_platform->window->resized()) {
            int w = _platform->window->width(), h = _platform->window->height();
            if (RenderSystem* rs = RenderSystem::Instance()) rs->Resize(w, h);
            _platform->sdlInput->SetWindowHeight(h);
            InputManager::Get().screenWidth = w;
            InputManager::Get().screenHeight = h;
        }
    }
    if (_scenario) _scenario->Tick(*this);
    _engine->Step();
    ++_frame;
    // Commands come from scenes that load after start-up (the player's, say): each --cmd is retried once a
    // frame until it runs, for up to ten seconds of game time.
    if (_frame == 1) {
        // Copied after the first step, so the deadline counts from that frame's time: at 1/60 s a
        // frame, the wait lasts about 600 frames. The flag tells Run that the copy was made.
        _pendingCommands = _options.commands;
        _commandsQueued = true;
        _commandDeadline = Time::unscaledTime() + 10.0;
    }
    RunPendingCommands(false);
    if (_platform->window) {
        _platform->window->EndFrame();
        // Only records the request; Run sees it at its next loop test, after this frame has
        // finished.
        if (_platform->window->quitRequested()) _engine->RequestQuit();
        if (_platform->window->focusChanged()) _engine->SetPaused(!_platform->window->focused());
    }
}

// Requires a successful Init. A nonzero quit status is returned as it is, any other failure gives
// 1, and a clean run gives 0.
int Application::Run() {
    if (_options.headless && _options.frames < 0 && !_scenario) {
        // Nothing would end a headless run: play a minute of game time, then quit in order.
        _options.frames = 3600;
        Debug::Log("Headless run without --frames or --scenario: stopping after {0} frames", _options.frames);
    }
    while (!_engine->quitRequested()) {
        // Tested before the frame runs, so --frames 0 runs none and --frames 3 exactly three. A
        // negative count means no limit.
        if (_options.frames >= 0 && _frame >= _options.frames) break;
        Frame();
        if (_scenario && _scenario->finished()) {
            if (_scenario->failed()) _failed = true;
            break;
        }
    }
    // Reached when the frame limit or a quit request ended the loop first; an unfinished scenario
    // counts as a failure even if no expectation has failed.
    if (_scenario && !_scenario->finished()) {
        _failed = true;
        Debug::LogError("Scenario did not finish within {0} frames", _frame);
    }
    // A run that ends before a --cmd's wait is over still owes it: the command runs now or the run fails.
    if (!_commandsQueued) _pendingCommands = _options.commands;
    _commandsQueued = true;
    RunPendingCommands(true);
    if (_engine->quitStatus() != 0) Debug::LogError("The run quit with status {0}", _engine->quitStatus());
    if (_scenario && _scenario->failed()) Debug::LogError("SCENARIO FAILED: {0}", _scenario->failure());
    Debug::Log("Ran {0} frames", _frame);
    // Status and failure are both taken before Shutdown, which destroys the engine they are read
    // from.
    int status = _engine->quitStatus();
    bool failedRun = failed();
    Shutdown();
    if (status != 0) return status;
    return failedRun ? 1 : 0;
}

// Runs its body once at most, so both Run and the destructor may call it, and it does nothing if
// Init never got as far as creating the engine.
void Application::Shutdown() {
    if (_shutDown || !_engine) return;
    _shutDown = true;
    _engine->Quit();  // quit hooks, then the teardown destroys
    // The window is still open here, so its state can be read. Headless runs and runs without GL
    // leave the remembered size alone.
    if (_platform->window && _platform->window->hasGL() && !_platform->window->isHeadless()) {
        PlayerPrefs::SetInt("WindowWidth", _platform->window->windowedWidth());
        PlayerPrefs::SetInt("WindowHeight", _platform->window->windowedHeight());
        PlayerPrefs::SetInt("Fullscreen", _platform->window->fullscreen() ? 1 : 0);
    }
    // Saved after Quit and the window values, so preferences changed by quit hooks are written
    // too.
    PlayerPrefs::Save();
    // Modules are uninstalled while the engine still exists, then the engine goes, and the window
    // closes last.
    UninstallModules(*_engine, _platform->modules);
    _engine.reset();
    if (_platform->window) _platform->window->Close();
}

}  // namespace bw
