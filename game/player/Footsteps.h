// Footsteps: the body's step sound, once per step length walked, never while movement is blocked. Each step
// is a take drawn for the floor under the player (never the same take twice running), at its own pitch and level.
#pragma once
#include <memory>
#include <vector>

#include "engine/math/Random.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Behaviour.h"
#include "engine/core/EnumNames.h"
#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"

namespace bw {

class Collider;
class ContentCheck;

enum class FloorKind { Wood = 0, Stone = 1, Metal = 2, Water = 3, Count = 4 };
BW_ENUM_NAMES(FloorKind, "Wood", "Stone", "Metal", "Water")

// A box whose floor is of one kind (a stone passage, an iron grate, a flooded cellar); outside every one the
// floor is wood. The smallest box holding the player wins, so a puddle inside a stone hall sounds wet.
class FloorKindVolume : public Behaviour {
    BW_COMPONENT(FloorKindVolume, Behaviour)
public:
    FloorKind kind() const { return _kind; }
    // The kind of floor at `position`: the smallest enabled volume holding it, else wood.
    static FloorKind KindAt(const Vector3& position);

    static void DescribeFields(FieldTable& t) { t.Editor("_kind", &FloorKindVolume::_kind); }
    // A trigger box beside it, reaching the floor it names, and takes of its kind in every Footsteps.
    static void CheckContent(const FloorKindVolume& self, ContentCheck& check);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    FloorKind _kind = FloorKind::Stone;
};

class Footsteps : public Behaviour {
    BW_COMPONENT(Footsteps, Behaviour)
public:
    static void DescribeFields(FieldTable& t) {
        t.Editor("_source", &Footsteps::_source);
        t.Editor("_stepLength", &Footsteps::_stepLength);
        t.Editor("_woodSteps", &Footsteps::_woodSteps);
        t.Editor("_stoneSteps", &Footsteps::_stoneSteps);
        t.Editor("_metalSteps", &Footsteps::_metalSteps);
        t.Editor("_waterSteps", &Footsteps::_waterSteps);
        t.Editor("_pitchRange", &Footsteps::_pitchRange);
        t.Editor("_levelRange", &Footsteps::_levelRange);
    }
    // The take and the kind of the last step (-1 before the first).
    int lastTake() const { return _lastTake; }
    FloorKind lastKind() const { return _lastKind; }
    // Plays one step for the floor at the body (what walking does every step length).
    void Step();
    const std::vector<std::shared_ptr<AudioClip>>& Takes(FloorKind kind) const;
    // Its source, and takes for the wood that is everywhere no volume names another floor.
    static void CheckContent(const Footsteps& self, ContentCheck& check);

protected:
    void Start() override;
    // After the body moved this frame.
    void LateUpdate() override;

private:
    Ref<AudioSource> _source;
    float _stepLength = 0.7f;
    std::vector<std::shared_ptr<AudioClip>> _woodSteps, _stoneSteps, _metalSteps, _waterSteps;
    Vector2 _pitchRange{0.92f, 1.08f};
    Vector2 _levelRange{0.75f, 1.0f};  // times the source's authored volume
    float _walked = 0;
    Vector3 _last;
    float _authoredVolume = -1;
    int _lastTake = -1;
    FloorKind _lastKind = FloorKind::Wood;
    Random::State _varietyRandom{};  // takes, pitch and level drawn apart from the game's shared generator
};

}  // namespace bw
