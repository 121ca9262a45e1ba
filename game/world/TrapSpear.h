// Stand-in for the spear of a spear trap, to be replaced by the real trap: only what the player's respawn
// asks of a spear stuck in the body (put back into its trap's rest state, logged and counted).
#pragma once
#include "engine/core/Behaviour.h"

namespace bw {

class TrapSpear : public Behaviour {
    BW_COMPONENT(TrapSpear, Behaviour)
public:
    void ResetSpear();
    int resetCount() const { return _resets; }

    // Every spear under `root` (the player's body, the rig) is detached, reset and switched off.
    static void ResetSpearsUnder(GameObject& root);

private:
    int _resets = 0;
};

}  // namespace bw
