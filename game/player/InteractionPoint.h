// A spot the player can operate by looking and tapping (a handle, a valve, a menu entry). It carries a small
// trigger sphere on the "InteractionPoint" layer that the player's body finds; while the player is near and
// nothing blocks the view, its buttons ring around it in the plane facing the viewer, the first at the top.
#pragma once
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/EventList.h"
#include "engine/core/Layers.h"
#include "engine/core/Ref.h"

namespace bw {

class InteractionButton;
class Transform;

class InteractionPoint : public Behaviour {
    BW_COMPONENT(InteractionPoint, Behaviour)
public:
    // Buttons read empty here only for the rest of a frame in which they were destroyed.
    const std::vector<Ref<InteractionButton>>& InteractionButtons() const { return _interactionButtons; }

    // Appends a button not yet held (hidden, armed off, owned by this point); either way a button of a
    // visible point is shown.
    void AddButton(InteractionButton* button);
    void RemoveButton(InteractionButton* button);
    bool HasButton(const InteractionButton* button) const;
    void RemoveAllButtons(bool destroyObjects);
    void ShowButtons();
    void HideButtons();
    bool ButtonsVisible() const { return _buttonsVisible; }
    // Whether something on the blocking layers, other than the point's own colliders, lies between the point
    // and `eyePosition`.
    bool IsObscured(const Vector3& eyePosition) const;

    // Puts the buttons on their ring around the point, facing `cameraPosition`.
    void LayOutButtons(const Vector3& cameraPosition);

    EventList OnShowButtons;
    EventList OnHideButtons;
    LayerMask blockingLayers() const { return _blockingLayers; }
    void SetBlockingLayers(LayerMask mask) { _blockingLayers = mask; }
    float buttonOffsetY() const { return _buttonOffsetY; }

    // A button going away on its own (destroyed with its scene or by code) leaves the list.
    void ForgetButton(const InteractionButton* button);

    static void DescribeFields(FieldTable& t) {
        t.Editor("_interactionButtons", &InteractionPoint::_interactionButtons);
        t.Editor("OnShowButtons", &InteractionPoint::OnShowButtons);
        t.Editor("OnHideButtons", &InteractionPoint::OnHideButtons);
        t.Editor("_buttonOffsetY", &InteractionPoint::_buttonOffsetY);
        t.Editor("_blockingLayers", &InteractionPoint::_blockingLayers);
    }

protected:
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Adopt(InteractionButton& button);
    void Detach(InteractionButton& button, bool destroyObject);

    std::vector<Ref<InteractionButton>> _interactionButtons;
    bool _buttonsVisible = false;
    float _buttonOffsetY = 0.5f;
    LayerMask _blockingLayers;
};

}  // namespace bw
