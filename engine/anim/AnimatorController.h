// AnimatorController: the state-machine asset (parameters, layers, states, blend trees, transitions).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/anim/AnimationClip.h"

namespace bw {

// Stable 32-bit hash of a parameter or state name (FNV-1a), the same in every run.
int AnimatorHash(std::string_view name);

enum class AnimatorParameterType : uint8_t { Float, Int, Bool, Trigger };

struct AnimatorParameter {
    std::string name;
    int hash = 0;
    AnimatorParameterType type = AnimatorParameterType::Float;
    float defaultFloat = 0;
    int defaultInt = 0;
    bool defaultBool = false;
};

enum class ConditionMode : uint8_t { If, IfNot, Greater, Less, Equals, NotEqual };

struct AnimatorCondition {
    int parameter = -1;  // index into the controller's parameters
    ConditionMode mode = ConditionMode::If;
    float threshold = 0;
};

struct AnimatorTransition {
    int destination = -1;  // state index in the layer
    std::vector<AnimatorCondition> conditions;
    bool hasExitTime = false;
    float exitTime = 1;   // normalised time of the source state
    float duration = 0;   // cross-fade, seconds
    float offset = 0;     // normalised start time of the destination
    bool canTransitionToSelf = false;  // any-state transitions only
};

enum class BlendTreeType : uint8_t { Simple1D, Freeform2D };

constexpr int kMaxBlendChildren = 16;

struct BlendChild {
    int clip = -1;  // index into the controller's clip table (-1: missing, plays the rest pose)
    float threshold = 0;
    float x = 0, y = 0;
};

struct AnimatorState {
    std::string name;
    int nameHash = 0;
    int fullPathHash = 0;  // hash of "Layer.State"
    int clip = -1;         // single-clip state (no blend tree)
    bool isBlendTree = false;
    BlendTreeType blendType = BlendTreeType::Simple1D;
    int blendParameter = -1;
    int blendParameterY = -1;
    std::vector<BlendChild> children;  // 1-D children sorted by threshold
    float speed = 1;
    int speedParameter = -1;  // float parameter multiplying speed, or -1
    std::vector<AnimatorTransition> transitions;
};

struct AnimatorLayer {
    std::string name;
    float defaultWeight = 1;
    int defaultState = 0;
    bool ikPass = false;
    std::vector<std::string> mask;  // bone paths whose subtrees the layer drives; empty = every bone
    std::vector<AnimatorState> states;
    std::vector<AnimatorTransition> anyStateTransitions;
};

class AnimatorController {
public:
    std::string name;
    std::vector<AnimatorParameter> parameters;
    std::vector<AnimatorLayer> layers;
    std::vector<std::shared_ptr<AnimationClip>> clips;  // entries may be null (missing clip files)
    std::vector<std::string> clipNames;

    int FindParameter(int hash) const;
    int FindState(int layer, int hash) const;  // by name or "Layer.Name" hash; -1 when absent

    // Returns a clip for a name used in the file, or null (the reader then reports it as missing).
    using ClipResolver = std::function<std::shared_ptr<AnimationClip>(std::string_view)>;

    // Parses a controller file. Problems go to errors, each naming assetName and the object; bad
    // states, transitions and conditions are dropped and the rest still loads. Null only when the
    // file is not a JSON object or has no usable layer.
    static std::shared_ptr<AnimatorController> FromJson(std::string_view text, std::string_view assetName,
                                                        const ClipResolver& clips,
                                                        std::vector<std::string>* errors);
};

}  // namespace bw
