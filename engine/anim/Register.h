// Registration of the animation module: component types and the clip and controller loaders.
#pragma once

#include <memory>
#include <string>

#include "engine/anim/AnimatorController.h"

namespace bw {

// Registers Animator, Animation and AnimatorTimeline for scene files, and the asset loaders:
// "animators/Zombie" is content/animators/Zombie.json, "clips/zombie/Walk" (or "zombie/Walk" where a
// clip is expected) is content/clips/zombie/Walk.json. The AnimationSystem attaches itself to the
// running engine when the first animator is enabled; AnimationSystem::Get() does it up front.
void RegisterAnimComponents();

// The loaders Resources uses. Problems are logged naming the file; a missing or unreadable file gives
// null, a file with bad entries loads without them.
std::shared_ptr<AnimationClip> LoadAnimationClipAsset(const std::string& path);
std::shared_ptr<AnimatorController> LoadAnimatorControllerAsset(const std::string& path);

}  // namespace bw
