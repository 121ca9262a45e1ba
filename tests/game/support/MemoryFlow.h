// A play-through's store for save items without the game controller: states by id, every object "met";
// installed as the current play-through while it lives.
#pragma once
#include <map>
#include <string>

#include "engine/core/JsonUtility.h"
#include "game/core/GameFlow.h"
#include "game/core/SaveItem.h"

namespace bw::test {

class MemoryFlow : public GameFlow {
public:
    MemoryFlow() {
        current = this;
        GameFlow::SetLocator([]() -> GameFlow* { return current; });
    }
    ~MemoryFlow() {
        GameFlow::SetLocator(nullptr);
        current = nullptr;
    }
    bool ShouldObjectLoadState(const std::string& id) const override { return states.count(id) != 0; }
    void SetObjectMet(const std::string&) override {}
    std::string GetObjectState(const SaveItem& item) const override {
        auto it = states.find(item.UniqueID);
        return it == states.end() ? "" : it->second;
    }
    void SaveObject(const SaveItem& item) override {
        states[item.UniqueID] = SaveItem::CutOffUnnecessaryFields(item, JsonUtility::ToJson(item, true));
    }
    bool PlayerAlive() const override { return true; }
    void Respawn(bool) override {}
    bool IsExitPromptShown() const override { return false; }
    void HideExitPrompt() override {}

    std::map<std::string, std::string> states;
    static inline MemoryFlow* current = nullptr;
};

}  // namespace bw::test
