// The item in the world: taking it, and its state after a load.
#include "game/player/EquippableObject.h"

#include "engine/core/GameObject.h"
#include "game/player/Equipment.h"
#include "game/player/InteractionHelper.h"
#include "game/presentation/SoundManager.h"
#include "game/vr/MxDebugMenu.h"

namespace bw {

// Lets an item be taken from the world by its button or a debug command, and puts it back in the
// right state after a load. Both ways in meet in AddToEquipment, while AfterLoad reuses only
// Collect, so a load makes no sound and writes no save.
void EquippableObject::Awake() {
    SaveItem::Awake();
    if (!_equipmentObject.Object) _equipmentObject.Object = &gameObject();
    AddOnPostLoad([this] { AfterLoad(); });
}

void EquippableObject::Start() {
    if (!_interactionPoint) _interactionPoint = gameObject().GetComponentInChildren<InteractionPoint>();
    if (InteractionPoint* point = _interactionPoint.get()) {
        point->SetEnabled(true);
        Ref<EquippableObject> self = this;
        // The template is replaced by the button made from it.
        _buttonTakeItem = InteractionHelper::AddButtonToInteractionPoint(_buttonTakeItem.get(), point, [self] {
            if (self) self->AddToEquipment(true);
        }, 0.5f);
    }
    SaveItem::Start();
}

void EquippableObject::OnEnable() {
    Ref<EquippableObject> self = this;
    MxDebugMenu::AddCommand(CommandPath(), [self] {
        if (self) self->AddToEquipment(true);
    });
}

void EquippableObject::OnDisable() { MxDebugMenu::RemoveCommand(CommandPath()); }

void EquippableObject::AfterLoad() {
    if (!_collected) return;
    Equipment* e = Equipment::Instance();
    if (!e) return;
    // The held list is asked first, so an id in both lists comes back as held. A used item is only
    // hidden.
    if (e->WasCollected(_equipmentObject.ID)) {
        Collect();
        e->RestoreToEquipment(_equipmentObject);
    } else if (e->WasUsed(_equipmentObject.ID)) {
        Collect();
    }
}

void EquippableObject::AddToEquipment(bool spawnSound) {
    if (spawnSound) SpawnSound(SoundManager::SFX::GrabItem, &transform());
    Collect();
    if (Equipment* e = Equipment::Instance()) e->AddToEquipment(_equipmentObject);
    OnAddToEquipment();
    // Saved last, so that the collected flag and whatever OnAddToEquipment changed are already in
    // place.
    SaveState();
    MxDebugMenu::RemoveCommand(CommandPath());
}

void EquippableObject::Collect() {
    // Switched off separately because an override of HideInWorld may leave the object active.
    if (InteractionPoint* point = _interactionPoint.get()) point->SetEnabled(false);
    _collected = true;
    HideInWorld();
}

void EquippableObject::HideInWorld() { gameObject().SetActive(false); }

}  // namespace bw
