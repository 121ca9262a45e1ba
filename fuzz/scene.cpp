// Scene and template files, built into the headless game and run a few frames, then unloaded.
// (Templates are fuzzed through the same path: an object of a scene file is exactly a template's content.)
#include "FuzzCommon.h"
#include "GameWorld.h"
#include "engine/core/SceneManager.h"

// The world is made before the first input, so its start-up is not counted in that input's time limit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    bw::fuzz::GameWorld::Get();
    return 0;
}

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
