// The named physics layers the game relies on, each resolved by name once and cached.
#include "game/core/LayerManager.h"

#include "engine/core/Layers.h"

namespace bw {

namespace {
// One slot per property; -1 means "not looked up yet" (an unknown name stays -1 and is asked again).
enum Slot {
    // Each name is an index into g_cache, so kSlotCount has to stay last to give the array its
    // size.
    kDefault, kPlayer, kZombie, kInteractionButton, kInteractionPoint, kWallet, kMovingPlatform, kFloat, kHead,
    kBody, kDoor, kEquipment, kHints, kEnemyInteraction, kPickups, kSwitch, kSlotCount
};
// A new slot needs another -1 here. An omitted initialiser becomes 0, which Resolve would take for
// an already resolved layer 0 and never look up.
int g_cache[kSlotCount] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
}  // namespace

// Takes the slot by reference, so the looked-up index is written straight into g_cache and later
// calls skip the name search.
int LayerManager::Resolve(int& cached, std::string_view name) {
    if (cached == -1) cached = LayerMask::NameToLayer(name);
    return cached;
}

// Afterwards each getter looks its name up again on its next call. Indices that callers stored
// themselves are not refreshed.
void LayerManager::ResetCache() {
    for (int& c : g_cache) c = -1;
}

// Each getter pairs one slot with one name. If two getters shared a slot, whichever ran first
// would decide the answer for both. Check for -1 before shifting by a result to build a mask.
int LayerManager::DefaultLayer() { return Resolve(g_cache[kDefault], "Default"); }
int LayerManager::PlayerLayer() { return Resolve(g_cache[kPlayer], "Player"); }
int LayerManager::ZombieLayer() { return Resolve(g_cache[kZombie], "Zombie"); }
int LayerManager::InteractionButtonLayer() { return Resolve(g_cache[kInteractionButton], "InteractionButton"); }
int LayerManager::InteractionPointLayer() { return Resolve(g_cache[kInteractionPoint], "InteractionPoint"); }
int LayerManager::WalletLayer() { return Resolve(g_cache[kWallet], "Wallet"); }
int LayerManager::MovingPlatformLayer() { return Resolve(g_cache[kMovingPlatform], "MovingPlatform"); }
int LayerManager::FloatLayer() { return Resolve(g_cache[kFloat], "Float"); }
int LayerManager::HeadLayer() { return Resolve(g_cache[kHead], "Head"); }
int LayerManager::BodyLayer() { return Resolve(g_cache[kBody], "Body"); }
int LayerManager::DoorLayer() { return Resolve(g_cache[kDoor], "Door"); }
int LayerManager::EquipmentLayer() { return Resolve(g_cache[kEquipment], "Equipment"); }
int LayerManager::HintsLayer() { return Resolve(g_cache[kHints], "Hints"); }
int LayerManager::EnemyInteractionLayer() { return Resolve(g_cache[kEnemyInteraction], "EnemyInteraction"); }
int LayerManager::PickupsLayer() { return Resolve(g_cache[kPickups], "Pickups"); }
int LayerManager::SwitchLayer() { return Resolve(g_cache[kSwitch], "Switch"); }

}  // namespace bw
