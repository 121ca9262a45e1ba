// The named physics layers the game relies on, each resolved by name once and cached.
#pragma once
#include <string_view>

namespace bw {

class LayerManager {
public:
    static int DefaultLayer();
    static int PlayerLayer();
    static int ZombieLayer();
    static int InteractionButtonLayer();
    static int InteractionPointLayer();
    static int WalletLayer();
    static int MovingPlatformLayer();
    static int FloatLayer();
    static int HeadLayer();
    static int BodyLayer();
    static int DoorLayer();
    static int EquipmentLayer();
    static int HintsLayer();
    static int EnemyInteractionLayer();
    static int PickupsLayer();
    static int SwitchLayer();

    // Forgets every cached index (the layer table of the content was reloaded or renamed).
    static void ResetCache();

private:
    static int Resolve(int& cached, std::string_view name);
};

}  // namespace bw
