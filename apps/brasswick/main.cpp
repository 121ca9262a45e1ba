// The game's executable: parses the command line and runs the application with the game registered.
#include "engine/content/ContentChecker.h"
#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/platform/Application.h"
#include "engine/platform/Modules.h"
#include "game/Register.h"

int main(int argc, char** argv) {
    bw::AppOptions options;
    int exitCode = 0;
    // A false return ends the process with whatever exitCode then holds, which is 0 unless the
    // parser changed it.
    if (!bw::Application::ParseCommandLine(argc, argv, options, exitCode)) return exitCode;
    // Check mode returns before any Application exists. It builds just an engine on a virtual
    // clock, registers both sets of component types, and hands the checker's result back as the
    // exit code.
    if (options.check) {
        if (!options.content.empty()) bw::Resources::SetContentRoot(options.content);
        bw::EngineConfig cfg;
        cfg.virtualClock = true;
        bw::Engine engine(cfg);
        bw::RegisterEngineComponents();
        bw::RegisterGameComponents();
        return bw::RunContentCheck();
    }
    bw::Application app(options);
    app.SetGameSetup([](bw::Application& a) { bw::SetUpGame(a); });
    if (!app.Init()) return 1;
    return app.Run();
}
