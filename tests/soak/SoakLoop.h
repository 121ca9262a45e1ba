// One soak loop of the headless game, driven the way a player would move through it (the player is placed
// rather than walked, so a loop is a few hundred frames): a new game, the first checkpoint, the corridor and
// its checkpoint, the corridor unloaded and loaded again, a death and the respawn, back to the menu.
// Shared by the soak benchmark (RSS over 1,000 loops) and the soak test (a few loops; 60 under the sanitizers).
#pragma once
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include "engine/core/Core.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/platform/Application.h"
#include "game/Register.h"
#include "game/flow/GameController.h"
#include "game/player/Player.h"

namespace bw::soak {

// Resident memory of this process, in bytes.
inline double ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return double(resident) * double(::sysconf(_SC_PAGESIZE));
}

// Resident anonymous memory (the heap, stacks, mappings of our own), in bytes: what a leak or a retaining allocator
// grows. The whole resident size also counts pages of the program and its libraries, which the kernel drops and
// reads back as the machine needs memory, so it swings by megabytes on a busy machine with nothing changed.
inline double AnonResidentBytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("RssAnon:", 0) == 0) return std::stod(line.substr(8)) * 1024.0;  // "RssAnon:   1234 kB"
    return 0;
}

class SoakGame {
public:
    // Starts the game to its menu; `error` says what did not happen.
    bool Start(std::string& error) {
        AppOptions o;
        o.headless = true;
        o.noRender = true;
        o.noAudio = true;
        o.memoryPrefs = true;
        o.fixedDt = 1.0 / 60.0;
        o.content = (std::filesystem::path(BW_SOURCE_DIR) / "content").string();
        _app = std::make_unique<Application>(o);
        _app->SetGameSetup([](Application& a) { SetUpGame(a); });
        if (!_app->Init()) return error = "the application did not start", false;
        if (!Until([] { return SceneManager::IsSceneLoaded("NewMenu"); }, 6000)) return error = "no menu", false;
        Frames(60);
        return true;
    }

    // One loop; false with `error` naming the step that did not happen.
    bool Loop(std::string& error) {
        GameController* gc = GameController::Instance();
        if (!gc) return error = "no game controller", false;
        gc->StartNewGame();
        if (!Until([] { return SceneManager::IsSceneLoaded("TheBeginning") && Player::Instance(); }, 3000))
            return error = "new game: TheBeginning did not load", false;
        Frames(90);
        if (!PlaceAt("CP_Start") || !Until([] { return PlayerPrefs::GetInt("SAVE", 0) == 1; }, 600))
            return error = "the first checkpoint did not save", false;
        Place({39, 0.9f, 3});
        if (!Until([] { return SceneManager::IsSceneLoaded("FirstPart_Corridor"); }, 3000))
            return error = "the corridor did not load", false;
        Frames(30);
        if (!PlaceAt("CP_Corridor") ||
            !Until([] { return PlayerPrefs::GetString("LoadedSceneNames").find("FirstPart_Corridor") != std::string::npos; }, 600))
            return error = "the corridor checkpoint did not save", false;
        Place({25, 0.9f, 0});
        if (!Until([] { return !SceneManager::IsSceneLoaded("FirstPart_Corridor"); }, 3000))
            return error = "the corridor did not unload", false;
        Place({39, 0.9f, 3});
        if (!Until([] { return SceneManager::IsSceneLoaded("FirstPart_Corridor"); }, 3000))
            return error = "the corridor did not load again", false;
        Frames(30);
        if (!_app->RunCommand("Commands/Die (simple)")) return error = "no death command", false;
        if (!Until([] { return Player::Instance() && Player::Instance()->IsDead(); }, 600))
            return error = "the player did not die", false;
        if (!Until([] { return Player::Instance() && !Player::Instance()->IsDead(); }, 3000))
            return error = "the player did not respawn", false;
        Frames(60);
        GameController::Instance()->BackToMenu();
        if (!Until([] { return SceneManager::IsSceneLoaded("NewMenu") && !SceneManager::IsSceneLoaded("TheBeginning"); }, 3000))
            return error = "the menu did not come back", false;
        Frames(30);
        return true;
    }

    void Stop() {
        if (_app) _app->Shutdown();
        _app.reset();
    }
    ~SoakGame() { Stop(); }
    long frames() const { return _frames; }

private:
    void Frames(int n) {
        for (int i = 0; i < n; ++i) Frame();
    }
    void Frame() {
        SceneManager::FinishPendingLoads();
        _app->Frame();
        ++_frames;
    }
    bool Until(const std::function<bool()>& done, int maxFrames) {
        for (int i = 0; i < maxFrames && !done(); ++i) Frame();
        return done();
    }
    void Place(Vector3 p) {
        if (Player* pl = Player::Instance()) pl->transform().SetPosition(p);
    }
    bool PlaceAt(const char* name) {
        GameObject* go = GameObject::Find(name);
        if (!go) return false;
        Place(go->transform().position());
        return true;
    }
    std::unique_ptr<Application> _app;
    long _frames = 0;
};

}  // namespace bw::soak
