// The equipment: opening and closing the panel, aiming at its slots, judging and flying an item in, and the
// held items with their saved id lists.
#include "game/player/Equipment.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "engine/base/Log.h"
#include "engine/core/GameObject.h"
#include "engine/core/Resources.h"
#include "engine/core/Time.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Physics.h"
#include "game/core/LayerManager.h"
#include "game/core/MxMath.h"
#include "game/core/TimeManager.h"
#include "game/player/Player.h"
#include "game/presentation/HintSystem.h"
#include "game/presentation/SoundManager.h"
#include "game/vr/MxRemoteController.h"
#include "game/vr/VRController.h"

namespace bw {

namespace {
// The enum value is the index into the name list; a value outside it, as from damaged data, gives
// "?" instead of reading past the end.
const char* NameOf(Equipment_ID id) {
    auto names = BwEnumNames(static_cast<const Equipment_ID*>(nullptr));
    return size_t(id) < names.size() ? names[size_t(id)] : "?";
}
const char* NameOf(EquipmentOnUseReturn r) {
    auto names = BwEnumNames(static_cast<const EquipmentOnUseReturn*>(nullptr));
    return size_t(r) < names.size() ? names[size_t(r)] : "?";
}
void ShowHint(const char* key) {
    if (HintSystem* h = HintSystem::Instance()) h->ShowHint(key, false);
}
// The product of the local scales of `t` and all its ancestors.
Vector3 ChainScale(const Transform* t) {
    // Multiplied axis by axis without regard to rotation: a local 0.5 under a parent of 2 gives 1.
    // Null gives one on each axis, which serves a model without a parent.
    Vector3 s = Vector3::one();
    for (; t; t = t->parent()) s = Vector3::Scale(s, t->localScale());
    return s;
}
}  // namespace

void Equipment::Awake() {
    // The newer equipment wins: a second player scene's replaces the first.
    if (InstanceExists()) {
        Equipment* older = Instance();
        if (older && older != this) Object::Destroy(&older->gameObject());
    }
    SaveableSingleton<Equipment>::Awake();
}

void Equipment::OnDestroy() {
    // The tap event is registered in Start() only when a controller was there, so the flag tells
    // whether there is anything to take back.
    if (_tapRegistered)
        if (VRController* vr = VRController::Instance()) vr->RemoveFastTapEvent({this, &Equipment::FastTap});
    // The older instance destroyed for a newer one must not take the newer one's registration with it.
    if (InstanceExists() && Instance() == this) SaveableSingleton<Equipment>::OnDestroy();
}

void Equipment::Start() {
    SaveableSingleton<Equipment>::Start();
    if (_panel) _panel->SetActive(false);
    IsShown = false;
    OnUseItem = nullptr;
    IsAnimation = false;
    // Empty references are dropped first, so _maxItems counts slots that can really show an item.
    std::erase_if(_uiObjects, [](const Ref<EquipmentUIObject>& s) { return !s; });
    _maxItems = int(_uiObjects.size());
    if (_maxItems == 0) {
        Debug::LogError("Max items = 0");
        return;
    }
    if (!_panel) {
        Debug::LogError("Equipment {0}: no panel object is set; the equipment cannot open", gameObject().path());
        // Zero slots send Show() down its empty branch, so it never reaches the code that uses the
        // missing panel.
        _maxItems = 0;
        return;
    }
    if (VRController* vr = VRController::Instance()) {
        vr->AddFastTapEvent({this, &Equipment::FastTap});
        _tapRegistered = true;
    }
    // Each line is a key and then the name. The name's words are joined with single spaces, so
    // extra blanks vanish. Keys matching no enum name are skipped, and for a repeated key the last
    // line wins. Without the file _itemNames stays empty and ShowItemName() shows no text.
    if (auto text = Resources::LoadText("text/items_en")) {
        _itemNames.assign(Equipment_ID_Count, std::string());
        std::istringstream lines(text->text);
        std::string line;
        auto names = BwEnumNames(static_cast<const Equipment_ID*>(nullptr));
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string key, word, name;
            if (!(words >> key)) continue;
            while (words >> word) name += (name.empty() ? "" : " ") + word;
            for (size_t i = 0; i < names.size(); ++i)
                if (key == names[i]) _itemNames[i] = name;
        }
    }
}

