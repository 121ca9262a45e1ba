// Scene and prefab files: parsing (any thread) and building objects from them (main thread, in slices).
#pragma once
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Reflection.h"

namespace bw {

// One fault of a scene or template file, as the builder found it.
struct ContentError {
    std::string file;        // relative to the content root
    std::string objectPath;  // "Room/Lamp"; empty for the file itself
    std::string field;       // "MeshRenderer.material"; empty for the object itself
    std::string message;
    // "file: object path: field: message", the parts that are empty left out.
    std::string ToString() const;
};

// The result of reading a scene file and every template it names; made off the main thread.
struct ParsedScene {
    std::string name;
    std::string file;  // for error messages, relative to the content root
    Json root;
    std::map<std::string, Json> prefabs;  // template path -> parsed file
    std::string error;                    // set when the file is missing or malformed
    std::vector<ContentError> expandErrors;  // faults of expanded members (room descriptions)
    // What expansion made that the objects' fields name (built meshes, say), held until the scene is built.
    std::vector<std::shared_ptr<void>> generated;
};

// Expands a member of a scene file's root (a compact room description, say) into ordinary objects appended
// to root["objects"]. Runs where the file is parsed, off the main thread; faults go to scene.expandErrors.
using SceneExpander = std::function<void(const Json& member, ParsedScene& scene)>;
// One expander per root member name; the member is expanded before the templates are collected.
void RegisterSceneExpander(const std::string& member, SceneExpander expander);
bool HasSceneExpander(const std::string& member);

std::shared_ptr<ParsedScene> ParseSceneFile(const std::string& sceneName);
// The same from text already read (tools and tests); `file` names it in errors.
std::shared_ptr<ParsedScene> ParseSceneText(const std::string& sceneName, const std::string& file,
                                            const std::string& text);

// Builds a parsed scene into `sceneHandle` step by step: objects first, then fields. No hooks run.
class SceneBuilder {
public:
    SceneBuilder(std::shared_ptr<ParsedScene> parsed, int sceneHandle);
    ~SceneBuilder();
    // Does work until `budgetMs` has passed; returns true when everything is built.
    bool Build(double budgetMs);
    size_t objectCount() const;
    const std::vector<GameObject*>& roots() const;
    // Every fault found, in file order (they are logged as well). Complete once Build returned true.
    const std::vector<ContentError>& errors() const;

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
// `parent` (or as roots of `sceneHandle`), then their fields. Errors go to the log, naming `file`, and
// into `errors` when given.
std::vector<GameObject*> BuildObjectsNow(const Json& objects, const std::string& file, int sceneHandle,
                                         const std::map<std::string, Json>* prefabs = nullptr,
                                         std::vector<ContentError>* errors = nullptr);

}  // namespace bw
