// A small icon that belongs to an interaction point. Looking at it arms it and lights it up; a fast tap then
// uses it, which runs the listeners the owning mechanism gave it (authored entries first, then code).
// The icon's material is a cutout whose threshold follows the highlight: unlit it shows only its fully
// opaque glyph, lit it shows the translucent rim as well.
#pragma once
#include <functional>

#include "engine/core/Behaviour.h"
#include "engine/core/EventList.h"
#include "engine/core/Ref.h"
#include "engine/render/Renderers.h"

namespace bw {

class InteractionPoint;

class InteractionButton : public Behaviour {
    BW_COMPONENT(InteractionButton, Behaviour)
public:
    // Unarmed and not forced: nothing. Otherwise disarms, runs the listeners and, for a use-once button,
    // leaves its point and the scene.
    void Use(bool forceUse);
    void StartedLookingAtButton() { _canUse = true; }
    // Highlighting is immediate; the speed is taken for the callers' sake only.
    void UpdateHighlight(float speed);
    void DisableHighlight() { _progress = 0; }
    float GetProgress() const { return _progress; }
    bool CanUse() const { return _canUse; }

    // Returns an id for RemoveListener.
    int AddListener(std::function<void()> listener);
    void RemoveListener(int id);
    void RemoveAllListeners() { _onUse.RemoveAllListeners(); }
    EventList& onUse() { return _onUse; }

    void SetOwningInteractionPoint(InteractionPoint* point);
    InteractionPoint* GetOwningInteractionPoint() const;
    void SetCanBeUsedOnlyOnce(bool value) { _canBeUsedOnlyOnce = value; }
    bool CanBeUsedOnlyOnce() const { return _canBeUsedOnlyOnce; }
    bool rotate() const { return _rotate; }
    void SetRotate(bool value) { _rotate = value; }
    // Only the point's bookkeeping calls this; everyone else goes through Use and the highlight.
    void SetProgress(float progress) { _progress = progress; }

    // Turns the icon's forward towards `cameraPosition` (a no-op at the camera's own position).
    void FaceCamera(const Vector3& cameraPosition);
    // Its point's layout: puts the button at `at` with `rotation`, which for a turning button already faces
    // `cameraPosition`, so the late facing has nothing left to do.
    void SetFacingPose(const Vector3& at, const Quaternion& rotation, const Vector3& cameraPosition);

    static void DescribeFields(FieldTable& t) {
        t.Editor("_onUse", &InteractionButton::_onUse);
        t.Editor("_canBeUsedOnlyOnce", &InteractionButton::_canBeUsedOnlyOnce);
        t.Editor("_rotate", &InteractionButton::_rotate);
    }

protected:
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void OnDestroy() override;

private:
    void ApplyCutoff(float cutoff);

    EventList _onUse;
    bool _canBeUsedOnlyOnce = false;
    bool _rotate = true;
    Ref<Renderer> _renderer;
    Ref<InteractionPoint> _owningInteractionPoint;
    float _progress = 0;
    // The last facing set and where from, so a facing asked again of the same pose changes nothing.
    Quaternion _facing;
    Vector3 _facedFrom, _facedAt;
    bool _facingKnown = false;
    bool _canUse = false;
};

}  // namespace bw
