// The content checker: builds every scene of content/build.json and every template without running a
// hook, and reports each fault with its file, object path, field and message.
#pragma once
#include <string>
#include <vector>

#include "engine/core/SceneLoader.h"

namespace bw {

struct ContentCheckOptions {
    std::vector<std::string> scenes;  // empty: the build list of content/build.json
    bool prefabs = true;              // every content/prefabs/**/*.prefab.json as well
    std::vector<ContentError>* warnings = nullptr;  // receives what components' checks warn about
};

// Components must be registered before the run (the engine's and the game's). The content root is
// Resources::contentRoot(). Beyond the builder's own errors (unknown types, fields and members, references
// that do not resolve, missing assets, values outside their documented range) it fails on: errors logged
// while building (a material's texture, a malformed mesh), save ids given twice across all scenes or holding
// "%%%", horizontal render faces of the same height and facing that overlap (they flicker), and every
// component's own CheckContent.
std::vector<ContentError> CheckContent(const ContentCheckOptions& options = {});

// Runs the check and logs every fault; the process exit status (0 when clean).
int RunContentCheck(const ContentCheckOptions& options = {});

}  // namespace bw
