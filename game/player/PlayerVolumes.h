// Trigger volumes that react to the player's body: the view distance of a space, and a ladder's count of
// bodies on it (a decor ladder: no climbing).
#pragma once
#include "engine/core/Behaviour.h"

namespace bw {

class Collider;

// Sets the far plane of every camera of the rig when the player walks in: long outdoors, short indoors.
class SetCameraFarOnTrigger : public Behaviour {
    BW_COMPONENT(SetCameraFarOnTrigger, Behaviour)
public:
    void ColliderEntered(GameObject& other);
    float FarValue() const { return _farValue; }

    static void DescribeFields(FieldTable& t) { t.Editor("_farValue", &SetCameraFarOnTrigger::_farValue).Range(0.01f, 100000); }

protected:
    void OnTriggerEnter(Collider& other) override;

private:
    float _farValue = 35;
};

class Ladder : public Behaviour {
    BW_COMPONENT(Ladder, Behaviour)
public:
    int PlayerTriggerEnterCount() const { return _playerTriggerEnterCount; }
    void ColliderEntered(GameObject& other);
    void ColliderLeft(GameObject& other);

protected:
    void OnEnable() override { _playerTriggerEnterCount = 0; }
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

private:
    int _playerTriggerEnterCount = 0;
};

}  // namespace bw
