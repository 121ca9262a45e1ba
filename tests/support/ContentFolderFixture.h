// A fresh engine on a virtual clock over a content folder of the test's own, empty until the test writes the
// few files its case needs (removed again after): for tests that build or check small hand-made scene sets.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/Core.h"
#include "engine/platform/Modules.h"

namespace bw::test {

class ContentFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per process and test, so parallel test runs never share files.
        root = std::filesystem::temp_directory_path() /
               ("bw_content_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        Resources::SetContentRoot(root);
        EngineConfig cfg;
        cfg.virtualClock = true;
        engine = std::make_unique<Engine>(cfg);
        RegisterEngineComponents();
    }
    void TearDown() override {
        engine.reset();
        std::filesystem::remove_all(root);
    }
    // Writes `text` as `rel` under the folder, making the folders on the way.
    void Write(const std::string& rel, const std::string& text) {
        auto p = root / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << text;
    }

    std::filesystem::path root;
    std::unique_ptr<Engine> engine;
};

}  // namespace bw::test
