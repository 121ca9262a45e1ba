// Stand-in for the equipment, to be replaced by the real one: the saved id lists, emptying the inventory, and
// whether the panel is open and where.
#pragma once
#include <vector>

#include "engine/math/Vector3.h"
#include "game/core/Singleton.h"

namespace bw {

enum class Equipment_ID {
    EID_Key = 0,
    EID_Lid = 1,
    EID_Picklock = 2,
    EID_ButtonPipe = 3,
    EID_GramophoneDisk = 4,
    EID_Coal = 5,
    EID_KeroseneLamp = 6,
    EID_SteamDoorCog = 7,
    EID_Explosives = 8,
    EID_AthanorPipe = 9,
    EID_KeyToOutdoors = 10,
};

class Equipment : public SaveableSingleton<Equipment> {
    BW_COMPONENT(Equipment, SaveableSingleton<Equipment>)
public:
    // Empties the held items; the id lists stay.
    void Clear() { _heldCount = 0; }
    bool WasCollected(Equipment_ID id) const;
    bool WasUsed(Equipment_ID id) const;
    // Forgets the id lists of an earlier play-through.
    void ResetSavedState() {
        _objectsCollected.clear();
        _usedObjects.clear();
    }
    // What the inventory holds now (the stand-in keeps only a count).
    int heldCount() const { return _heldCount; }
    void Collect(Equipment_ID id);
    // The panel: the stand-in only knows whether it is open and where it floats.
    bool IsShown() const { return _isShown; }
    void Show(const Vector3& panelPosition) {
        _isShown = true;
        _panelPosition = panelPosition;
    }
    void Hide() { _isShown = false; }
    const Vector3& PanelPosition() const { return _panelPosition; }

    static void DescribeFields(FieldTable& t) {
        t.Serialized("_objectsCollected", &Equipment::_objectsCollected);
        t.Serialized("_usedObjects", &Equipment::_usedObjects);
    }

private:
    std::vector<Equipment_ID> _objectsCollected;
    std::vector<Equipment_ID> _usedObjects;
    int _heldCount = 0;
    bool _isShown = false;
    Vector3 _panelPosition;
};

}  // namespace bw
