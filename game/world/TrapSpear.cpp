// Stand-in spear: the reset the respawn asks for.
#include "game/world/TrapSpear.h"

#include <vector>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"

namespace bw {

void TrapSpear::ResetSpear() {
    ++_resets;
    Debug::LogWithContext(gameObject().path(), "spear reset");
}

void TrapSpear::ResetSpearsUnder(GameObject& root) {
    std::vector<TrapSpear*> spears;
    root.GetComponentsInChildren<TrapSpear>(spears, true);
    for (TrapSpear* spear : spears) {
        if (&spear->gameObject() == &root) continue;  // a spear is stuck in the body, never the body itself
        spear->transform().SetParent(nullptr, true);
        spear->ResetSpear();
        spear->gameObject().SetActive(false);
    }
}

}  // namespace bw
