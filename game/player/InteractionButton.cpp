#include "game/player/InteractionButton.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "game/core/LayerManager.h"
#include "game/player/InteractionHelper.h"
#include "game/player/InteractionPoint.h"

namespace bw {

namespace {
// Closer than a hundredth of a millimetre counts as the same place (a pose read back through the parent's
// matrix differs from the one set by rounding).
constexpr float kSamePlaceSq = 1e-10f;
}  // namespace

namespace {
int CutoffId() {
    static const int id = Shader::PropertyToID("_Cutoff");
    return id;
}
}  // namespace

void InteractionButton::Start() {
    // The icon may sit on a child, drawn smaller than the button's own scale.
    _renderer = gameObject().GetComponent<Renderer>();
    if (!_renderer) _renderer = gameObject().GetComponentInChildren<Renderer>();
    ApplyCutoff(1);
    gameObject().SetLayer(LayerManager::InteractionButtonLayer());
}

void InteractionButton::Update() {
    _progress = std::clamp(_progress, 0.0f, 1.0f);
    ApplyCutoff(1 - _progress);
}

void InteractionButton::LateUpdate() {
    if (!_rotate) return;
    if (Transform* cam = InteractionHelper::ViewCamera()) FaceCamera(cam->position());
}

void InteractionButton::FaceCamera(const Vector3& cameraPosition) {
    Transform& t = transform();
    const Vector3 at = t.position();
    // Faced from this very camera at this very spot already (its point laid it out this frame) and not
    // turned since: left as it is, so the physics world is not told of a move that did not happen.
    if (_facingKnown && (_facedFrom - cameraPosition).sqrMagnitude() < kSamePlaceSq &&
        (_facedAt - at).sqrMagnitude() < kSamePlaceSq && std::fabs(Quaternion::Dot(t.rotation(), _facing)) > 1.0f - 1e-7f)
        return;
    Vector3 toCamera = cameraPosition - at;
    if (toCamera.sqrMagnitude() < 1e-12f) return;
    _facing = Quaternion::LookRotation(toCamera.normalized());
    _facedFrom = cameraPosition;
    _facedAt = at;
    _facingKnown = true;
    t.SetRotation(_facing);
}

void InteractionButton::SetFacingPose(const Vector3& at, const Quaternion& rotation, const Vector3& cameraPosition) {
    transform().SetPositionAndRotation(at, rotation);
    // Only a turning button's pose is its facing; a fixed one's is the ring's own turn.
    _facingKnown = _rotate;
    _facing = rotation;
    _facedFrom = cameraPosition;
    _facedAt = at;
}

void InteractionButton::ApplyCutoff(float cutoff) {
    Renderer* r = _renderer.get();
    if (!r || !r->sharedMaterial()) return;
    // The icon's own copy: every button of a template shares the asset, but each lights up alone.
    r->material()->Set(CutoffId(), ShaderValue::Float(cutoff));
}

void InteractionButton::Use(bool forceUse) {
    if (!forceUse && !_canUse) return;
    _canUse = false;
    Ref<InteractionButton> self = this;
    _onUse.Invoke();
    // A listener may have destroyed this button outright; a deferred destroy leaves it answering to the
    // end of the frame.
    if (!self) return;
    if (_canBeUsedOnlyOnce) {
        if (InteractionPoint* owner = _owningInteractionPoint.get()) owner->RemoveButton(this);
        Object::Destroy(&gameObject());
    }
    _progress = 1;
}

void InteractionButton::UpdateHighlight(float) { _progress = 1; }

int InteractionButton::AddListener(std::function<void()> listener) {
    if (!listener) return 0;
    return _onUse.AddListener(std::move(listener));
}

void InteractionButton::RemoveListener(int id) {
    if (id != 0) _onUse.RemoveListener(id);
}

void InteractionButton::SetOwningInteractionPoint(InteractionPoint* point) { _owningInteractionPoint = point; }

InteractionPoint* InteractionButton::GetOwningInteractionPoint() const { return _owningInteractionPoint.get(); }

void InteractionButton::OnDestroy() {
    if (InteractionPoint* owner = _owningInteractionPoint.get()) owner->ForgetButton(this);
    _owningInteractionPoint.Reset();
}

}  // namespace bw
