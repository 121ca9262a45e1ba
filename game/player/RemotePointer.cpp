/*
 * Measures the pointer's line each frame and draws it if a LineRenderer is present. Start hands
 * the pointer to the player, whose open panel, if there is one, then decides the free length in
 * Update. UpdateLine turns that length into a distance by raycast and stores it, and the pickup
 * search and LockDistance read the stored value later. Measuring does not depend on the remote
 * being connected; only the drawing does.
 */
#include "game/player/RemotePointer.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/player/Player.h"
#include "game/vr/MxRemoteController.h"
#include "game/vr/VRController.h"

namespace bw {

bool RemotePointer::IsConnected() const {
    MxRemoteController* remote = MxRemoteController::Instance();
    return remote && remote->IsConnected();
}

void RemotePointer::Start() {
    _lineRenderer = gameObject().GetComponent<LineRenderer>();
    if (LineRenderer* line = _lineRenderer.get()) line->SetPositionCount(2);
    if (Player* player = Player::Instance()) player->SetRemotePointer(this);
}

void RemotePointer::Update() {
    // Without a rig the pointer's own forward stands in for the view direction.
    Vector3 forward = VRController::InstanceExists() ? VRController::Instance()->Forward() : transform().forward();
    Vector3 offset;
    Player* player = Player::InstanceExists() ? Player::Instance() : nullptr;
    UpdateLine(player && player->OpenPanelOffset(offset) ? &offset : nullptr, forward);
    // Only a remote in the hand draws its laser: on a desktop, or with the remote switched off or out of
    // reach, the pointer still measures (the pickups' reach) but shows nothing.
    if (LineRenderer* line = _lineRenderer.get()) {
        const bool show = IsConnected();
        if (line->enabled() != show) line->SetEnabled(show);
    }
}

// Divides by the cosine to get the slanted distance: a panel 2 away at 60 degrees from the view
// gives 2 / 0.5 = 4. The absolute value keeps the length positive when the panel lies behind the
// view.
float RemotePointer::PanelDistance(const Vector3& offset, const Vector3& viewForward) {
    float length = offset.magnitude();
    float c = std::cos(Vector3::Angle(offset, viewForward) * Mathf::Deg2Rad);
    return length / (c == 0 ? 1.0f : std::fabs(c));
}

float RemotePointer::UpdateLine(const Vector3* panelOffset, const Vector3& viewForward) {
    float length = _maxDistance;
    if (panelOffset) length = PanelDistance(*panelOffset, viewForward);
    // The lock can only shorten the length: locked at 2, a free length of 5 becomes 2, while a
    // free length of 1 stays 1.
    if (_isLockedDistance) length = std::min(length, _lockedMaxDistance);

    const Vector3 origin = transform().position();
    const Vector3 direction = transform().forward();
    // Trigger volumes (checkpoints, hint areas, kill volumes) never stop the laser: inside one the player
    // could otherwise reach nothing.
    RaycastHit hit;
    float distance = length;
    if (Physics::Raycast(origin, direction, hit, length, _blockingLayers, QueryTriggerInteraction::Ignore) &&
        hit.collider) {
        distance = hit.distance;
    } else if (!panelOffset &&
               Physics::Raycast(origin, direction, hit, _maxDistance, _notBlockingLayers,
                                QueryTriggerInteraction::Ignore) &&
               hit.collider) {
        distance = hit.distance;
    }
    // Stored before the renderer is looked at, so the reach is up to date even on an object with
    // no line to draw.
    _currentDistance = distance;
    _positions[0] = Vector3::zero();
    _positions[1] = Vector3(0, 0, distance);
    if (LineRenderer* line = _lineRenderer.get()) {
        if (line->positionCount() != 2) line->SetPositionCount(2);
        line->SetPosition(0, _positions[0]);
        line->SetPosition(1, _positions[1]);
    }
    return distance;
}

}  // namespace bw
