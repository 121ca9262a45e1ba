// Scene and prefab files: parsing (any thread) and building objects from them (main thread, in slices).
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"

namespace bw {

// The result of reading a scene file and every template it names; made off the main thread.
struct ParsedScene {
    std::string name;
    std::string file;  // for error messages, relative to the content root
    Json root;
    std::map<std::string, Json> prefabs;  // template path -> parsed file
    std::string error;                    // set when the file is missing or malformed
};

std::shared_ptr<ParsedScene> ParseSceneFile(const std::string& sceneName);

// Builds a parsed scene into `sceneHandle` step by step: objects first, then fields. No hooks run.
class SceneBuilder {
public:
    SceneBuilder(std::shared_ptr<ParsedScene> parsed, int sceneHandle);
    ~SceneBuilder();
    // Does work until `budgetMs` has passed; returns true when everything is built.
    bool Build(double budgetMs);
    size_t objectCount() const;
    const std::vector<GameObject*>& roots() const;

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
};

// Templates from content/prefabs/<path>.prefab.json, built once and kept in the template space.
class PrefabCache {
public:
    // Null (with an error logged) when missing or malformed.
    static GameObject* Get(const std::string& path, const Json* preParsed = nullptr);
    static void Clear();
};

// Reads an object list (the "objects" array of a scene, or a prefab's root) into new objects under
// `parent` (or as roots of `sceneHandle`), then their fields. Errors go to the log, naming `file`.
std::vector<GameObject*> BuildObjectsNow(const Json& objects, const std::string& file, int sceneHandle,
                                         const std::map<std::string, Json>* prefabs = nullptr);

}  // namespace bw
