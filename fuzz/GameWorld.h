// A headless game, started once per fuzzing process the way the shipped binary starts (no window, no GL, no
// sound, an in-memory store), over a content folder that mirrors the checkout's and has room for one more
// scene file: the input under test.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "engine/platform/Application.h"

namespace bw::fuzz {

class GameWorld {
public:
    static GameWorld& Get();
    // Ends the world made by Get() (the replay driver calls it once every input has run).
    static void Shutdown();
    Application& app() { return *_app; }
    // Writes `text` as scenes/Fuzz.scene.json (in the build list), for SceneManager to load by name.
    void WriteScene(const std::string& text);
    void Frames(int n);

private:
    GameWorld();
    void PinContentAssets();
    std::string _root;
    std::vector<std::shared_ptr<void>> _pinned;
    std::unique_ptr<Application> _app;
};

}  // namespace bw::fuzz
