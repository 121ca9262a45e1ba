// The layer name table: the game's layers at fixed indices, plus the built-in "Ignore Raycast".
#include "engine/core/Layers.h"

namespace bw {

// Holds the 32 layer names in one table, built on first use and shared by the lookups, the mask
// builder and the renaming call. Indices without a name hold an empty string.
std::array<std::string, 32>& LayerMask::table() {
    static std::array<std::string, 32> names = [] {
        std::array<std::string, 32> n{};
        n[0] = "Default";
        n[1] = "TransparentFX";
        n[2] = "Ignore Raycast";
        n[4] = "Water";
        n[5] = "UI";
        n[8] = "Player";
        n[9] = "Zombie";
        n[10] = "InteractionButton";
        n[11] = "InteractionPoint";
        n[12] = "Wallet";
        n[13] = "MovingPlatform";
        n[14] = "Float";
        n[15] = "Head";
        n[16] = "Body";
        n[17] = "Door";
        n[18] = "Equipment";
        n[19] = "Hints";
        n[20] = "EnemyInteraction";
        n[21] = "Pickups";
        n[22] = "Switch";
        return n;
    }();
    return names;
}

int LayerMask::NameToLayer(std::string_view name) {
    // Unnamed slots are empty strings, so without this check an empty name would match the first
    // of them, index 3 in the built-in table.
    if (name.empty()) return -1;
    auto& t = table();
    // If two layers share a name, the lower index wins.
    for (int i = 0; i < 32; ++i)
        if (t[i] == name) return i;
    return -1;
}

std::string_view LayerMask::LayerToName(int layer) {
    if (layer < 0 || layer >= 32) return {};
    return table()[layer];
}

LayerMask LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    int32_t v = 0;
    for (auto n : names) {
        int l = NameToLayer(n);
        // Water and Player give 1 << 4 | 1 << 8 = 272. Unknown names add no bit.
        if (l >= 0) v |= int32_t(1u << l);
    }
    return LayerMask(v);
}

void LayerMask::SetLayerName(int layer, std::string name) {
    if (layer >= 0 && layer < 32) table()[layer] = std::move(name);
}

}  // namespace bw
