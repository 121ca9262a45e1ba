// FogVolume and FogVolumeManager.
#include "game/presentation/FogVolume.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/math/Mathf.h"
#include "engine/physics/Collider.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSettings.h"
#include "game/core/LayerManager.h"
#include "game/core/TimeManager.h"
#include "game/presentation/PlayerBody.h"
#include "game/vr/VRController.h"

namespace bw {

// Turns the player's position inside trigger boxes into fog. A volume derives a depth factor from
// the position, a target density from the factor, and eases its current density toward that
// target. The manager compares the current densities of the registered volumes on each update and
// writes the winner's density and a blended colour to the render settings and cameras. Volumes
// register in OnEnable and again in Start, so one that found no manager the first time gets a
// second chance.
void FogVolume::DescribeFields(FieldTable& t) {
    t.Editor("_fogColor", &FogVolume::_fogColor);
    t.Editor("_fogDensity", &FogVolume::_fogDensity);
    t.Editor("_scale", &FogVolume::_scale);
    t.Serialized("_outerArea", &FogVolume::_outerArea);
    t.Serialized("_isPlayerIn", &FogVolume::_isPlayerIn);
    t.Serialized("_targetDensity", &FogVolume::_targetDensity);
    t.Serialized("_currentDensity", &FogVolume::_currentDensity);
    t.Serialized("_cameraClearColor", &FogVolume::_cameraClearColor);
    t.Serialized("_densityFactor", &FogVolume::_densityFactor);
}

// With _scale 0.5 a 10 by 4 by 10 box gets an inner box of 5 by 2 by 5 around the same centre.
// Without a collider the inner bounds stay as they were.
void FogVolume::ComputeInnerBounds() {
    _outerArea = GetComponent<BoxCollider>();
    BoxCollider* box = _outerArea.get();
    if (!box) return;
    // World axes: the node's rotation and scale do not shape the inner box.
    _innerBounds = Bounds::FromCenterSize(transform().TransformPoint(box->center()), box->size() * _scale);
}

void FogVolume::Start() {
    ComputeInnerBounds();
    if (BoxCollider* box = _outerArea.get()) box->SetIsTrigger(true);
    else Debug::LogError("FogVolume on {0} needs a box collider; it stays clear", gameObject().name());
    _isPlayerIn = false;
    if (FogVolumeManager* m = FogVolumeManager::OneAndOnly()) m->AddFogVolume(this);
}

void FogVolume::OnEnable() {
    if (FogVolumeManager* m = FogVolumeManager::OneAndOnly()) m->AddFogVolume(this);
}

void FogVolume::OnDisable() {
    if (FogVolumeManager* m = FogVolumeManager::OneAndOnly()) m->RemoveFogVolume(this);
    _isPlayerIn = false;
    // The density restarts from zero when the volume is enabled again, instead of resuming the fog
    // it had when it was switched off.
    _targetDensity = _currentDensity = _densityFactor = 0;
    _cameraClearColor = Color::black();
}

void FogVolume::OnDestroy() {
    if (FogVolumeManager* m = FogVolumeManager::OneAndOnly()) m->RemoveFogVolume(this);
}

void FogVolume::OnTriggerEnter(Collider& other) {
    if (other.gameObject().layer() == LayerManager::PlayerLayer()) _isPlayerIn = true;
}

void FogVolume::OnTriggerExit(Collider& other) {
    if (other.gameObject().layer() != LayerManager::PlayerLayer()) return;
    _isPlayerIn = false;
    _targetDensity = 0;
}

Vector3 FogVolume::HorizontalExitPoint(const Vector3& origin, const Vector3& direction, const Vector3& centre,
                                       const Vector3& half) {
    Vector3 n = direction.normalized();
    auto sign = [](float v) { return v < 0 ? -1.0f : 1.0f; };
    Vector3 corner(centre.x + sign(n.x) * half.x, centre.y + sign(n.y) * half.y, centre.z + sign(n.z) * half.z);
    constexpr float kFar = std::numeric_limits<float>::max();
    // A ray parallel to a face does not meet it, so that distance becomes the largest float and
    // the other face wins.
    float tx = n.x != 0 ? std::fabs((corner.x - origin.x) / n.x) : kFar;
    float tz = n.z != 0 ? std::fabs((corner.z - origin.z) / n.z) : kFar;
    if (tx < tz) return {corner.x, 0, origin.z + tx * n.z};
    if (tx > tz) return {origin.x + tz * n.x, 0, corner.z};
    return {corner.x, 0, corner.z};
}

// Compares two squared horizontal distances from the closest inner point: to the player and to the
// outer edge. With the inner edge at x 2.5, the outer at 5 and the player at 3.75, this is 1 -
// 1.5625 / 6.25 = 0.75. Straight above or below the inner box the first distance is 0, which gives
// 1.
float FogVolume::DepthFactor(Vector3 p) const {
    if (_innerBounds.Contains(p)) return 1;
    BoxCollider* box = _outerArea.get();
    if (!box) return 0;
    Vector3 i = _innerBounds.ClosestPoint(p);
    p.y = 0;
    i.y = 0;
    Vector3 toPlayer = p - i;
    Vector3 o = HorizontalExitPoint(i, toPlayer, transform().TransformPoint(box->center()), box->size() * 0.5f);
    float span = (o - i).sqrMagnitude();
    // The span is zero where the inner box reaches the outer edge, as with _scale 1; this avoids
    // dividing by it.
    if (span <= 0) return toPlayer.sqrMagnitude() <= 0 ? 1.0f : 0.0f;
    return 1 - toPlayer.sqrMagnitude() / span;
}

void FogVolume::Update() {
    float factor = 0;
    Transform* player = PlayerBody();
    if (_isPlayerIn && player) {
        _playerPosition = player->position();
        if (_innerBounds.Contains(_playerPosition)) {
            factor = 1;
            _targetDensity = _fogDensity;
        } else {
            _innerClosestPoint = _innerBounds.ClosestPoint(_playerPosition);
            _innerToPlayer = Vector3(_playerPosition.x - _innerClosestPoint.x, 0, _playerPosition.z - _innerClosestPoint.z);
            factor = DepthFactor(_playerPosition);
            _targetDensity = _fogDensity * factor;
        }
    } else {
        _targetDensity = 0;
    }
    _densityFactor = Mathf::Clamp01(factor);
    // Moves by the fraction deltaTime of the remaining gap: from 0 toward 0.1, a frame of 0.02 s
    // adds 0.002. Fog therefore lingers and thins out after the player leaves, while
    // _densityFactor drops at once.
    _currentDensity = Mathf::Lerp(_currentDensity, _targetDensity, TimeManager::deltaTime());
    _cameraClearColor = Color::Lerp(Color::black(), _fogColor, _densityFactor);
}

void FogVolumeManager::DescribeFields(FieldTable& t) {
    t.Serialized("fogVolumes", &FogVolumeManager::fogVolumes);
    t.Serialized("targetFogColor", &FogVolumeManager::targetFogColor);
    t.Serialized("currentFogColor", &FogVolumeManager::currentFogColor);
}

void FogVolumeManager::Awake() {
    FogVolumeManager* other = _oneAndOnly.get();
    if (other && other != this) {
        Object::Destroy(this);
        return;
    }
    _oneAndOnly = this;
    fogVolumes.clear();
}

void FogVolumeManager::OnDestroy() {
    // A duplicate that destroyed itself in Awake also gets here and must not clear the reference
    // to the real manager.
    if (_oneAndOnly.get() == this) _oneAndOnly.Reset();
}

void FogVolumeManager::AddFogVolume(FogVolume* v) {
    if (!v) return;
    for (const Ref<FogVolume>& r : fogVolumes)
        if (r.get() == v) return;
    fogVolumes.emplace_back(v);
}

void FogVolumeManager::RemoveFogVolume(FogVolume* v) {
    // Entries whose volume no longer exists are swept out in the same pass.
    fogVolumes.erase(std::remove_if(fogVolumes.begin(), fogVolumes.end(),
                                    [v](const Ref<FogVolume>& r) { return r.get() == v || !r; }),
                     fogVolumes.end());
}

void FogVolumeManager::CollectCameras() {
    cameras.clear();
    VRController* vr = VRController::Instance();
    Transform* root = vr ? vr->CameraTransform() : nullptr;
    if (root) root->gameObject().GetComponentsInChildren<Camera>(cameras, true);
}

void FogVolumeManager::Start() { CollectCameras(); }

void FogVolumeManager::Update() {
    targetFogColor = Color::gray();
    FogVolume* densest = nullptr;
    for (const Ref<FogVolume>& r : fogVolumes) {
        FogVolume* v = r.get();
        if (v && v->currentDensity() > 0 && (!densest || v->currentDensity() > densest->currentDensity())) densest = v;
    }
    float a = 0, f = 0, g = 0;
    if (densest) {
        a = densest->currentDensity();
        f = densest->densityFactor();
        g = densest->targetDensity();
        targetFogColor = densest->fogColor();
    }
    currentFogColor = Color::Lerp(currentFogColor, targetFogColor, TimeManager::deltaTime());
    // Measures how far the density has caught up with its target: 0.05 of 0.1 gives half the
    // colour, the rest black. A target of 0 skips the division; with no volume chosen f is 0 as
    // well, so k is black anyway.
    float t = g != 0 ? Mathf::Clamp01(a / g) : 1.0f;
    Color k = Color::Lerp(Color::black(), currentFogColor * f, t);
    k.a = 1;

    // The list holds raw pointers, so it is rebuilt right before use rather than kept from the
    // last frame.
    CollectCameras();
    for (Camera* c : cameras) {
        if (!c) continue;
        c->clearFlags = CameraClearFlags::SolidColor;
        // Very thin fog already gets a black background, although the fog itself stays on until a
        // is 0.
        c->backgroundColor = a <= 0.01f ? Color::black() : k;
    }
    RenderSettings::fogMode = FogMode::ExponentialSquared;
    RenderSettings::fogColor = k;
    RenderSettings::fog = a > 0;
    if (a > 0) RenderSettings::fogDensity = a;
}

}  // namespace bw
