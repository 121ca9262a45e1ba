// The player's inventory. Items are taken from the world; a mechanism that wants one opens the panel of slots
// with its judge, the player aims at a slot (gaze, or the pointer when the gaze rests on the panel) and taps,
// and an accepted item flies to the mechanism and leaves the inventory. Remembers which items were ever
// taken and which were used, for the save.
#pragma once
#include <functional>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/Routine.h"
#include "engine/core/Transform.h"
#include "engine/render/UI.h"
#include "game/core/Singleton.h"
#include "game/player/EquipmentObject.h"
#include "game/player/EquipmentUIObject.h"

namespace bw {

class Equipment : public SaveableSingleton<Equipment> {
    BW_COMPONENT(Equipment, SaveableSingleton<Equipment>)
public:
    // After the rig has published this frame's head.
    static constexpr int ExecutionOrder = 10;

    using OnUseItemDelegate = std::function<EquipmentOnUseReturn(Equipment_ID)>;
    using PostAnimationDelegate = std::function<void()>;
    using OnHideDelegate = std::function<void()>;
    using OnEmptyEquipmentDelegate = std::function<void()>;

    static constexpr float RayLength = 10.0f;
    static constexpr float CloseBeyond = 1.5f;  // past the opening distance
    static constexpr float AfterFlightPause = 0.3f;

    OnUseItemDelegate OnUseItem;
    PostAnimationDelegate PostAnimation;
    OnHideDelegate OnHide;
    bool IsShown = false;
    bool IsAnimation = false;

    void Show(OnUseItemDelegate onUseItem, Transform* target, PostAnimationDelegate postAnimation, OnHideDelegate onHide,
              OnEmptyEquipmentDelegate onEmptyEquipment, bool shouldScaleObject);
    void SetTarget(Transform* target) { _targetTransform = target; }
    void Hide();
    void Use(Equipment_ID itemID);
    void Use(EquipmentUIObject* UIObject);

    void AddToEquipment(const EquipmentObject& newObject);
    // An item held at the last save comes back as its object loads: its id is already listed, so none is
    // appended, and an item already held (a zone entered again) is not added twice.
    void RestoreToEquipment(const EquipmentObject& heldObject);
    void RemoveFromEquipment(const EquipmentObject& objectToRemove);
    void RemoveFromEquipment(const GameObject* object);
    void RemoveFromEquipment(Equipment_ID id);
    bool Contains(const GameObject* object) const;
    bool Contains(Equipment_ID id) const;
    bool WasCollected(Equipment_ID id) const;
    bool WasUsed(Equipment_ID id) const;
    // Empties the held items; the id lists stay.
    void Clear();
    Vector3 GetRelativePositionToPlayer() const;
    // Forgets the id lists of an earlier play-through.
    void ResetSavedState();
    // The player died with the panel open: it closes at once, the flight stops where it is, and no callback
    // of the mechanism runs (its zone is about to go).
    void Abandon();

    // Aims with a ray: what the gaze and the pointer do every frame.
    void CastRay(const Vector3& origin, const Vector3& forward);

    // Read by the player, the pointer, tests and the debug menu.
    const std::vector<EquipmentObject>& objects() const { return _objects; }
    const std::vector<Equipment_ID>& objectsCollected() const { return _objectsCollected; }
    const std::vector<Equipment_ID>& usedObjects() const { return _usedObjects; }
    EquipmentUIObject* currentUIObject() const { return _currentUIObject.get(); }
    const std::vector<Ref<EquipmentUIObject>>& uiObjects() const { return _uiObjects; }
    bool shouldExit() const { return _shouldExit; }
    int maxItems() const { return _maxItems; }
    GameObject* panel() const { return _panel.get(); }
    Image* exitImage() const { return _exitImage.get(); }

    static void DescribeFields(FieldTable& t) {
        // Saved fields first: the cut-down text then has the layout the saves already hold.
        t.Serialized("_objectsCollected", &Equipment::_objectsCollected);
        t.Serialized("_usedObjects", &Equipment::_usedObjects);
        t.Editor("_panel", &Equipment::_panel, DoNotSave);
        t.Editor("_background", &Equipment::_background, DoNotSave);
        t.Editor("_uiObjects", &Equipment::_uiObjects, DoNotSave);
        t.Editor("_exitImage", &Equipment::_exitImage, DoNotSave);
        t.Editor("_itemName", &Equipment::_itemName, DoNotSave);
        t.Editor("_pointer", &Equipment::_pointer, DoNotSave);
        t.Editor("_distanceFromPlayer", &Equipment::_distanceFromPlayer, DoNotSave).Range(0.5f, 20);
        t.Editor("_rotationSpeed", &Equipment::_rotationSpeed, DoNotSave);
    }

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void FastTap();
    void RefreshSlots();
    void SetCurrent(EquipmentUIObject* slot);
    void EnterExitMode();
    void LeaveExitMode();
    void ShowItemName();
    Vector3 FlatForward();
    Transform* HeadForSound() const;
    Vector3 PlayerPosition() const;
    Routine FlyIn(Ref<EquipmentUIObject> slot, bool closeAfterwards);
    // Puts the model at the target, runs PostAnimation and removes the item: the end of a flight, whether it
    // ran its course or a close cut it short.
    void CompleteFlight();
    int FindObject(const EquipmentObject& o) const;
    void RemoveAt(int index);

    std::vector<EquipmentObject> _objects;
    Ref<GameObject> _panel;
    Ref<GameObject> _background;
    std::vector<Ref<EquipmentUIObject>> _uiObjects;
    Ref<Image> _exitImage;
    Ref<TextMesh> _itemName;
    Ref<Transform> _pointer;
    Ref<EquipmentUIObject> _currentUIObject;
    Ref<Transform> _targetTransform;
    float _distanceFromPlayer = 4;
    float _rotationSpeed = 15;
    float _exitTimer = 0;
    int _maxItems = 6;
    bool _shouldExit = false;
    bool _scaleObject = false;
    std::vector<Equipment_ID> _objectsCollected;
    std::vector<Equipment_ID> _usedObjects;

    bool _tapRegistered = false;
    Vector3 _lastFlatForward{0, 0, 1};
    // The flight under way: its routine, slot, item and recorded poses.
    Coroutine _flyIn;
    bool _flying = false;
    bool _completingFlight = false;
    Ref<EquipmentUIObject> _flightSlot;
    EquipmentObject _flightItem;
    Vector3 _p1, _s1;
    Quaternion _q1;
    std::vector<std::string> _itemNames;
};

}  // namespace bw
