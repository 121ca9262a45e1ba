/*
 * Clones a button template, prepares the copy under a point and passes it to that point's
 * AddButton, which adopts it and decides whether it shows. It also picks the camera that points
 * and buttons turn towards. No state is kept here; the point's list holds the result.
 */
#include "game/player/InteractionHelper.h"

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/math/Mathf.h"
#include "engine/render/Camera.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionPoint.h"
#include "game/vr/VRController.h"

namespace bw {

InteractionButton* InteractionHelper::AddButtonToInteractionPoint(const InteractionButton* buttonTemplate,
                                                                  InteractionPoint* point,
                                                                  std::function<void()> listener, float scale) {
    if (!buttonTemplate || !point) return nullptr;
    Transform& pointTransform = point->transform();
    GameObject* copy = Object::Instantiate(buttonTemplate->gameObject(), pointTransform.position(),
                                           Quaternion::identity());
    auto* button = copy ? copy->GetComponent<InteractionButton>() : nullptr;
    if (!button) {
        // A template whose copy has no button component must not leave a stray object in the
        // scene.
        if (copy) Object::Destroy(copy);
        return nullptr;
    }
    button->SetProgress(0);
    copy->SetActive(false);
    button->SetEnabled(true);
    if (listener) button->AddListener(std::move(listener));

    copy->transform().SetParent(&pointTransform, false);
    copy->transform().SetLocalPosition(Vector3::zero());
    copy->transform().SetLocalRotation(Quaternion::identity());

    // The product of the local scales above the button, so its world scale comes out as asked.
    Vector3 parents = Vector3::one();
    // For example, a point scaled 2 under a parent scaled 3 gives 6, so a wanted scale of 0.3
    // becomes a local 0.05.
    for (Transform* t = &pointTransform; t; t = t->parent()) parents = Vector3::Scale(parents, t->localScale());
    auto nearZero = [](float v) { return Mathf::Approximately(v, 0.0f); };
    // A zero on one axis would divide by zero; the copy then keeps the local scale it has.
    if (!nearZero(parents.x) && !nearZero(parents.y) && !nearZero(parents.z))
        copy->transform().SetLocalScale(Vector3(scale / parents.x, scale / parents.y, scale / parents.z));

    // Comes last because a point already showing its buttons activates this one at once, so
    // listener, parent and scale must be set.
    point->AddButton(button);
    return button;
}

Transform* InteractionHelper::ViewCamera() {
    if (VRController::InstanceExists())
        if (Transform* cam = VRController::Instance()->CameraTransform()) return cam;
    if (Camera* cam = Camera::main()) return &cam->transform();
    return nullptr;
}

}  // namespace bw
