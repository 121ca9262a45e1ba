// Destroys or deactivates its object a set time after it was enabled (one-shot effects, reused pool objects).
#include "game/core/DestroyInTime.h"

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Time.h"

namespace bw {

void DestroyInTime::FixedUpdate() {
    if (_destroyRequested) return;  // destruction waits for the end of the frame; later steps do nothing
    _timer += bw::Time::fixedDeltaTime();
    if (_timer < Time) return;
    if (RestoreParent) transform().SetParent(ParentToRestore.get());
    if (ShouldDestroy) {
        _destroyRequested = true;
        Object::Destroy(&gameObject());
    } else {
        gameObject().SetActive(false);
    }
}

}  // namespace bw