// ---- opening and closing ----

Vector3 Equipment::FlatForward() {
    Vector3 f = Vector3::forward();
    if (VRController* vr = VRController::Instance()) f = vr->Forward();
    f.y = 0;
    // Looking straight down or up leaves no heading: the last one stands.
    if (f.sqrMagnitude() > 1e-6f) _lastFlatForward = f.normalized();
    return _lastFlatForward;
}

Transform* Equipment::HeadForSound() const {
    if (Player* p = Player::Instance()) {
        if (Transform* head = p->HeadTransform()) return head;
        return &p->transform();
    }
    return nullptr;
}

Vector3 Equipment::PlayerPosition() const {
    if (Player* p = Player::Instance()) return p->transform().position();
    if (VRController* vr = VRController::Instance()) return vr->transform().position();
    return Vector3::zero();
}

void Equipment::Show(OnUseItemDelegate onUseItem, Transform* target, PostAnimationDelegate postAnimation,
                     OnHideDelegate onHide, OnEmptyEquipmentDelegate onEmptyEquipment, bool shouldScaleObject) {
    // The delegates are stored before the test for an empty equipment, so that Hide() in that
    // branch calls the new onHide; onEmptyEquipment follows it.
    OnUseItem = std::move(onUseItem);
    _targetTransform = target;
    PostAnimation = std::move(postAnimation);
    OnHide = std::move(onHide);
    _scaleObject = shouldScaleObject;
    if (_objects.empty() || _maxItems == 0) {
        ShowHint("equipment-empty");
        Hide();
        if (onEmptyEquipment) onEmptyEquipment();
        return;
    }
    SpawnSound(SoundManager::SFX::EquipmentOpen, HeadForSound());
    const Vector3 f = FlatForward();  // also keeps the heading for a look straight down
    Vector3 origin = PlayerPosition();
    if (VRController* vr = VRController::Instance()) origin = vr->transform().position();
    Transform& panel = _panel->transform();
    // Placed on the flattened heading, so the panel stands level with the origin however far the
    // head is tilted, and turned back to face the player.
    panel.SetPositionAndRotation(origin + f * _distanceFromPlayer, Quaternion::LookRotation(-f));
    _panel->SetActive(true);
    IsShown = true;
    // Fills the slots from the held items, which may have changed while the panel was closed,
    // since changes then do not refresh them.
    RefreshSlots();
    _shouldExit = false;
    _exitTimer = 0;
    if (_background) _background->SetActive(true);
    if (_exitImage) _exitImage->gameObject().SetActive(false);
    SetCurrent(nullptr);
}

void Equipment::Hide() {
    // A close during the flight (the Back button) still hands the item over: the mechanism's next step
    // must run, or the item would be spent and the mechanism stuck.
    if (_flying) {
        // The coroutine is stopped first, so it cannot go on to move the model or close the panel
        // a second time after CompleteFlight() has done its final step.
        StopCoroutine(_flyIn);
        CompleteFlight();
    }
    // The close sound depends on items still being held, so closing after the last one has gone is
    // silent.
    if (!_objects.empty()) SpawnSound(SoundManager::SFX::EquipmentClose, HeadForSound());
    if (_panel) _panel->SetActive(false);
    IsShown = false;
    if (_exitImage) {
        _exitImage->SetColor(Color::white());
        _exitImage->gameObject().SetActive(false);
    }
    if (_itemName) _itemName->SetText("");
    SetCurrent(nullptr);
    _targetTransform.Reset();
    PostAnimation = nullptr;
    // The flight's own close keeps input off for its short pause.
    if (!_completingFlight) IsAnimation = false;
    const size_t n = std::min(_objects.size(), _uiObjects.size());
    for (size_t i = 0; i < n; ++i)
        if (_uiObjects[i]) _uiObjects[i]->ResetPosition();
    // Moved out and cleared before the call, because the callback may open the panel again through
    // Show(), and clearing afterwards would wipe the delegate just set.
    OnHideDelegate onHide = std::move(OnHide);
    OnHide = nullptr;
    if (onHide) onHide();
}

