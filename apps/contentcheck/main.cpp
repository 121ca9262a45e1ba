// The content checker as a program: every scene of the build and every template, built without hooks.
//   contentcheck [--content DIR] [--scene NAME ...] [--no-prefabs]
// Exits 1 when any fault is found; each is logged as "file: object path: field: message".
#include <CLI/CLI.hpp>

#include "engine/content/ContentChecker.h"
#include "engine/core/Engine.h"
#include "engine/core/Resources.h"
#include "engine/platform/Modules.h"
#include "game/Register.h"

int main(int argc, char** argv) {
    CLI::App cli{"Checks Brasswick's content: scenes, templates, references, assets, save ids"};
    std::string content;
    bw::ContentCheckOptions options;
    bool noPrefabs = false;
    cli.add_option("--content", content, "The content folder");
    cli.add_option("--scene", options.scenes, "Check only these scenes (repeatable)");
    cli.add_flag("--no-prefabs", noPrefabs, "Leave the templates out");
    CLI11_PARSE(cli, argc, argv);
    options.prefabs = !noPrefabs;
    if (!content.empty()) bw::Resources::SetContentRoot(content);
    bw::EngineConfig cfg;
    cfg.virtualClock = true;
    bw::Engine engine(cfg);
    bw::RegisterEngineComponents();
    bw::RegisterGameComponents();
    return bw::RunContentCheck(options);
}
