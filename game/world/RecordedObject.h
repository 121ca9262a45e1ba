// RecordedStates (a recorded motion asset) and RecordedObject (plays one back, one state per rendered frame).
#pragma once
#include <memory>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace bw {

class Transform;

// Holds one state per frame in a list behind a shared pointer, so an asset and the objects playing
// it use the same data.
class RecordedStates {
public:
    struct TransformState {
        TransformState() = default;
        TransformState(const Vector3& position, const Quaternion& rotation, const Vector3& scale, bool floorHit)
            : Position(position), Rotation(rotation), Scale(scale), FloorHit(floorHit) {}
        Vector3 Position;
        // Identity here and a scale of one below make a default state an unrotated object at full
        // size, not one shrunk to nothing.
        Quaternion Rotation = Quaternion::identity();
        Vector3 Scale{1, 1, 1};
        bool FloorHit = false;
        static void DescribeFields(FieldTable& t) {
            t.Public("Position", &TransformState::Position);
            t.Public("Rotation", &TransformState::Rotation);
            t.Public("Scale", &TransformState::Scale);
            t.Public("FloorHit", &TransformState::FloorHit);
        }
    };

    // Swaps in a new list and leaves the old one uncleared, so an object already playing the old
    // list carries on with it undisturbed.
    void StartRecording() { _states = std::make_shared<std::vector<TransformState>>(); }
    // Null until a recording is started, a state is added or a file is loaded, so callers must
    // check it as StartPlayback does.
    const std::shared_ptr<std::vector<TransformState>>& GetStates() const { return _states; }
    void AddState(const TransformState& state);
    void AddState(const Transform& node, bool floorHit);

    // The asset file: {"_states": [{"Position": {...}, "Rotation": {...}, "Scale": {...}, "FloorHit": false}, ...]}.
    static std::shared_ptr<RecordedStates> LoadFromText(const std::string& text, const std::string& name);
    static void RegisterLoader();

private:
    std::shared_ptr<std::vector<TransformState>> _states;
};

class RecordedObject : public Behaviour {
    BW_COMPONENT(RecordedObject, Behaviour)
public:
    void StartPlayback();
    // Leaves the object in its current pose. Playback can't be resumed from there, since
    // StartPlayback goes back to state 0.
    void StopPlayback() { _playback = false; }
    void SetStates() {}
    bool playing() const { return _playback; }

    static void DescribeFields(FieldTable& t) { t.Editor("_states", &RecordedObject::_states, FieldFlags::DoNotSave); }

protected:
    void Update() override;

private:
    std::shared_ptr<RecordedStates> _states;
    // Taken from the asset at StartPlayback; holding a share keeps the list alive while it plays.
    std::shared_ptr<std::vector<RecordedStates::TransformState>> _recordedStates;
    // Index of the next state to apply, not of the one now shown.
    size_t _currentState = 0;
    bool _playback = false;
};

}  // namespace bw
