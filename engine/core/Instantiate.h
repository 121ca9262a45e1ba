// Deep copies of object subtrees with references inside the copy remapped to the copy.
#pragma once
#include "engine/core/GameObject.h"

namespace bw {

// Copies `original` and its subtree. Component fields are copied through their field tables; references
// to objects or components inside the subtree point at the copies, references outside are kept.
// The copy goes under `parent`, or into the active scene; a copy of an inactive template is inactive.
GameObject* InstantiateObject(const GameObject& original, Transform* parent, const Vector3* position,
                              const Quaternion* rotation);

// The same copy, but into the template space (no hooks run): prefab variants and loaded templates.
GameObject* CloneAsTemplate(const GameObject& original);

}  // namespace bw

namespace bw::detail {
// The copy itself, without any hook: under `parent`, or as a root of `sceneHandle` (0: template space).
GameObject* CloneSubtree(const GameObject& original, Transform* parent, int sceneHandle);
// Puts a parentless, hook-less object into a scene as a root (used while building scenes).
void AdoptAsRoot(GameObject* go, int sceneHandle);
}  // namespace bw::detail
