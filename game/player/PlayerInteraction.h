// The player's interaction search, run once a frame: which interaction points near the body show their
// buttons, which button is under the gaze (or else under the connected pointer remote's ray), and which
// pickup the pointer aims at, taken and dropped on the remote's trigger. Everything it remembers is a
// handle, so a point, button or pickup destroyed meanwhile simply reads as gone.
#pragma once
#include <utility>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/math/Bounds.h"
#include "engine/math/Vector3.h"

namespace bw {

class Collider;
class GameObject;
class InteractionButton;
class InteractionPoint;
class MxRemoteController;
class PickupBase;
class RemotePointer;
class Transform;

class PlayerInteraction {
public:
    struct Settings {
        float buttonProgressSpeed = 1.5f;
        float buttonRaycastRange = 5;
        float pointDetectionRange = 0.85f;
    };
    // What one frame looks from.
    struct View {
        Vector3 bodyPosition;  // the centre of the sphere that finds points
        Vector3 eyePosition;   // the camera
        Vector3 gazeForward;   // the rig's forward
        RemotePointer* pointer = nullptr;
        MxRemoteController* remote = nullptr;
        // Dead, or a panel (the equipment, the exit prompt) has the view: nothing is shown or current.
        bool suspended = false;
    };

    PlayerInteraction();

    void Step(const View& view, const Settings& settings);
    // Hides every shown point and forgets the current button.
    void Clear();
    // The fast tap: uses the current button if it is armed.
    void UseCurrentButton();

    InteractionButton* CurrentButton() const;
    PickupBase* CurrentPickup() const;
    const std::vector<Ref<InteractionPoint>>& CurrentPoints() const { return _currentInteractionPoints; }

private:
    void FindPoints(const View& view, const Settings& settings);
    // Gathers the solid colliders that could stand between any found point and the eye.
    void FindBlockers(const View& view, int found);
    // Whether one of the gathered blockers (on `mask`, not on `own`) could cut the segment from `from` to
    // `to`: when none can, the point's own ray need not be cast.
    bool MayBeObscured(const Vector3& from, const Vector3& to, int mask, const GameObject* own) const;
    void ProcessButton(const View& view, const Settings& settings);
    void FindPickup(const View& view);
    void ProcessTrigger(const View& view);

    std::vector<Ref<InteractionPoint>> _currentInteractionPoints;
    std::vector<Collider*> _interactionPointsColliders;
    // This frame's points, looked up by address: the current list sorted with each entry's index.
    std::vector<InteractionPoint*> _foundPoints;
    std::vector<std::pair<const InteractionPoint*, size_t>> _currentSorted;
    struct Blocker {
        Bounds bounds;
        const GameObject* object;
        int layerBit;
    };
    std::vector<Collider*> _blockerColliders;
    std::vector<Blocker> _blockers;
    std::vector<unsigned char> _keep;
    std::vector<InteractionPoint*> _newPoints;
    Ref<InteractionButton> _currentInteractionButton;
    Ref<PickupBase> _currentPickup;
};

}  // namespace bw
