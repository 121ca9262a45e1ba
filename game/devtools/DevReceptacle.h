// A stand-in mechanism for trying the equipment in the development zone: its use button opens the panel with
// a judge that takes one item and closes, takes another and stays open, and refuses the rest.
#pragma once
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "game/player/Equipment.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionPoint.h"

namespace bw {

class DevReceptacle : public Behaviour {
    BW_COMPONENT(DevReceptacle, Behaviour)
public:
    void Open();
    EquipmentOnUseReturn Judge(Equipment_ID id) const;
    int received() const { return _received; }

    static void DescribeFields(FieldTable& t) {
        t.Editor("_interactionPoint", &DevReceptacle::_interactionPoint);
        t.Editor("_buttonUse", &DevReceptacle::_buttonUse);
        t.Editor("_target", &DevReceptacle::_target);
        t.Editor("_takesAndCloses", &DevReceptacle::_takesAndCloses);
        t.Editor("_takesAndStaysOpen", &DevReceptacle::_takesAndStaysOpen);
    }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    std::string CommandPath() const { return "Dev/Open " + gameObject().name(); }

    Ref<InteractionPoint> _interactionPoint;
    Ref<InteractionButton> _buttonUse;
    Ref<Transform> _target;
    Equipment_ID _takesAndCloses = Equipment_ID::EID_Key;
    Equipment_ID _takesAndStaysOpen = Equipment_ID::EID_Coal;
    int _received = 0;
};

}  // namespace bw
