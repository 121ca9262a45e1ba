// Writes JSON files in the content's one layout, or (--check) lists those that are not in it.
//   jsonformat [--check] PATH...    (a folder means every *.json below it)
#include <CLI/CLI.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/base/Log.h"
#include "engine/content/JsonFormat.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    CLI::App cli{"Formats Brasswick's JSON content files"};
    bool check = false;
    std::vector<std::string> paths;
    cli.add_flag("--check", check, "Change nothing; fail when a file is not in the layout");
    cli.add_option("paths", paths, "Files or folders")->required();
    CLI11_PARSE(cli, argc, argv);

    std::vector<fs::path> files;
    for (const auto& p : paths) {
        if (fs::is_directory(p)) {
            for (const auto& e : fs::recursive_directory_iterator(p))
                if (e.is_regular_file() && e.path().extension() == ".json") files.push_back(e.path());
        } else {
            // A path named outright is taken whatever its extension; the .json filter applies to
            // the folder walk alone. A path that does not exist also lands here and is reported
            // when it fails to open.
            files.emplace_back(p);
        }
    }
    // Directory iteration order is unspecified, so sorting gives the messages a stable order
    // between runs.
    std::sort(files.begin(), files.end());
    int bad = 0, changed = 0;
    for (const auto& f : files) {
        // Binary mode keeps line endings as stored, so the comparison with the formatted text is
        // byte for byte.
        std::ifstream in(f, std::ios::binary);
        if (!in) {
            bw::Debug::LogError("{0}: cannot be read", f.string());
            ++bad;
            continue;
        }
        std::stringstream ss;
        ss << in.rdbuf();
        std::string text = ss.str();
        std::string formatted;
        try {
            formatted = bw::FormatJson(bw::Json::parse(text));
        } catch (const std::exception& e) {
            bw::Debug::LogError("{0}: malformed JSON: {1}", f.string(), e.what());
            ++bad;
            continue;
        }
        // A file already in the layout is left untouched, so its modification time does not move.
        if (formatted == text) continue;
        if (check) {
            bw::Debug::LogError("{0}: not in the content layout (run build/release/bin/jsonformat on it)", f.string());
            ++bad;
        } else {
            std::ofstream(f, std::ios::binary | std::ios::trunc) << formatted;
            ++changed;
        }
    }
    if (!check && changed) bw::Debug::Log("Formatted {0} of {1} files", changed, files.size());
    // Rewriting is not a failure. With three files, one malformed and two reformatted, the log
    // says 2 of 3 and the exit code is 1; without the malformed one it is 0.
    return bad ? 1 : 0;
}
