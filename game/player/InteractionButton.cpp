#include "game/player/InteractionButton.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "game/core/LayerManager.h"
#include "game/player/InteractionHelper.h"
#include "game/player/InteractionPoint.h"

namespace bw {

namespace {
int CutoffId() {
    static const int id = Shader::PropertyToID("_Cutoff");
    return id;
}
}  // namespace

void InteractionButton::Start() {
    _renderer = gameObject().GetComponent<Renderer>();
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
    Vector3 toCamera = cameraPosition - transform().position();
    if (toCamera.sqrMagnitude() < 1e-12f) return;
    transform().SetForward(toCamera.normalized());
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
