// A fresh engine with a virtual clock and a temporary content folder for each test.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/core/Core.h"

namespace bw::test {

// Records hook calls as "Name:Hook" strings in one shared journal.
inline std::vector<std::string>& Journal() {
    // A static inside an inline function is one object for the whole program, so every test file
    // shares this list and SetUp has to clear it.
    static std::vector<std::string> j;
    return j;
}

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        Journal().clear();
        // The process id and test name keep tests running in parallel out of each other's folders;
        // whatever an earlier run left there is removed first.
        root = std::filesystem::temp_directory_path() /
               ("bw_core_" + std::to_string(::getpid()) + "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root / "scenes");
        std::filesystem::create_directories(root / "prefabs");
        Resources::SetContentRoot(root);
        EngineConfig cfg;
        cfg.virtualClock = true;
        cfg.fixedFrameTime = 1.0 / 60.0;
        engine = std::make_unique<Engine>(cfg);
        SceneManager::SetBuildList({"Main", "A", "B", "Big", "Broken", "Bad"});
        SceneManager::CreateScene("Main");
    }
    void TearDown() override {
        // The engine goes first, so it is never alive without its content folder.
        engine.reset();
        std::filesystem::remove_all(root);
    }
    void Write(const std::string& rel, const std::string& text) {
        auto p = root / rel;
        std::filesystem::create_directories(p.parent_path());
        // The temporary stream replaces any old content and closes at the end of the statement, so
        // a load on the next line sees the full text.
        std::ofstream(p) << text;
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) engine->Step();
    }
    std::filesystem::path root;
    std::unique_ptr<Engine> engine;
};

}  // namespace bw::test
