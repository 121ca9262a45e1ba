// The game's executable: parses the command line and runs the application with the game registered.
#include "engine/platform/Application.h"
#include "game/Register.h"

int main(int argc, char** argv) {
    bw::AppOptions options;
    int exitCode = 0;
    if (!bw::Application::ParseCommandLine(argc, argv, options, exitCode)) return exitCode;
    bw::Application app(options);
    app.SetGameSetup([](bw::Application& a) { bw::SetUpGame(a); });
    if (!app.Init()) return 1;
    return app.Run();
}
