// An item lying in the world: its take button puts it into the equipment, and after a load it puts itself
// back where the save left it (held again, or gone for good once used).
#pragma once
#include "engine/core/Ref.h"
#include "game/core/SaveItem.h"
#include "game/player/EquipmentObject.h"
#include "game/player/InteractionButton.h"
#include "game/player/InteractionPoint.h"

namespace bw {

class EquippableObject : public SaveItem {
    BW_COMPONENT(EquippableObject, SaveItem)
public:
    const EquipmentObject& equipmentObject() const { return _equipmentObject; }
    bool collected() const { return _collected; }
    InteractionPoint* GetInteractionPoint() const { return _interactionPoint.get(); }

    // Takes the item (what the take button and the debug command do).
    void AddToEquipment(bool spawnSound);

    static void DescribeFields(FieldTable& t) {
        t.Editor("_equipmentObject", &EquippableObject::_equipmentObject, DoNotSave);
        t.Editor("_buttonTakeItem", &EquippableObject::_buttonTakeItem, DoNotSave);
        t.Editor("_interactionPoint", &EquippableObject::_interactionPoint, DoNotSave);
        t.Serialized("_collected", &EquippableObject::_collected);
    }

protected:
    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

    void Collect();
    // What a taken item does in the world: the base hides it; a key that still has to play out overrides it.
    virtual void HideInWorld();
    virtual void OnAddToEquipment() {}

    EquipmentObject _equipmentObject;
    Ref<InteractionButton> _buttonTakeItem;
    Ref<InteractionPoint> _interactionPoint;
    bool _collected = false;

private:
    std::string CommandPath() const { return "Equippables/Take " + gameObject().name(); }
    void AfterLoad();
};

}  // namespace bw
