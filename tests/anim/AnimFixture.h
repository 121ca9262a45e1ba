// Test helpers: controllers and clips built from inline JSON, and a small three-bone rig.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/AnimatorInstance.h"

namespace bw::test {

struct ClipSet {
    std::map<std::string, std::shared_ptr<AnimationClip>> clips;
    std::vector<std::string> errors;

    void Add(const std::string& name, const std::string& json) {
        auto c = AnimationClip::FromJson(json, name, &errors);
        ASSERT_TRUE(c) << name;
        clips[name] = c;
    }
    std::shared_ptr<AnimatorController> Controller(const std::string& json, const std::string& name = "test") {
        return AnimatorController::FromJson(
            json, name,
            [this](std::string_view n) -> std::shared_ptr<AnimationClip> {
                auto it = clips.find(std::string(n));
                return it == clips.end() ? nullptr : it->second;
            },
            &errors);
    }
};

// A rig of Root, Root/Arm, Root/Arm/Hand, all at rest at the origin.
inline void BindRig(AnimatorInstance& a) {
    a.Bind({"Root", "Root/Arm", "Root/Arm/Hand"}, std::vector<BonePose>(3));
}

// A clamped clip whose Arm x position runs linearly from `from` to `to` over `length` seconds.
inline std::string SlideClip(float from, float to, float length, const std::string& extra = "") {
    return "{\"length\": " + std::to_string(length) + ", " + extra +
           "\"tracks\": [{\"path\": \"Root/Arm\", \"position\": [[0, " + std::to_string(from) + ", 0, 0], [" +
           std::to_string(length) + ", " + std::to_string(to) + ", 0, 0]]}]}";
}

inline int H(const char* n) { return AnimatorHash(n); }

}  // namespace bw::test
