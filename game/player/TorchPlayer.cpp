// Stand-in torch: the lit flag, its snapshots and the developer commands that light or put it out.
#include "game/player/TorchPlayer.h"

#include "engine/base/Log.h"
#include "game/vr/MxDebugMenu.h"

namespace bw {

void TorchPlayer::Start() {
    _commandsRegistered = true;
    Ref<TorchPlayer> self = this;
    MxDebugMenu::AddCommand("Torch/Ignite " + gameObject().name(), [self] {
        if (self) self->Ignite();
    });
    MxDebugMenu::AddCommand("Torch/Extinguish " + gameObject().name(), [self] {
        if (self) self->Extinguish(true, false, false);
    });
}

void TorchPlayer::OnDestroy() {
    if (_commandsRegistered) {
        MxDebugMenu::RemoveCommand("Torch/Ignite " + gameObject().name());
        MxDebugMenu::RemoveCommand("Torch/Extinguish " + gameObject().name());
    }
    SaveableSingleton<TorchPlayer>::OnDestroy();
}

void TorchPlayer::Ignite() {
    _active = true;
    Debug::Log("Torch lit");
    SaveState();
}

void TorchPlayer::Extinguish(bool spawnSound, bool throwOff, bool instant) {
    bool was = _active;
    _active = false;
    if (was) Debug::Log("Torch put out");
    SaveState();
}

}  // namespace bw
