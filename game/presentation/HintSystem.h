// Stand-in for the hint system, to be replaced by the real one: a requested hint is only written to the log.
#pragma once
#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "game/core/Singleton.h"

namespace bw {

class HintSystem : public Singleton<HintSystem> {
    BW_COMPONENT(HintSystem, Singleton<HintSystem>)
public:
    void ShowHint(const std::string& key, bool waitToCloseEquipment) {
        _shown.push_back(key);
        Debug::Log("Hint shown: {0}", key);
    }
    const std::vector<std::string>& shownKeys() const { return _shown; }

private:
    std::vector<std::string> _shown;
};

}  // namespace bw
