#include "game/player/InteractionPoint.h"

#include <algorithm>
#include <array>

#include "engine/core/GameObject.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/core/LayerManager.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionHelper.h"

namespace bw {

void InteractionPoint::Start() {
    gameObject().SetLayer(LayerManager::InteractionPointLayer());

    // The scene's list, cleaned: missing entries and repeats go, the first occurrence stays.
    std::vector<Ref<InteractionButton>> listed;
    listed.swap(_interactionButtons);
    for (const Ref<InteractionButton>& r : listed) {
        InteractionButton* b = r.get();
        if (!b || HasButton(b)) continue;
        _interactionButtons.push_back(b);
        Adopt(*b);
    }

    auto* sphere = gameObject().GetComponent<SphereCollider>();
    if (!sphere) {
        sphere = gameObject().AddComponent<SphereCollider>();
        sphere->SetIsTrigger(true);
        sphere->SetRadius(0.5f);
        sphere->SetCenter(Vector3::zero());
    }
    sphere->SetEnabled(true);

    std::vector<InteractionButton*> children;
    gameObject().GetComponentsInChildren<InteractionButton>(children, true);
    for (InteractionButton* b : children)
        if (&b->gameObject() != &gameObject()) AddButton(b);
}

void InteractionPoint::Update() {
    if (!_buttonsVisible) return;
    if (Transform* cam = InteractionHelper::ViewCamera()) LayOutButtons(cam->position());
}

void InteractionPoint::LayOutButtons(const Vector3& cameraPosition) {
    size_t n = _interactionButtons.size();
    if (n == 0) return;
    float step = n > 1 ? 360.0f / float(n) : 0.0f;
    float radius = n > 1 ? _buttonOffsetY : _buttonOffsetY * 0.5f;
    const Vector3 centre = transform().position();
    const Vector3 up(0, radius, 0);
    const Vector3 axis = (centre - cameraPosition).normalized();
    // With the camera on the point itself there is no plane to turn in: the buttons stack at the top.
    const bool turn = axis != Vector3::zero();
    for (size_t i = 0; i < n; ++i) {
        InteractionButton* b = _interactionButtons[i].get();
        if (!b) continue;
        // The top position turned about the view axis, and the pose set once: every change of a button's
        // transform is news to the physics world, so it hears of one a frame, not four.
        const Quaternion q = turn && i > 0 ? Quaternion::AngleAxis(step * float(i), axis) : Quaternion::identity();
        const Vector3 at = centre + q * up;
        Quaternion rotation = q;
        if (b->rotate()) {
            const Vector3 toCamera = cameraPosition - at;
            if (toCamera.sqrMagnitude() >= 1e-12f) rotation = Quaternion::LookRotation(toCamera.normalized());
        }
        b->SetFacingPose(at, rotation, cameraPosition);
    }
}

void InteractionPoint::AddButton(InteractionButton* button) {
    if (!button) return;
    if (!HasButton(button)) {
        _interactionButtons.push_back(button);
        Adopt(*button);
    }
    if (_buttonsVisible) button->gameObject().SetActive(true);
}

void InteractionPoint::Adopt(InteractionButton& button) {
    button.gameObject().SetActive(false);
    button.SetEnabled(true);
    button.SetProgress(0);
    button.SetOwningInteractionPoint(this);
    // A button that was never active has not started, so it is not on its layer yet: the gaze would miss
    // it the frame it first shows.
    button.gameObject().SetLayer(LayerManager::InteractionButtonLayer());
}

void InteractionPoint::RemoveButton(InteractionButton* button) {
    if (!button) return;
    // Compared through get(): Ref's two equalities are ambiguous to clang for a non-const pointer.
    auto it = std::find_if(_interactionButtons.begin(), _interactionButtons.end(),
                           [button](const Ref<InteractionButton>& r) { return r.get() == button; });
    if (it == _interactionButtons.end()) return;
    _interactionButtons.erase(it);
    Detach(*button, false);
}

bool InteractionPoint::HasButton(const InteractionButton* button) const {
    if (!button) return false;
    for (const Ref<InteractionButton>& r : _interactionButtons)
        if (r.get() == button) return true;
    return false;
}

void InteractionPoint::RemoveAllButtons(bool destroyObjects) {
    // Taken out first: a button's own destruction hook must not edit the list being walked.
    std::vector<Ref<InteractionButton>> buttons;
    buttons.swap(_interactionButtons);
    for (const Ref<InteractionButton>& r : buttons)
        if (InteractionButton* b = r.get()) Detach(*b, destroyObjects);
}

void InteractionPoint::Detach(InteractionButton& button, bool destroyObject) {
    button.gameObject().SetActive(false);
    button.SetEnabled(true);
    button.SetProgress(0);
    button.SetOwningInteractionPoint(nullptr);
    if (destroyObject) Object::Destroy(&button.gameObject());
}

void InteractionPoint::ForgetButton(const InteractionButton* button) {
    auto it = std::find(_interactionButtons.begin(), _interactionButtons.end(), button);
    if (it != _interactionButtons.end()) _interactionButtons.erase(it);
}

void InteractionPoint::ShowButtons() {
    if (_buttonsVisible) return;
    OnShowButtons.Invoke();
    // Placed before they appear, so the gaze of this very frame finds them where they are drawn.
    if (Transform* cam = InteractionHelper::ViewCamera()) LayOutButtons(cam->position());
    for (const Ref<InteractionButton>& r : _interactionButtons)
        if (InteractionButton* b = r.get()) {
            b->SetProgress(0);
            b->gameObject().SetActive(true);
            if (Transform* cam = InteractionHelper::ViewCamera(); cam && b->rotate()) b->FaceCamera(cam->position());
        }
    _buttonsVisible = true;
}

void InteractionPoint::HideButtons() {
    if (!_buttonsVisible) return;
    OnHideButtons.Invoke();
    for (const Ref<InteractionButton>& r : _interactionButtons)
        if (InteractionButton* b = r.get()) {
            b->gameObject().SetActive(false);
            b->SetProgress(0);
        }
    _buttonsVisible = false;
}

bool InteractionPoint::IsObscured(const Vector3& eyePosition) const {
    Vector3 from = transform().position();
    Vector3 toEye = eyePosition - from;
    float distance = toEye.magnitude();
    if (distance < 1e-5f) return false;
    // Every hit on the way, not just the nearest: the point's own collider may lie in front of a wall.
    // Trigger volumes (checkpoints, hint areas) never hide anything.
    std::array<RaycastHit, 8> hits;
    int n = Physics::RaycastNonAlloc(from, toEye / distance, hits, distance, _blockingLayers,
                                     QueryTriggerInteraction::Ignore);
    for (int i = 0; i < n; ++i) {
        Collider* c = hits[size_t(i)].collider.get();
        if (c && &c->gameObject() != &gameObject()) return true;
    }
    return false;
}

void InteractionPoint::OnDestroy() {
    // The buttons go with their point, wherever in the scene they sit; they are not switched off first, as
    // their scene may be going down with them.
    std::vector<Ref<InteractionButton>> buttons;
    buttons.swap(_interactionButtons);
    for (const Ref<InteractionButton>& r : buttons)
        if (InteractionButton* b = r.get()) {
            b->SetOwningInteractionPoint(nullptr);
            Object::Destroy(&b->gameObject());
        }
}

}  // namespace bw
