#include "game/player/PickupBase.h"

#include "game/player/RemotePointer.h"

namespace bw {

void PickupBase::Pickup(RemotePointer* pointer) {
    _pickedUp = true;
    _pointer = pointer;
    if (pointer) pointer->LockDistance();
}

void PickupBase::Drop() {
    _pickedUp = false;
    if (RemotePointer* pointer = _pointer.get()) pointer->UnlockDistance();
    _pointer.Reset();
}

}  // namespace bw
