/*
 * Step runs one frame in a fixed order: points, then the button, then the pickup and its trigger,
 * which need a pointer and no current button. Each stage matches what physics finds now against
 * the handles kept from the frame before, then tells the objects to show, hide or highlight. For
 * the points, FindBlockers gathers boxes first, so MayBeObscured can spare a point its own ray.
 * The scratch vectors are members so their capacity carries over between frames, but the raw
 * pointers in them are rebuilt before use and hold good only within one Step.
 */
#include "game/player/PlayerInteraction.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/core/LayerManager.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionPoint.h"
#include "game/player/PickupBase.h"
#include "game/player/RemotePointer.h"
#include "game/vr/MxRemoteController.h"

namespace bw {

namespace {
// Room for every point a crowded room could put in reach; more only grows the buffer once.
constexpr size_t kInitialColliders = 256;
constexpr float kReachMargin = 0.01f;

// A starting size only: FindBlockers doubles the buffer whenever a search fills it.
constexpr size_t kInitialBlockers = 64;
// A blocker's box grown a little, so a ray that grazes it is still cast rather than ruled out by rounding.
constexpr float kBlockerMargin = 0.01f;

// The slab test: whether the segment from `a` to `b` touches the box.
bool SegmentTouches(const Bounds& box, const Vector3& a, const Vector3& b) {
    const Vector3 mn = box.min(), mx = box.max();
    const float from[3] = {a.x, a.y, a.z}, to[3] = {b.x, b.y, b.z};
    const float lo[3] = {mn.x, mn.y, mn.z}, hi[3] = {mx.x, mx.y, mx.z};
    float t0 = 0, t1 = 1;
    // Each axis narrows the part [t0, t1] of the segment that lies inside the box. Going from 0 to
    // 4 on x and y, a box at x 1..2 leaves 0.25..0.5; if it spans y 3..4, that axis needs 0.75..1,
    // so t0 passes t1 and the segment misses.
    for (int k = 0; k < 3; ++k) {
        const float d = to[k] - from[k];
        // Nearly parallel to this pair of faces: dividing by d would blow up, so the start alone
        // decides, and an axis that passes puts no limit on t.
        if (std::fabs(d) < 1e-9f) {
            if (from[k] < lo[k] || from[k] > hi[k]) return false;
            continue;
        }
        float ta = (lo[k] - from[k]) / d, tb = (hi[k] - from[k]) / d;
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta);
        t1 = std::min(t1, tb);
        if (t0 > t1) return false;
    }
    return true;
}
}  // namespace

PlayerInteraction::PlayerInteraction() {
    // The two collider buffers are resized, not just reserved, because the physics search writes
    // into existing elements through a span. The other lists are filled by pushing and only need
    // capacity.
    _interactionPointsColliders.resize(kInitialColliders);
    _foundPoints.reserve(kInitialColliders);
    _currentSorted.reserve(kInitialColliders);
    _blockerColliders.resize(kInitialBlockers);
    _blockers.reserve(kInitialBlockers);
    _keep.reserve(kInitialColliders);
    _newPoints.reserve(kInitialColliders);
    _currentInteractionPoints.reserve(kInitialColliders);
}

InteractionButton* PlayerInteraction::CurrentButton() const { return _currentInteractionButton.get(); }
PickupBase* PlayerInteraction::CurrentPickup() const { return _currentPickup.get(); }

// The current pickup is left alone here, so one that is held stays current through a suspended
// frame.
void PlayerInteraction::Clear() {
    for (const Ref<InteractionPoint>& r : _currentInteractionPoints)
        if (InteractionPoint* p = r.get()) p->HideButtons();
    _currentInteractionPoints.clear();
    if (InteractionButton* b = _currentInteractionButton.get()) b->DisableHighlight();
    _currentInteractionButton.Reset();
}

void PlayerInteraction::UseCurrentButton() {
    if (InteractionButton* b = _currentInteractionButton.get()) b->Use(false);
}

void PlayerInteraction::Step(const View& view, const Settings& settings) {
    if (view.suspended) {
        Clear();
        return;
    }
    FindPoints(view, settings);
    ProcessButton(view, settings);
    // A button found this frame takes precedence: while one is current, neither the pickup search
    // nor the trigger runs.
    if (view.pointer && !_currentInteractionButton) {
        FindPickup(view);
        ProcessTrigger(view);
    }
}

