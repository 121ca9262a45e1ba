// The pointer remote's laser: a line from the remote along its forward that stops at the first solid thing on
// the blocking layers, or else at the first pickup or button on the further layers, or else runs its free
// length. While the equipment or the exit prompt is open the free length is the distance along the view to
// that panel's plane, so the line ends on the panel. A held pickup locks the length it was grabbed at. The
// line's length is also the reach of the player's pickup ray. The line is drawn only while a remote is
// connected; the desktop's keyboard-and-mouse remote never is.
#pragma once
#include <array>

#include "engine/core/Behaviour.h"
#include "engine/core/Layers.h"
#include "engine/core/Ref.h"
#include "engine/render/Renderers.h"

namespace bw {

class RemotePointer : public Behaviour {
    BW_COMPONENT(RemotePointer, Behaviour)
public:
    // Whether the pointer remote is connected.
    bool IsConnected() const;
    // The line's length as of the last frame.
    float CurrentDistance() const { return _currentDistance; }
    void LockDistance() {
        _lockedMaxDistance = _currentDistance;
        _isLockedDistance = true;
    }
    void UnlockDistance() { _isLockedDistance = false; }
    bool IsLockedDistance() const { return _isLockedDistance; }

    // One frame of the line: `panelOffset` is the open panel's position minus the player's (none when no
    // panel is open), `viewForward` the rig's forward. Stores and returns the length.
    float UpdateLine(const Vector3* panelOffset, const Vector3& viewForward);
    // The free length towards a panel at `offset` from the player, seen along `viewForward`.
    static float PanelDistance(const Vector3& offset, const Vector3& viewForward);

    float maxDistance() const { return _maxDistance; }
    void SetMaxDistance(float d) { _maxDistance = d; }
    void SetLayers(LayerMask blocking, LayerMask notBlocking) {
        _blockingLayers = blocking;
        _notBlockingLayers = notBlocking;
    }

    static void DescribeFields(FieldTable& t) {
        t.Editor("_blockingLayers", &RemotePointer::_blockingLayers);
        t.Editor("_notBlockingLayers", &RemotePointer::_notBlockingLayers);
        t.Editor("_maxDistance", &RemotePointer::_maxDistance).Range(0, 1000);
    }

protected:
    void Start() override;
    void Update() override;

private:
    LayerMask _blockingLayers;
    LayerMask _notBlockingLayers;
    float _maxDistance = 5;
    Ref<LineRenderer> _lineRenderer;
    std::array<Vector3, 2> _positions{};
    float _currentDistance = 0;
    float _lockedMaxDistance = 0;
    bool _isLockedDistance = false;
};

}  // namespace bw
