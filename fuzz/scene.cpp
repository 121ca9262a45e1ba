// Scene and template files, built into the headless game and run a few frames, then unloaded.
// (Templates are fuzzed through the same path: an object of a scene file is exactly a template's content.)
#include "FuzzCommon.h"
#include "GameWorld.h"
#include "engine/core/SceneManager.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    bw::fuzz::GameWorld& w = bw::fuzz::GameWorld::Get();
    w.WriteScene(std::string(bw::fuzz::Text(data, size)));
    if (bw::SceneManager::LoadSceneAdditive("Fuzz")) {
        w.Frames(3);
        bw::SceneManager::UnloadSceneAsync("Fuzz");
    }
    w.Frames(2);
    return 0;
}
