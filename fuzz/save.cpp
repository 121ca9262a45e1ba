// A saved object state: restored into a save item of the first zone, run a frame, saved again and the saved
// text read back. One item per input, picked by the input's hash (so an input always meets the same item):
// every item reads the same text, and restoring all twenty made an execution twenty times the work.
#include <algorithm>
#include <functional>
#include <vector>

#include "FuzzCommon.h"
#include "GameWorld.h"
#include "engine/core/JsonUtility.h"
#include "engine/core/Object.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Ref.h"
#include "engine/core/SceneManager.h"
#include "game/core/SaveItem.h"
#include "game/flow/GameController.h"

namespace {

// The save items by id, found again only when one of them has gone: finding them walks every object of the
// world, which was a third of an execution.
bw::SaveItem* ItemFor(std::string_view text) {
    static std::vector<bw::Ref<bw::SaveItem>> items;
    if (items.empty() || std::any_of(items.begin(), items.end(), [](const auto& r) { return !r; })) {
        std::vector<bw::SaveItem*> found;
        bw::Object::FindObjectsOfType<bw::SaveItem>(found, true);
        std::sort(found.begin(), found.end(), [](auto* a, auto* b) { return a->UniqueID < b->UniqueID; });
        items.assign(found.begin(), found.end());
    }
    if (items.empty()) return nullptr;
    return items[std::hash<std::string_view>()(text) % items.size()];
}

}  // namespace

// The world is made before the first input, so its start-up is not counted in that input's time limit.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    bw::fuzz::GameWorld::Get();
    bw::SceneManager::LoadSceneAdditive("TheBeginning");
    bw::fuzz::GameWorld::Get().Frames(5);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(bw::fuzz::Text(data, size));
    bw::SaveItem* item = ItemFor(text);
    if (!item) return 0;
    const std::string id = item->UniqueID;
    bw::PlayerPrefs::SetString(id + "_save", text);
    item->LoadState();
    bw::fuzz::GameWorld::Get().Frames(1);
    // The frame may have destroyed it (a restored state can say so): look again.
    item = ItemFor(text);
    if (!item || item->UniqueID != id) return 0;
    item->SaveState();
    if (bw::GameController* gc = bw::GameController::Instance()) {
        auto it = gc->objectsCurrentState().find(id + "_save");
        if (it != gc->objectsCurrentState().end()) bw::JsonUtility::FromJsonOverwrite(it->second, *item);
    }
    return 0;
}
