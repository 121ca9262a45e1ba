#include "game/player/PlayerInteraction.h"

#include <algorithm>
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

bool Contains(const std::vector<Ref<InteractionPoint>>& list, const InteractionPoint* p) {
    for (const Ref<InteractionPoint>& r : list)
        if (r.get() == p) return true;
    return false;
}
}  // namespace

PlayerInteraction::PlayerInteraction() {
    _interactionPointsColliders.resize(kInitialColliders);
    _keep.reserve(kInitialColliders);
    _newPoints.reserve(kInitialColliders);
    _currentInteractionPoints.reserve(kInitialColliders);
}

InteractionButton* PlayerInteraction::CurrentButton() const { return _currentInteractionButton.get(); }
PickupBase* PlayerInteraction::CurrentPickup() const { return _currentPickup.get(); }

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
        if (size_t(found) < _interactionPointsColliders.size()) break;
        _interactionPointsColliders.resize(_interactionPointsColliders.size() * 2);
    }

    _keep.assign(_currentInteractionPoints.size(), 0);
    _newPoints.clear();
    for (int i = 0; i < found; ++i) {
        Collider* c = _interactionPointsColliders[size_t(i)];
        InteractionPoint* p = c ? c->gameObject().GetComponent<InteractionPoint>() : nullptr;
        if (!p || !p->enabled()) continue;
        if (p->IsObscured(view.eyePosition)) continue;
        auto at = std::find(_currentInteractionPoints.begin(), _currentInteractionPoints.end(), p);
        if (at != _currentInteractionPoints.end()) {
            _keep[size_t(at - _currentInteractionPoints.begin())] = 1;
        } else if (!Contains(_newPoints, p)) {
            // A point with two colliders in reach is found twice; it is new only once.
            _newPoints.push_back(p);
            p->ShowButtons();
        }
    }
    for (size_t i = _currentInteractionPoints.size(); i-- > 0;) {
        if (_keep[i]) continue;
        if (InteractionPoint* p = _currentInteractionPoints[i].get()) p->HideButtons();
        _currentInteractionPoints.erase(_currentInteractionPoints.begin() + std::ptrdiff_t(i));
    }
    for (const Ref<InteractionPoint>& r : _newPoints) _currentInteractionPoints.push_back(r);
    for (const Ref<InteractionPoint>& r : _currentInteractionPoints)
        if (InteractionPoint* p = r.get()) p->ShowButtons();
}

void PlayerInteraction::ProcessButton(const View& view, const Settings& settings) {
    const int mask = 1 << LayerManager::InteractionButtonLayer();
    RaycastHit hit;
    bool hitSomething = Physics::Raycast(view.eyePosition, view.gazeForward, hit, settings.buttonRaycastRange, mask);
    if (!hitSomething && view.pointer && view.remote && view.remote->IsConnected()) {
        Transform& t = view.pointer->transform();
        hitSomething = Physics::Raycast(t.position(), t.forward(), hit, settings.buttonRaycastRange, mask);
    }
    Collider* collider = hitSomething ? hit.collider.get() : nullptr;
    InteractionButton* current = _currentInteractionButton.get();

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
    _currentPickup = found;
    if (found != previous) {
        if (found) found->Highlight(1);
        if (previous) previous->Highlight(0);
    }
}

void PlayerInteraction::ProcessTrigger(const View& view) {
    PickupBase* pickup = _currentPickup.get();
    if (!pickup || !view.remote) return;
    if (view.remote->GetButtonDown(RemoteButton::Trigger) && !pickup->IsPickedUp()) {
        pickup->Pickup(view.pointer);
    } else if (view.remote->GetButtonUp(RemoteButton::Trigger) && pickup->IsPickedUp()) {
        pickup->Drop();
        _currentPickup.Reset();
    }
}

}  // namespace bw
