// A saved object state: restored into every save item of the first zone, run a frame, saved again and the
// saved text read back.
#include <vector>

#include "FuzzCommon.h"
#include "GameWorld.h"
#include "engine/core/JsonUtility.h"
#include "engine/core/Object.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/SceneManager.h"
#include "game/core/SaveItem.h"
#include "game/flow/GameController.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        bw::fuzz::GameWorld::Get();
        bw::SceneManager::LoadSceneAdditive("TheBeginning");
        bw::fuzz::GameWorld::Get().Frames(5);
        return true;
    }();
    (void)once;
    const std::string text(bw::fuzz::Text(data, size));
    std::vector<bw::SaveItem*> items;
    bw::Object::FindObjectsOfType<bw::SaveItem>(items, true);
    for (bw::SaveItem* item : items) {
        bw::PlayerPrefs::SetString(item->UniqueID + "_save", text);
        item->LoadState();
    }
    bw::fuzz::GameWorld::Get().Frames(1);
    items.clear();
    bw::Object::FindObjectsOfType<bw::SaveItem>(items, true);
    for (bw::SaveItem* item : items) {
        item->SaveState();
        if (bw::GameController* gc = bw::GameController::Instance()) {
            auto it = gc->objectsCurrentState().find(item->UniqueID + "_save");
            if (it != gc->objectsCurrentState().end()) bw::JsonUtility::FromJsonOverwrite(it->second, *item);
        }
    }
    return 0;
}
