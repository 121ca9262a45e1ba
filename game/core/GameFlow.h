// GameFlow: what the lower game folders ask of the play-through without knowing the game controller above them.
#pragma once
#include <string>

#include "engine/math/Vector3.h"

namespace bw {

class SaveItem;

// The game controller (game/flow) is the one implementation; it installs the locator when its file is linked in,
// so GameFlow::Current() finds the controller exactly as GameController::Instance() does.
class GameFlow {
public:
    // The running play-through, or null when no controller is in the loaded scenes.
    static GameFlow* Current() { return _locator ? _locator() : nullptr; }
    using Locator = GameFlow* (*)();
    static void SetLocator(Locator locator) { _locator = locator; }

    // Store access for save items: whether the item was met in this play-through, its state, its snapshot.
    virtual bool ShouldObjectLoadState(const std::string& uniqueID) const = 0;
    virtual void SetObjectMet(const std::string& uniqueID) = 0;
    virtual std::string GetObjectState(const SaveItem& item) const = 0;
    virtual void SaveObject(const SaveItem& item) = 0;
    // True while a player exists and is not dead: an unloading zone then snapshots its objects.
    virtual bool PlayerAlive() const = 0;

    // The player died: fade, reload the last checkpoint (or restart a new game) and put the player back.
    virtual void Respawn(bool showBlood) = 0;

    // The exit prompt (a panel of the flow above the player): it takes the gaze while shown, and a death
    // closes it before the zones whose objects it may call into unload.
    virtual bool IsExitPromptShown() const = 0;
    virtual void HideExitPrompt() = 0;
    // Where the prompt's panel stands, for the pointer's line to end on it; false when there is none.
    virtual bool ExitPromptPosition(Vector3& position) const { return false; }

protected:
    ~GameFlow() = default;

private:
    static inline Locator _locator = nullptr;
};

}  // namespace bw
