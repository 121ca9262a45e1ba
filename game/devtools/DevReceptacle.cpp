// The development receptacle: the button, the judge, and a log line for every item it receives.
#include "game/devtools/DevReceptacle.h"

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "game/player/InteractionHelper.h"
#include "game/vr/MxDebugMenu.h"

namespace bw {

void DevReceptacle::Start() {
    // A point set in the scene file is kept; the search through the children runs when the field
    // is empty.
    if (!_interactionPoint) _interactionPoint = gameObject().GetComponentInChildren<InteractionPoint>();
    // The button and the debug command share this callback. It tests the Ref first, so a press
    // that comes after the component is gone does nothing.
    Ref<DevReceptacle> self = this;
    auto open = [self] {
        if (self) self->Open();
    };
    if (InteractionPoint* point = _interactionPoint.get())
        _buttonUse = InteractionHelper::AddButtonToInteractionPoint(_buttonUse.get(), point, open, 0.5f);
    MxDebugMenu::AddCommand(CommandPath(), open);
}

// The path is built anew from the object's name, so the name must still be what it was in Start
// for the command to be found.
void DevReceptacle::OnDestroy() { MxDebugMenu::RemoveCommand(CommandPath()); }

EquipmentOnUseReturn DevReceptacle::Judge(Equipment_ID id) const {
    // Tested first: if both fields hold the same item, the panel closes.
    if (id == _takesAndCloses) return EquipmentOnUseReturn::USED_AND_HIDE;
    if (id == _takesAndStaysOpen) return EquipmentOnUseReturn::USED_BUT_NO_HIDE;
    return EquipmentOnUseReturn::WRONG_ITEM;
}

void DevReceptacle::Open() {
    Equipment* e = Equipment::Instance();
    if (!e || e->IsShown) return;
    Ref<DevReceptacle> self = this;
    e->Show([self](Equipment_ID id) { return self ? self->Judge(id) : EquipmentOnUseReturn::WRONG_ITEM; },
            _target.get(),
            [self] {
                if (!self) return;
                ++self->_received;
                Debug::Log("DevReceptacle {0}: received an item", self->gameObject().name());
            },
            nullptr, nullptr, false);
}

}  // namespace bw
