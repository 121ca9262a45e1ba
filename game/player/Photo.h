// A picture the player notices: the first time his gaze rests on it from within 3 units, its hint shows (both
// of its texts), and then it stays quiet for the rest of the game (its switched-off state is saved).
#pragma once
#include "game/core/SaveItem.h"

namespace bw {

class Photo : public SaveItem {
    BW_COMPONENT(Photo, SaveItem)
public:
    static constexpr const char* HINT_KEY = "photo-saw";
    static constexpr float RAY_LENGTH = 3.0f;

protected:
    void Update() override;
};

}  // namespace bw