// Closes without handing anything over: unlike Hide(), it drops the delegates without calling
// them, and an item in flight stays among the held ones. Used when the mechanism behind the panel
// may be going away.
void Equipment::Abandon() {
    if (!IsShown && !_flying && !IsAnimation) return;
    StopCoroutine(_flyIn);
    _flying = false;
    _completingFlight = false;
    _flightSlot.Reset();
    OnUseItem = nullptr;
    PostAnimation = nullptr;
    OnHide = nullptr;
    _targetTransform.Reset();
    if (_panel) _panel->SetActive(false);
    if (_exitImage) _exitImage->gameObject().SetActive(false);
    if (_itemName) _itemName->SetText("");
    SetCurrent(nullptr);
    IsShown = false;
    IsAnimation = false;
    for (auto& s : _uiObjects)
        if (s) s->ResetPosition();
}

void Equipment::RefreshSlots() {
    // Only the slots whose state changes are switched: each switch takes its collider out of the world or
    // puts it back.
    const size_t n = std::min(_objects.size(), size_t(std::max(_maxItems, 0)));
    // Slot i shows held item i: with 3 items and 5 slots, slots 0 to 2 are filled and 3 and 4 are
    // switched off. Items beyond the number of slots stay held but unseen until earlier ones are
    // removed.
    for (size_t i = 0; i < _uiObjects.size(); ++i) {
        EquipmentUIObject* slot = _uiObjects[i].get();
        if (!slot) continue;
        if (i >= n) {
            slot->HasObject = false;
            if (slot->gameObject().activeSelf()) slot->gameObject().SetActive(false);
            continue;
        }
        slot->Object = _objects[i];
        slot->HasObject = true;
        slot->Initialize();
        if (!slot->gameObject().activeSelf()) slot->gameObject().SetActive(true);
    }
}

// ---- aiming ----

void Equipment::SetCurrent(EquipmentUIObject* slot) {
    // Called every frame by the aiming, so an unchanged slot returns early and its highlight is
    // not started again. The name is shown last because ShowItemName() reads the new current slot.
    EquipmentUIObject* previous = _currentUIObject.get();
    if (previous == slot) return;
    if (previous) previous->DisableHighlight();
    _currentUIObject = slot;
    if (slot) slot->ShowHighlight(1);
    ShowItemName();
}

void Equipment::ShowItemName() {
    if (!_itemName) return;
    EquipmentUIObject* slot = _currentUIObject.get();
    if (!slot || !slot->HasObject) {
        _itemName->SetText("");
        return;
    }
    const size_t id = size_t(slot->Object.ID);
    _itemName->SetText(id < _itemNames.size() ? _itemNames[id] : std::string());
}

void Equipment::EnterExitMode() {
    // CastRay() comes here in each frame that misses; returning early keeps _exitTimer running, or
    // the exit image would stay at the start of its fade.
    if (_shouldExit) return;
    _shouldExit = true;
    _exitTimer = 0;
    if (_exitImage) _exitImage->gameObject().SetActive(true);
}

void Equipment::LeaveExitMode() {
    _shouldExit = false;
    if (_exitImage) _exitImage->gameObject().SetActive(false);
}

void Equipment::CastRay(const Vector3& origin, const Vector3& forward) {
    RaycastHit hit;
    // The mask is one bit, so objects on other layers neither block the ray nor count as hits.
    const int mask = 1 << LayerManager::EquipmentLayer();
    if (Physics::Raycast(origin, forward, hit, RayLength, mask, QueryTriggerInteraction::Collide) && hit.collider) {
        EquipmentUIObject* slot = hit.collider->gameObject().GetComponentInParent<EquipmentUIObject>();
        // A hit on a slot without an item aims at nothing, but it still counts as looking at the
        // panel and so leaves exit mode.
        if (slot && !slot->HasObject) slot = nullptr;
        SetCurrent(slot);
        LeaveExitMode();
    } else {
        SetCurrent(nullptr);
        EnterExitMode();
    }
}

