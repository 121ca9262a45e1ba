// CheckpointTrigger: the volume that sets the respawn point and writes the whole save, once per play-through.
#pragma once
#include <string>
#include <vector>

#include "engine/core/Ref.h"
#include "game/core/SaveItem.h"

namespace bw {

class ContentCheck;

class Player;

class CheckpointTrigger : public SaveItem {
    BW_COMPONENT(CheckpointTrigger, SaveItem)
public:
    // The zones whose volumes overlap the checkpoint's box (twice its collider's size), in hit order.
    std::vector<std::string> CastForZones() const;
    void SaveGameState(Player* player);
    void ColliderEntered(GameObject& other);
    bool wasEverTriggered() const { return _wasEverTriggered; }

    // Content rules checked by the content checker (see engine/core/ContentCheck.h).
    static void CheckContent(const CheckpointTrigger& self, ContentCheck& check);
    static void DescribeFields(FieldTable& t) {
        t.Editor("_objectsToSave", &CheckpointTrigger::_objectsToSave, DoNotSave);
        t.Serialized("_wasEverTriggered", &CheckpointTrigger::_wasEverTriggered);
    }

protected:
    void OnTriggerEnter(Collider& other) override;

private:
    std::vector<Ref<SaveItem>> _objectsToSave;
    bool _wasEverTriggered = false;
};

// Stand-in for the finale (the exploding wall), to be replaced by the real one: walking in, or the debug
// command "Progression/Set explosives", finishes the game.
class FinishGameTrigger : public Behaviour {
    BW_COMPONENT(FinishGameTrigger, Behaviour)
public:
    void Finish();

protected:
    void Start() override;
    void OnDestroy() override;
    void OnTriggerEnter(Collider& other) override;

private:
    bool _registered = false;
    bool _used = false;
};

}  // namespace bw
