// A start pose for the player: the first placer to run in the first half second of the game puts the player
// on it (movement blocked while the screen comes up from black); one marked to place every time does it once
// more whenever it runs.
#pragma once
#include "engine/core/Behaviour.h"

namespace bw {

class PlayerPlacer : public Behaviour {
    BW_COMPONENT(PlayerPlacer, Behaviour)
public:
    // The game's clock before which a placer places without being marked.
    static constexpr float PLACE_WINDOW = 0.5f;

    // Whether some placer has placed the player in this run (shared by all of them).
    static bool Placed() { return _placed; }
    // Forgets that: a fresh run (tests that start several in one process).
    static void ResetPlaced() { _placed = false; }

    static void DescribeFields(FieldTable& t) { t.Editor("_placeEveryTime", &PlayerPlacer::_placeEveryTime); }

protected:
    void Update() override;

private:
    bool _placeEveryTime = false;
    static inline bool _placed = false;
};

}  // namespace bw
