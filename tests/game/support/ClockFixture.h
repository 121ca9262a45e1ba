// A fresh engine on a virtual clock with an empty scene, and a TimeManager on it, for the game's clock-driven tests.
#pragma once
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Core.h"
#include "game/core/TimeManager.h"

namespace bw::test {

class ClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineConfig cfg;
        cfg.virtualClock = true;
        cfg.fixedFrameTime = 1.0 / 60.0;
        engine = std::make_unique<Engine>(cfg);
        SceneManager::SetBuildList({"Main"});
        SceneManager::CreateScene("Main");
        Time::SetTimeScale(1.0f);
        TimeManager::targetDeltaTime = 1.0f / 60.0f;
        if (WithTimeManager()) {
            timeObject = GameObject::Create("Time");
            timeObject->AddComponent<TimeManager>();
        }
    }
    void TearDown() override {
        engine.reset();
        Time::SetTimeScale(1.0f);
    }
    virtual bool WithTimeManager() const { return true; }
    // Frames of `dt` seconds of real time each.
    void Frames(int n, double dt = 1.0 / 60.0) {
        for (int i = 0; i < n; ++i) engine->StepWith(dt);
    }

    std::unique_ptr<Engine> engine;
    GameObject* timeObject = nullptr;
};

}  // namespace bw::test