void Equipment::Update() {
    // Called for its side effect: the last usable heading stays fresh while the panel is closed,
    // ready for a Show() made while looking straight down.
    FlatForward();
    if (IsShown) {
        // A death closes the panel before the mechanism behind it unloads.
        if (Player* p = Player::Instance(); p && p->IsDead()) {
            Abandon();
            return;
        }
    }
    if (!IsShown || IsAnimation) return;
    VRController* vr = VRController::Instance();
    Transform* camera = vr ? vr->CameraTransform() : nullptr;
    if (camera) {
        CastRay(camera->position(), vr->Forward());
        // The head's ray decides first. The remote's pointer is tried only when that ray met the
        // panel without finding a filled slot, so looking away from the panel means exit whatever
        // the remote points at.
        if (!_shouldExit) {
            if (!_currentUIObject && _pointer) {
                MxRemoteController* remote = MxRemoteController::Instance();
                if (remote && remote->IsConnected()) CastRay(_pointer->position(), _pointer->forward());
            }
            // Whatever the pointer found, it never sends the panel into exit mode.
            LeaveExitMode();
        }
    }
    const float dt = TimeManager::deltaTime();
    if (EquipmentUIObject* slot = _currentUIObject.get()) slot->Rotate(Vector3(0, _rotationSpeed * dt, 0), Space::World);
    if (_shouldExit) {
        if (_exitImage) {
            // The opacity 1 - sin²(3t) starts full at t = 0, reaches zero near t = 0.52 and is
            // full again near 1.05, so the image pulses smoothly.
            const float s = std::sin(3 * _exitTimer);
            _exitImage->SetColor(Color(1, 1, 1, 1 - s * s));
        }
        _exitTimer += dt;
    }
    // The panel stays where it was opened, so a player who walks away from it closes it;
    // CloseBeyond is the slack allowed on top of the opening distance.
    if (_panel && Vector3::Distance(PlayerPosition(), _panel->transform().position()) > _distanceFromPlayer + CloseBeyond)
        Hide();
}

void Equipment::FastTap() {
    if (!IsShown || IsAnimation) return;
    // In exit mode no slot is current, and Hide() clears the current slot as well, so one tap
    // either closes the panel or uses an item, not both.
    if (_shouldExit) Hide();
    EquipmentUIObject* slot = _currentUIObject.get();
    if (slot && slot->HasObject) Use(slot->Object.ID);
}

// ---- using ----

void Equipment::Use(EquipmentUIObject* UIObject) {
    if (!UIObject || !UIObject->HasObject) return;
    // Made current first, so that the use by id picks this very slot even when another one shows
    // an item of the same id.
    SetCurrent(UIObject);
    Use(UIObject->Object.ID);
}

void Equipment::Use(Equipment_ID itemID) {
    if (!OnUseItem) return;
    // The slot the use is about: the aimed one, or (a use by id, with nothing aimed) the first showing it.
    EquipmentUIObject* slot = _currentUIObject.get();
    // An aimed slot with another item does not count, or the wrong model would react and fly.
    if (slot && (!slot->HasObject || slot->Object.ID != itemID)) slot = nullptr;
    if (!slot)
        for (auto& s : _uiObjects)
            if (s && s->HasObject && s->gameObject().activeSelf() && s->Object.ID == itemID) {
                slot = s.get();
                break;
            }
    const EquipmentOnUseReturn r = OnUseItem(itemID);
    Debug::Log("Equipment: {0} judged {1}", NameOf(itemID), NameOf(r));
    if (r == EquipmentOnUseReturn::WRONG_ITEM) {
        if (slot) slot->WrongUse();
        ShowHint("equipment-wrongItem");
        return;
    }
    if (slot) slot->GoodUse();
    // The item the use is about: the slot's, or the first held one of that id.
    EquipmentObject item;
    // The item is copied out of the slot or the list, because the later removal changes both. It
    // stays unfound when nothing of that id is held, and then nothing is removed.
    bool found = false;
    if (slot) {
        item = slot->Object;
        found = true;
    } else {
        for (const auto& o : _objects)
            if (o.ID == itemID) {
                item = o;
                found = true;
                break;
            }
    }
    // Without a target or a slot there is no flight, and PostAnimation is not called. Hide() comes
    // before the removal, so the last item still counts as held and the close sound plays.
    if (!_targetTransform || !slot) {
        if (r == EquipmentOnUseReturn::USED_AND_HIDE) {
            _usedObjects.push_back(itemID);
            Hide();
        }
        if (found) RemoveFromEquipment(item);
        return;
    }
    // Recorded as used when the flight starts, while the item itself leaves the held list only in
    // CompleteFlight().
    _usedObjects.push_back(itemID);
    // Only the flying model stays visible; RefreshSlots() switches the other slots back on if the
    // panel remains open.
    for (auto& s : _uiObjects)
        if (s && s.get() != slot) s->gameObject().SetActive(false);
    if (_background) _background->SetActive(false);
    // Kept in a member because CompleteFlight() may be reached from Hide(), outside the coroutine.
    _flightItem = item;
    _flyIn = StartCoroutine(FlyIn(slot, r == EquipmentOnUseReturn::USED_AND_HIDE));
    SetCurrent(nullptr);
}

