// The game's sound content: every recipe builds, every named effect exists with the length the game relies on.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "engine/audio/Synth.h"

namespace bw {
namespace {

const std::filesystem::path kAudio = std::filesystem::path(BW_SOURCE_DIR) / "content" / "audio";

TEST(AudioContent, EveryRecipeBuildsAndIsAudible) {
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(kAudio)) {
        if (e.path().extension() != ".json") continue;
        ++count;
        ClipResult r = LoadClipFile(e.path());
        ASSERT_TRUE(r) << r.error;
        EXPECT_EQ(r.clip->name(), e.path().stem().string());
        EXPECT_GT(r.clip->Peak(), 0.05f) << e.path();
        EXPECT_LE(r.clip->Peak(), 1.0f) << e.path();
        for (float s : r.clip->data()) ASSERT_TRUE(std::isfinite(s)) << e.path();
    }
    EXPECT_GE(count, 47);
}

TEST(AudioContent, TheNamedEffectsHaveTheirLengths) {
    // Index order is the effect table's; Cuckoo, ValveScrewing and ZombieRoar lengths drive game timing.
    struct Fx { const char* name; double length; };
    const Fx table[] = {
        {"Bat", 0.8}, {"BookOpen", 0.6}, {"BrickFloorHit", 0.3}, {"BrickPlayerHit", 0.8},
        {"BulletTimeTransitionIn", 1.0}, {"BulletTimeTransitionOut", 0.7}, {"ButtonPress", 0.25}, {"Cuckoo", 2.5},
        {"DoorsClose", 1.0}, {"DoorsDestroy", 1.2}, {"DoorsOpen", 1.2}, {"DoorsPartHit", 0.15}, {"DoorsUnlock", 0.5},
        {"Explosion", 2.5}, {"EquipmentClose", 0.4}, {"EquipmentItemUseGood", 0.5}, {"EquipmentItemUseWrong", 0.4},
        {"EquipmentOpen", 0.4}, {"FloorCreak", 0.9}, {"GateOpen", 3.0}, {"GateClose", 2.5}, {"GrabItem", 0.3},
        {"Heartbeat", 1.6}, {"ItemRepair", 0.8}, {"LeverMove", 0.6}, {"MysteriousSteps", 2.5}, {"PackHit", 0.3},
        {"RatSqueak", 0.4}, {"SisterGroan", 1.5}, {"SisterMumble", 2.0}, {"SomethingStrangeHappened", 2.5},
        {"SpearFly", 0.5}, {"SpearHit", 0.3}, {"TrapTriggerActivated", 0.3}, {"Thunder", 4.0}, {"ValveScrewing", 1.5},
        {"WaterDrip", 0.2}, {"ZombieStep", 0.2}, {"ZombieRoar", 2.0}, {"ZombieGroan", 1.2}, {"ZombieAttack", 0.5},
        {"ElevatorClose", 1.5}, {"ElevatorOpen", 1.5}, {"WaterSplash", 1.2}, {"DissectionRoomGateOpen", 3.0},
        {"SteamDoorBarOpen", 1.5}, {"MetalHit", 1.0},
    };
    static_assert(std::size(table) == 47);
    for (const Fx& fx : table) {
        ClipResult r = LoadClipFile(kAudio / (std::string(fx.name) + ".json"));
        ASSERT_TRUE(r) << r.error;
        EXPECT_NEAR(r.clip->length(), fx.length, 1.0 / r.clip->frequency()) << fx.name;
        EXPECT_EQ(r.clip->channels(), 1) << fx.name << " is played positionally, so it must be mono";
    }
    // The steam door swings for (clip length - 6 s).
    ClipResult swing = LoadClipFile(kAudio / "SteamDoorSwing.json");
    ASSERT_TRUE(swing) << swing.error;
    EXPECT_GT(swing.clip->length(), 6.0f);
}

TEST(AudioContent, LoopsJoinWithoutAStep) {
    // A loop that jumps between its last and first sample clicks on every repeat.
    for (const char* name : {"FurnaceFire", "ElevatorMotor", "PlatformMove", "EngineChug", "ChainCreak", "AmbientWind",
                             "AmbientRain", "AmbientDrips", "AmbientHum", "GramophoneMusic", "IntroMusic"}) {
        ClipResult r = LoadClipFile(kAudio / (std::string(name) + ".json"));
        ASSERT_TRUE(r) << r.error;
        const auto& d = r.clip->data();
        ASSERT_GT(d.size(), 400u);
        // Compare the seam with the largest sample-to-sample step close to it on either side.
        double local = 0;
        for (size_t i = 1; i < 200; ++i) {
            local = std::max(local, static_cast<double>(std::fabs(d[i] - d[i - 1])));
            local = std::max(local, static_cast<double>(std::fabs(d[d.size() - i] - d[d.size() - i - 1])));
        }
        EXPECT_LE(std::fabs(d.front() - d.back()), 1.5 * local + 1e-4) << name;
    }
}

} // namespace
} // namespace bw
