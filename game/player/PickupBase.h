// Stand-in for the pickups, to be replaced by the real ones: an object the pointer remote can highlight, pick
// up and drop; the stand-in only keeps its highlight and whether it is held, and does not move. Held, it locks
// the pointer's line at its length, as a real held pickup does.
#pragma once
#include "engine/core/Behaviour.h"
#include "engine/core/Ref.h"

namespace bw {

class RemotePointer;

class PickupBase : public Behaviour {
    BW_COMPONENT(PickupBase, Behaviour)
public:
    // 1 lit, 0 dark.
    virtual void Highlight(float value) { _highlight = value; }
    virtual void Pickup(RemotePointer* pointer);
    virtual void Drop();
    bool IsPickedUp() const { return _pickedUp; }
    float highlight() const { return _highlight; }
    RemotePointer* holder() const { return _pointer.get(); }

private:
    float _highlight = 0;
    bool _pickedUp = false;
    Ref<RemotePointer> _pointer;
};

}  // namespace bw