Routine Equipment::FlyIn(Ref<EquipmentUIObject> slot, bool closeAfterwards) {
    GameObject* model = slot ? slot->GetMeshObject() : nullptr;
    Transform* target = _targetTransform.get();
    if (!slot || !model || !target) {
        Debug::LogError("It's not possible to animate null object");
        co_await NextFrame();
        co_return;
    }
    // The two flags end at different times. _flying covers the movement, during which Hide() must
    // finish the hand-over; IsAnimation also covers the pause afterwards and keeps taps and aiming
    // off.
    IsAnimation = true;
    _flying = true;
    _flightSlot = slot;
    float t = 0;
    Transform& m = model->transform();
    const Vector3 p0 = m.position();
    const Quaternion q0 = m.rotation();
    const Vector3 s0 = m.localScale();
    // The end pose is held in members so that CompleteFlight() can put the model there when the
    // flight is cut short. It is read once, so a target that moves meanwhile is not followed.
    _p1 = target->position();
    _q1 = target->rotation();
    _s1 = s0;
    // The model keeps its own parent, so its local scale must make up for that parent's: a target
    // chain of 2 over a parent chain of 4 gives a local scale of 0.5.
    if (_scaleObject) _s1 = MxMath::Divide(ChainScale(target), ChainScale(m.parent()), 0);
    // The flight takes about one unit of game time. With steps of 0.3 the drawn values are 0, 0.3,
    // 0.6 and 0.9, then 1.2 ends the loop; CompleteFlight() sets the exact end pose.
    while (t <= 1) {
        m.SetPositionAndRotation(Vector3::Slerp(p0, _p1, t), Quaternion::Slerp(q0, _q1, t));
        m.SetLocalScale(Vector3::Slerp(s0, _s1, t));
        t += TimeManager::deltaTime();
        co_await NextFrame();
    }
    // Tells Hide() to leave IsAnimation set. CompleteFlight() clears _flying, so the Hide() calls
    // below do not try to stop the coroutine they are running in.
    _completingFlight = true;
    CompleteFlight();
    if (closeAfterwards) {
        Hide();
    } else if (_objects.empty()) {
        ShowHint("equipment-empty");
        Hide();
    } else {
        // Items have moved up by one place after the removal, and the slots hidden for the flight
        // must come back.
        RefreshSlots();
        if (_background) _background->SetActive(true);
    }
    _completingFlight = false;
    // Input stays off a little longer, so a tap meant for the flight does not use the next item.
    co_await WaitForSeconds(AfterFlightPause);
    IsAnimation = false;
}

void Equipment::CompleteFlight() {
    if (!_flying) return;
    // Cleared first, so that a Hide() called from the delegate below does not complete the same
    // flight twice.
    _flying = false;
    if (EquipmentUIObject* slot = _flightSlot.get())
        if (GameObject* model = slot->GetMeshObject()) {
            model->transform().SetPositionAndRotation(_p1, _q1);
            model->transform().SetLocalScale(_s1);
        }
    _flightSlot.Reset();
    Debug::Log("Equipment: {0} handed over", NameOf(_flightItem.ID));
    // Called through a copy: the delegate may close the panel, and Hide() clears PostAnimation,
    // which would destroy the function while it runs. The item is still held during the call and
    // is removed after it.
    if (PostAnimationDelegate post = PostAnimation) post();
    RemoveFromEquipment(_flightItem);
}

// ---- the held items ----