void PlayerInteraction::FindPoints(const View& view, const Settings& settings) {
    const int mask = 1 << LayerManager::InteractionPointLayer();
    int found = 0;
    for (;;) {
        found = Physics::OverlapSphereNonAlloc(view.bodyPosition, settings.pointDetectionRange,
                                               std::span<Collider*>(_interactionPointsColliders), mask,
                                               QueryTriggerInteraction::Collide);
        // A full buffer may mean the results were cut short, so only a count below its size is
        // accepted. Exactly 256 hits in 256 slots grow it to 512 and search again.
        if (size_t(found) < _interactionPointsColliders.size()) break;
        _interactionPointsColliders.resize(_interactionPointsColliders.size() * 2);
    }

    _foundPoints.clear();
    for (int i = 0; i < found; ++i) {
        Collider* c = _interactionPointsColliders[size_t(i)];
        InteractionPoint* p = c ? c->gameObject().GetComponent<InteractionPoint>() : nullptr;
        if (p && p->enabled()) _foundPoints.push_back(p);
    }
    // Must come after the found list is complete, since the search radius and layer mask are taken
    // from it.
    FindBlockers(view, int(_foundPoints.size()));

    // The current list by address, so a crowd in reach is matched in n log n rather than n squared.
    _currentSorted.clear();
    // A destroyed point gives a null address here. It can match no found point, so its keep flag
    // stays 0 and the loop further down drops it.
    for (size_t i = 0; i < _currentInteractionPoints.size(); ++i)
        _currentSorted.emplace_back(_currentInteractionPoints[i].get(), i);
    std::sort(_currentSorted.begin(), _currentSorted.end());

    _keep.assign(_currentInteractionPoints.size(), 0);
    _newPoints.clear();
    for (InteractionPoint* p : _foundPoints) {
        const Vector3 at = p->transform().position();
        // The box test comes first because it is cheap; the point's own check runs only when some
        // box touches the segment. An obscured point is skipped before it is marked as kept, so
        // one shown until now gets hidden below.
        if (MayBeObscured(at, view.eyePosition, p->blockingLayers().value, &p->gameObject()) &&
            p->IsObscured(view.eyePosition))
            continue;
        // Pairs sort by address and then index, so searching with index 0 lands on the first entry
        // for this point, if there is one.
        auto it = std::lower_bound(_currentSorted.begin(), _currentSorted.end(),
                                   std::pair<const InteractionPoint*, size_t>(p, 0));
        if (it != _currentSorted.end() && it->first == p) {
            _keep[it->second] = 1;
        } else if (std::find(_newPoints.begin(), _newPoints.end(), p) == _newPoints.end()) {
            // A point with two colliders in reach is found twice; it is new only once.
            _newPoints.push_back(p);
            p->ShowButtons();
        }
    }
    // Going from the back, an erase shifts only entries already dealt with, so _keep[i] still
    // belongs to entry i. New points are added after this loop because _keep has no flags for
    // them.
    for (size_t i = _currentInteractionPoints.size(); i-- > 0;) {
        if (_keep[i]) continue;
        if (InteractionPoint* p = _currentInteractionPoints[i].get()) p->HideButtons();
        _currentInteractionPoints.erase(_currentInteractionPoints.begin() + std::ptrdiff_t(i));
    }
    for (InteractionPoint* p : _newPoints) _currentInteractionPoints.push_back(p);
    for (const Ref<InteractionPoint>& r : _currentInteractionPoints)
        if (InteractionPoint* p = r.get()) p->ShowButtons();
}

void PlayerInteraction::FindBlockers(const View& view, int found) {
    _blockers.clear();
    if (found == 0) return;
    // One sphere round the body that holds the eye and every found point holds every segment between them.
    int mask = 0;
    // A sphere is convex, so a segment with both ends inside stays inside. With the eye 1.6 from
    // the body and the farthest point at 0.8, the radius is 1.6 plus the margin.
    float radiusSq = (view.eyePosition - view.bodyPosition).sqrMagnitude();
    for (InteractionPoint* p : _foundPoints) {
        mask |= p->blockingLayers().value;
        radiusSq = std::max(radiusSq, (p->transform().position() - view.bodyPosition).sqrMagnitude());
    }
    // No found point names a blocking layer, so the list stays empty and MayBeObscured answers
    // false for each of them.
    if (mask == 0) return;
    const float radius = std::sqrt(radiusSq) + kBlockerMargin;
    int n = 0;
    for (;;) {
        n = Physics::OverlapSphereNonAlloc(view.bodyPosition, radius, std::span<Collider*>(_blockerColliders), mask,
                                           QueryTriggerInteraction::Ignore);
        if (size_t(n) < _blockerColliders.size()) break;
        _blockerColliders.resize(_blockerColliders.size() * 2);
    }
    for (int i = 0; i < n; ++i) {
        Collider* c = _blockerColliders[size_t(i)];
        if (!c) continue;
        Bounds b = c->bounds();
        b.extents += Vector3(kBlockerMargin, kBlockerMargin, kBlockerMargin);
        // The layer is kept as a bit because the search used the masks of all found points
        // together; MayBeObscured tests it against the one point's own mask.
        _blockers.push_back(Blocker{b, &c->gameObject(), 1 << c->gameObject().layer()});
    }
}

