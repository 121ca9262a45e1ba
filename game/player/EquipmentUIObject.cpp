// The slot: model set-up and centring, the highlight on the backdrop, the wrong-use shake.
#include "game/player/EquipmentUIObject.h"

#include <algorithm>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "game/core/TimeManager.h"
#include "game/player/Player.h"
#include "game/presentation/SoundManager.h"

namespace bw {

namespace {
// Runs one slot of the equipment panel: fills it from the item record, shows it as aimed at, and
// plays out a right or wrong use. Object and HasObject must be set before Initialize, which puts
// the model, outline and backdrop back to a fresh state. WrongUse only arms a timer, and Update
// then shakes the slot and colours its outline frame by frame. GoodUse ends a running shake and
// strips the slot down to its bare model, which FadeOutObject can then thin out.
Transform* PlayerTransform() {
    Player* p = Player::Instance();
    return p ? &p->transform() : nullptr;
}
}  // namespace

void EquipmentUIObject::DescribeFields(FieldTable& t) {
    t.Editor("_backgroundMeshRenderer", &EquipmentUIObject::_backgroundMeshRenderer, DoNotSave);
    t.Editor("_meshRenderer", &EquipmentUIObject::_meshRenderer, DoNotSave);
    t.Editor("_meshFilter", &EquipmentUIObject::_meshFilter, DoNotSave);
    t.Editor("_contourMeshRenderer", &EquipmentUIObject::_contourMeshRenderer, DoNotSave);
    t.Editor("_contourMeshFilter", &EquipmentUIObject::_contourMeshFilter, DoNotSave);
    t.Editor("_contourScale", &EquipmentUIObject::_contourScale, DoNotSave).Range(0, 1);
}

// An empty slot gets its timers and flags cleared but keeps whatever its renderers last showed,
// since the return comes before they are touched.
void EquipmentUIObject::Initialize() {
    _wrong = false;
    _used = false;
    _highlightTimer = 0;
    if (!HasObject) return;
    const Quaternion rotation = Quaternion::Euler(Object.Rotation);
    if (_meshRenderer) {
        Transform& model = _meshRenderer->transform();
        // Turned as authored within the panel, which faces the player whichever way he looks.
        model.SetLocalRotation(rotation);
        // One instance per slot, refilled at every opening: the fade-out and the colour never reach the
        // item's shared material, and opening again allocates nothing.
        if (Object.Material) {
            if (_meshRenderer->hasMaterialInstance()) *_meshRenderer->material() = *Object.Material;
            else _meshRenderer->SetSharedMaterial(Object.Material);
        }
        // Full white also restores the alpha that FadeOutObject lowered. Without this a slot faded
        // out earlier would open invisible when the record has no material to copy in.
        _meshRenderer->material()->SetColor(Color::white());
        model.SetLocalScale(Object.Scale);
        _meshRenderer->gameObject().SetActive(true);
    }
    if (_meshFilter) _meshFilter->SetMesh(Object.Mesh);

    _initColor = Object.ContourColor;
    if (_contourMeshFilter) _contourMeshFilter->SetMesh(Object.Mesh);
    if (_contourMeshRenderer) {
        Material* m = _contourMeshRenderer->material();
        // The outline grows in one of two ways, not both: in the shader, with the transform at
        // one, or by the transform, with the shader's share at zero. With the default 0.05 the
        // second way gives a scale of 1.25.
        if (Object.ScaleContourInShader) {
            _contourMeshRenderer->transform().SetLocalScale(Vector3::one());
            m->SetFloat("_ContourScale", _contourScale);
        } else {
            const float s = _contourScale + 1.2f;
            _contourMeshRenderer->transform().SetLocalScale({s, s, s});
            m->SetFloat("_ContourScale", 0);
        }
        _contourMeshRenderer->gameObject().SetActive(true);
    }
    SetContourColor(_initColor);
    if (_backgroundMeshRenderer) _backgroundMeshRenderer->gameObject().SetActive(true);

    // The model turns about its middle, not about wherever its mesh was authored.
    if (_meshRenderer && Object.Mesh && Object.Mesh->vertexCount() > 0) {
        Vector3 sum;
        for (const Vector3& v : Object.Mesh->vertices()) sum += v;
        // This is the average of the vertices, not the centre of the bounds, so densely meshed
        // parts pull it towards them. It goes through the same scale and rotation as the model
        // before being subtracted: a mean of (0, 1, 0) at scale 2, unrotated, puts the model at
        // (0, -2, 0).
        const Vector3 mean = sum / float(Object.Mesh->vertexCount());
        const Vector3 c = rotation * Vector3::Scale(mean, Object.Scale);
        _meshRenderer->transform().SetLocalPosition(-c);
    } else {
        ResetPosition();
    }
}

void EquipmentUIObject::SetContourColor(const Color& c) {
    if (_contourMeshRenderer) _contourMeshRenderer->material()->SetColor("_ContourColor", c);
}

Color EquipmentUIObject::contourColor() const {
    return _contourMeshRenderer && _contourMeshRenderer->sharedMaterial()
               ? _contourMeshRenderer->sharedMaterial()->GetColor("_ContourColor")
               : _initColor;
}

void EquipmentUIObject::Update() {
    // Asked of the renderer every frame, not kept: a material set on the backdrop replaces the instance.
    if (_backgroundMeshRenderer)
        _backgroundMeshRenderer->material()->SetFloat("_Progress", _highlightTimer / highlightLength);
    if (!_wrong) return;
    const float dt = TimeManager::deltaTime();
    if (_rise) {
        const float k = std::clamp(_timer, 0.0f, WrongRiseTime);
        // The swing starts at zero because the sine does, and dies out because 2 - k reaches zero
        // at two seconds. The slot is therefore already back at its resting place when the rise
        // ends, and the next phase only has to deal with colour.
        const float shake = (2 - k) * std::sin(k * (15 - k * (k - 2))) * 0.05f;
        transform().SetLocalPosition(_localPosition + Vector3::right() * shake);
        // The outline is fully red after one second and stays so for the rest of the rise.
        SetContourColor(Color::Lerp(_colorBeforeWrongUse, Color::red(), std::min(_timer, 1.0f)));
        if (_timer >= WrongRiseTime) _rise = false;
    } else {
        // Runs from second 2 to second 3, so the weight of red falls from 1 to 0; at 2.5 the
        // outline is halfway back.
        SetContourColor(Color::Lerp(_initColor, Color::red(), WrongEndTime - _timer));
    }
    _timer += dt;
    if (_timer > WrongEndTime) {
        _timer = 0;
        _wrong = false;
        _used = false;
        // Needed although the shake ends at zero: one long frame can carry the timer past both
        // phases while the slot is still displaced.
        transform().SetLocalPosition(_localPosition);
        SetContourColor(_initColor);
    }
}

void EquipmentUIObject::WrongUse() {
    SpawnSound(SoundManager::SFX::EquipmentItemUseWrong, PlayerTransform());
    // A second wrong use during the shake restarts the timer but keeps the first resting place.
    // Reading it again would take a displaced position as the new rest, and the slot would drift.
    if (!_wrong) {
        _localPosition = transform().localPosition();
        _colorBeforeWrongUse = contourColor();
    }
    _timer = 0;
    _wrong = true;
    _rise = true;
}

void EquipmentUIObject::GoodUse() {
    SpawnSound(SoundManager::SFX::EquipmentItemUseGood, PlayerTransform());
    if (_wrong) {
        // A good use cut into the shake: the slot goes back where it stood.
        _wrong = false;
        transform().SetLocalPosition(_localPosition);
    }
    _used = true;
    if (_contourMeshRenderer) _contourMeshRenderer->gameObject().SetActive(false);
    if (_backgroundMeshRenderer) _backgroundMeshRenderer->gameObject().SetActive(false);
    ResetPosition();
}

void EquipmentUIObject::Rotate(const Vector3& eulerAngles, Space relativeTo) {
    if (_meshRenderer) _meshRenderer->transform().Rotate(eulerAngles, relativeTo);
}

GameObject* EquipmentUIObject::GetMeshObject() const {
    return _meshRenderer ? &_meshRenderer->gameObject() : nullptr;
}

// Meant to be called once a frame until it returns true; from full alpha, speed 2 takes half a
// second. A slot with no renderer reports true at once, so a caller waiting for the end is not
// held up.
bool EquipmentUIObject::FadeOutObject(float speed) {
    if (!_meshRenderer) return true;
    Material* m = _meshRenderer->material();
    Color c = m->color();
    c.a -= Time::deltaTime() * speed;
    m->SetColor(c);
    return c.a <= 0;
}

void EquipmentUIObject::ResetPosition() {
    if (_meshRenderer) _meshRenderer->transform().SetLocalPosition(Vector3::zero());
}

}  // namespace bw
