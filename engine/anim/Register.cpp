// Registration of the animation module with the engine: component types and asset loaders.
#include "engine/anim/Register.h"

#include "engine/anim/Animation.h"
#include "engine/anim/Animator.h"
#include "engine/anim/AnimatorTimeline.h"
#include "engine/base/Log.h"
#include "engine/core/Reflection.h"
#include "engine/core/Resources.h"

namespace bw {

namespace {
// "clips/zombie/Walk", "zombie/Walk" and "zombie/Walk.json" all name content/clips/zombie/Walk.json.
std::string Canonical(std::string path, const std::string& folder) {
    // The suffix goes first because callers append ".json" themselves; "zombie/Walk.json" becomes
    // "zombie/Walk", then "clips/zombie/Walk".
    if (path.size() > 5 && path.compare(path.size() - 5, 5, ".json") == 0) path.resize(path.size() - 5);
    // Searching with rfind from position 0 matches only a leading folder, so a path already in
    // full form isn't prefixed twice.
    if (path.rfind(folder + "/", 0) != 0) path = folder + "/" + path;
    return path;
}

void LogAll(const std::vector<std::string>& errors) {
    // The message is passed as an argument, not as the format string, because it can contain text
    // taken from an asset.
    for (const std::string& e : errors) Debug::LogError("{0}", e);
}
}  // namespace

std::shared_ptr<AnimationClip> LoadAnimationClipAsset(const std::string& path) {
    std::string asset = Canonical(path, "clips");
    std::optional<std::string> text = Resources::ReadFile(asset + ".json");
    if (!text) {
        Debug::LogError("{0}: clip file not found", asset);
        return nullptr;
    }
    std::vector<std::string> errors;
    auto clip = AnimationClip::FromJson(*text, asset, &errors);
    // Logged before the null check so that a file yielding no clip still reports why.
    LogAll(errors);
    // Canonical guarantees the "clips/" prefix, whose six characters are cut here.
    if (clip) clip->name = asset.substr(6);  // "zombie/Walk": what Animation.Play and messages use
    return clip;
}

std::shared_ptr<AnimatorController> LoadAnimatorControllerAsset(const std::string& path) {
    std::string asset = Canonical(path, "animators");
    std::optional<std::string> text = Resources::ReadFile(asset + ".json");
    if (!text) {
        Debug::LogError("{0}: animator controller file not found", asset);
        return nullptr;
    }
    std::vector<std::string> errors;
    auto ctl = AnimatorController::FromJson(
        *text, asset,
        [](std::string_view clip) { return Resources::Load<AnimationClip>(Canonical(std::string(clip), "clips")); },
        &errors);
    LogAll(errors);
    // Unlike a clip, a controller keeps its folder in the name, as in "animators/Zombie".
    if (ctl) ctl->name = asset;
    return ctl;
}

void RegisterAnimComponents() {
    ComponentRegistry::Register<Animator>();
    ComponentRegistry::Register<Animation>();
    ComponentRegistry::Register<AnimatorTimeline>();
    // Resources calls these loaders by asset type; each returns null when its file can't be read.
    Resources::RegisterLoader<AnimationClip>(&LoadAnimationClipAsset);
    Resources::RegisterLoader<AnimatorController>(&LoadAnimatorControllerAsset);
}

}  // namespace bw
