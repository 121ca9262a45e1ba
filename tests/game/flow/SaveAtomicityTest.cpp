// A checkpoint killed half-way through its write leaves the store with the old save or the new one, never a mix.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "game/support/SpineFixture.h"
#include "engine/core/JsonUtility.h"
#include "game/flow/CheckpointTrigger.h"

namespace bw {
namespace {

namespace fs = std::filesystem;

// The child: checkpoint after checkpoint, each one naming its number in the zone list and in the position of
// forty objects, until it is killed.
[[noreturn]] void WriteCheckpointsForever(const std::string& path, int readyFd) {
    PlayerPrefs::Open(path);
    EngineConfig cfg;
    cfg.virtualClock = true;
    Engine engine(cfg);
    SceneManager::SetBuildList({"Main", "Player"});
    SceneManager::CreateScene("Main");
    SceneManager::CreateScene("Player");
    auto* gc = GameObject::Create("GC")->AddComponent<GameController>();
    std::vector<SaveItem*> items;
    for (int i = 0; i < 40; ++i) {
        auto* s = GameObject::Create("Item")->AddComponent<SaveItem>();
        s->UniqueID = "Z/Item" + std::to_string(i);
        items.push_back(s);
    }
    for (int n = 1;; ++n) {
        for (auto* s : items) {
            s->transform().SetPosition({float(n), 0, 0});
            s->SaveState();
        }
        gc->SaveGameState({"Z" + std::to_string(n)});
        if (n == 1) {
            // The first whole save is down: from here on the kill may land anywhere in a write.
            const char one = 1;
            (void)!::write(readyFd, &one, 1);
            ::close(readyFd);
        }
    }
}

TEST(SaveAtomicity, AKilledCheckpointLeavesOneWholeSave) {
    const fs::path path = fs::temp_directory_path() / ("bw_atomic_" + std::to_string(::getpid()) + ".sqlite");
    std::mt19937 rng(7);
    int sawSaves = 0;
    for (int round = 0; round < 12; ++round) {
        fs::remove(path);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            WriteCheckpointsForever(path.string(), ready[1]);
        }
        ::close(ready[1]);
        // However slow the machine, the child has saved once before the kill comes at a random moment.
        char byte = 0;
        const bool started = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 60));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(started) << "the writer died before its first save";

        ASSERT_TRUE(PlayerPrefs::Open(path.string()));
        if (PlayerPrefs::GetInt("SAVE", 0) == 1) {
            ++sawSaves;
            auto zones = GameController::SplitList(PlayerPrefs::GetString("LoadedSceneNames"));
            ASSERT_EQ(zones.size(), 1u);
            const std::string n = zones[0].substr(1);
            for (int i = 0; i < 40; ++i) {
                auto j = Json::parse(PlayerPrefs::GetString("Z/Item" + std::to_string(i) + "_save"));
                EXPECT_EQ(std::to_string(int(j["_position"]["x"].get<float>())), n) << "item " << i;
            }
        }
        PlayerPrefs::Close();
    }
    fs::remove(path);
    fs::remove(path.string() + "-journal");
    fs::remove(path.string() + "-wal");
    EXPECT_GT(sawSaves, 0);
}

}  // namespace
}  // namespace bw
