// Stand-in for the carried torch, to be replaced by the real one: its saved lit flag, lighting and putting out.
#pragma once
#include "game/core/Singleton.h"

namespace bw {

class TorchPlayer : public SaveableSingleton<TorchPlayer> {
    BW_COMPONENT(TorchPlayer, SaveableSingleton<TorchPlayer>)
public:
    bool IsActive() const { return _active; }
    // Lighting and putting out snapshot the torch at once, as the real torch does.
    void Ignite();
    void Extinguish(bool spawnSound, bool throwOff, bool instant);
    void ResetSavedState() { _active = false; }

    static void DescribeFields(FieldTable& t) { t.Serialized("_active", &TorchPlayer::_active); }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    bool _active = false;
    bool _commandsRegistered = false;
};

}  // namespace bw