bool PlayerInteraction::MayBeObscured(const Vector3& from, const Vector3& to, int mask, const GameObject* own) const {
    for (const Blocker& b : _blockers) {
        // A point's own collider surrounds or touches the start of the segment, so counting it
        // would make the point seem covered by itself.
        if (!(b.layerBit & mask) || b.object == own) continue;
        if (SegmentTouches(b.bounds, from, to)) return true;
    }
    return false;
}

void PlayerInteraction::ProcessButton(const View& view, const Settings& settings) {
    const int mask = 1 << LayerManager::InteractionButtonLayer();
    RaycastHit hit;
    bool hitSomething = Physics::Raycast(view.eyePosition, view.gazeForward, hit, settings.buttonRaycastRange, mask);
    // The pointer's ray is tried only when the gaze hit nothing on the button layer, so the gaze
    // wins when both aim at a button.
    if (!hitSomething && view.pointer && view.remote && view.remote->IsConnected()) {
        Transform& t = view.pointer->transform();
        hitSomething = Physics::Raycast(t.position(), t.forward(), hit, settings.buttonRaycastRange, mask);
    }
    Collider* collider = hitSomething ? hit.collider.get() : nullptr;
    InteractionButton* current = _currentInteractionButton.get();

    // With no button before, the new one is started and gets its first highlight update in the
    // same frame. A switch from one button to another only starts the new one; its updates begin
    // on the next frame that still hits it.
    if (!current) {
        if (!collider) return;
        InteractionButton* b = collider->gameObject().GetComponent<InteractionButton>();
        if (!b) return;
        _currentInteractionButton = b;
        b->StartedLookingAtButton();
        b->UpdateHighlight(settings.buttonProgressSpeed);
        return;
    }
    if (!collider) {
        current->DisableHighlight();
        _currentInteractionButton.Reset();
        return;
    }
    InteractionButton* b = collider->gameObject().GetComponent<InteractionButton>();
    if (!b) return;  // something on the button layer that is not a button: keep what we had
    if (b != current) {
        current->DisableHighlight();
        b->StartedLookingAtButton();
        _currentInteractionButton = b;
        return;
    }
    b->UpdateHighlight(settings.buttonProgressSpeed);
}

void PlayerInteraction::FindPickup(const View& view) {
    PickupBase* previous = _currentPickup.get();
    // A held pickup stays current even when the ray no longer meets it; otherwise ProcessTrigger
    // would have nothing to drop on release.
    if (previous && previous->IsPickedUp()) return;
    const int mask = 1 << LayerManager::PickupsLayer();
    Transform& t = view.pointer->transform();
    RaycastHit hit;
    // A little past the line's end: the line stops on the pickup's surface, and a ray exactly that long
    // would find the pickup or not by rounding.
    if (!Physics::Raycast(t.position(), t.forward(), hit, view.pointer->CurrentDistance() + kReachMargin, mask,
                          QueryTriggerInteraction::Ignore) ||
        !hit.collider) {
        if (previous) previous->Highlight(0);
        _currentPickup.Reset();
        return;
    }
    PickupBase* found = hit.collider->gameObject().GetComponent<PickupBase>();
    // May be null when the collider carries no PickupBase; the previous pickup then loses its
    // highlight just as on a miss.
    _currentPickup = found;
    if (found != previous) {
        if (found) found->Highlight(1);
        if (previous) previous->Highlight(0);
    }
}

void PlayerInteraction::ProcessTrigger(const View& view) {
    PickupBase* pickup = _currentPickup.get();
    if (!pickup || !view.remote) return;
    // The checks on IsPickedUp pair the edges: a press takes only a free pickup, a release drops
    // only a held one.
    if (view.remote->GetButtonDown(RemoteButton::Trigger) && !pickup->IsPickedUp()) {
        pickup->Pickup(view.pointer);
    } else if (view.remote->GetButtonUp(RemoteButton::Trigger) && pickup->IsPickedUp()) {
        pickup->Drop();
        // Forgetting it makes the next search treat it as new, so it is highlighted again if the
        // pointer still aims at it.
        _currentPickup.Reset();
    }
}

}  // namespace bw
