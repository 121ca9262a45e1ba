// The scene bookkeeping the object model needs; not for game code.
#pragma once
#include <string>
#include <vector>

namespace bw {
class GameObject;
namespace detail {

// Objects of a live scene run their hooks; objects of a scene still being built (or of no scene) do not.
bool SceneIsLive(int handle);
// A streamed scene whose objects are being woken over several frames: their Start waits until every
// object of the scene has had Awake and OnEnable.
bool SceneIsWaking(int handle);
void SceneAddRoot(int handle, GameObject* go);
void SceneRemoveRoot(int handle, GameObject* go);
int SceneRootIndex(int handle, const GameObject* go);
void SceneSetRootIndex(int handle, GameObject* go, int index);
// The active scene, created empty ("Untitled") when none exists.
int ActiveSceneHandle();

}  // namespace detail
}  // namespace bw