int Equipment::FindObject(const EquipmentObject& o) const {
    for (size_t i = 0; i < _objects.size(); ++i)
        if (_objects[i].ID == o.ID && _objects[i].Object.get() == o.Object.get()) return int(i);
    return -1;
}

// The index must be valid. The id is copied before the erase, since the saved list needs it
// afterwards.
void Equipment::RemoveAt(int index) {
    const Equipment_ID id = _objects[size_t(index)].ID;
    _objects.erase(_objects.begin() + index);
    // Takes out one entry only: with two items of an id collected and one removed, the list still
    // counts the other.
    if (auto it = std::find(_objectsCollected.begin(), _objectsCollected.end(), id); it != _objectsCollected.end())
        _objectsCollected.erase(it);
    // Held back during a flight, because a refresh would switch the hidden slots on again around
    // the flying model.
    if (IsShown && !_flying) RefreshSlots();
}

// The held list and the saved id list grow together here; RestoreToEquipment() adds to the held
// list alone, since its ids are already in the saved one.
void Equipment::AddToEquipment(const EquipmentObject& newObject) {
    Debug::Log("Equipment: took {0}", NameOf(newObject.ID));
    _objects.push_back(newObject);
    _objectsCollected.push_back(newObject.ID);
    if (IsShown && !_flying) RefreshSlots();
}

void Equipment::RestoreToEquipment(const EquipmentObject& heldObject) {
    if (FindObject(heldObject) >= 0) return;
    // Two items of one id, one of them used: only as many come back as the list still counts.
    const auto listed = std::count(_objectsCollected.begin(), _objectsCollected.end(), heldObject.ID);
    // If the saved list counts one item of an id and two objects of that id are restored, the
    // first is taken (0 held, 1 listed) and the second refused (1 held, 1 listed).
    const auto held = std::count_if(_objects.begin(), _objects.end(), [&](const auto& o) { return o.ID == heldObject.ID; });
    if (held >= listed) return;
    _objects.push_back(heldObject);
    if (IsShown && !_flying) RefreshSlots();
}

void Equipment::RemoveFromEquipment(const EquipmentObject& objectToRemove) {
    if (int i = FindObject(objectToRemove); i >= 0) RemoveAt(i);
}

// Removes the first match and returns at once, because the erase shifts the items behind it.
void Equipment::RemoveFromEquipment(const GameObject* object) {
    for (size_t i = 0; i < _objects.size(); ++i)
        if (_objects[i].Object.get() == object) return RemoveAt(int(i));
}

void Equipment::RemoveFromEquipment(Equipment_ID id) {
    for (size_t i = 0; i < _objects.size(); ++i)
        if (_objects[i].ID == id) return RemoveAt(int(i));
}

bool Equipment::Contains(const GameObject* object) const {
    return std::any_of(_objects.begin(), _objects.end(), [object](const auto& o) { return o.Object.get() == object; });
}

// Asks about what is held now, while WasCollected() reads the saved list. After Clear() the two
// can differ until the items are restored.
bool Equipment::Contains(Equipment_ID id) const {
    return std::any_of(_objects.begin(), _objects.end(), [id](const auto& o) { return o.ID == id; });
}

// RemoveAt() also takes the id off this list, so the answer turns false once the last item of that
// id is removed.
bool Equipment::WasCollected(Equipment_ID id) const {
    return std::find(_objectsCollected.begin(), _objectsCollected.end(), id) != _objectsCollected.end();
}

bool Equipment::WasUsed(Equipment_ID id) const {
    return std::find(_usedObjects.begin(), _usedObjects.end(), id) != _usedObjects.end();
}

void Equipment::Clear() {
    // Whatever the panel was open for belongs to the life or the play-through that ended.
    Abandon();
    // The saved id lists are left as they are, so RestoreToEquipment() can still count against
    // them; ResetSavedState() is what empties those.
    _objects.clear();
    for (auto& s : _uiObjects)
        if (s) s->HasObject = false;
}

void Equipment::ResetSavedState() {
    _objectsCollected.clear();
    _usedObjects.clear();
}

Vector3 Equipment::GetRelativePositionToPlayer() const {
    // Without a panel the equipment's own position stands in for it.
    const Vector3 at = _panel ? _panel->transform().position() : transform().position();
    return at - PlayerPosition();
}

}  // namespace bw
