// SaveItem: a component whose state is kept under a unique identifier as the JSON of its saved fields.
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Reflection.h"
#include "engine/math/Vector3.h"

namespace bw {

// The field flag that keeps a field out of every saved state: t.Public("UniqueID", &X::UniqueID, DoNotSave).
inline constexpr uint32_t DoNotSave = FieldFlags::DoNotSave;

class SaveItem : public Behaviour {
    BW_COMPONENT(SaveItem, Behaviour)
public:
    using PreLoadDelegate = std::function<void()>;
    using PostLoadDelegate = std::function<void()>;
    using PreSaveDelegate = std::function<void()>;
    using PostSaveDelegate = std::function<void()>;

    // The object's identity across runs; unique among the save items of every scene.
    std::string UniqueID;

    void LoadState();
    void SaveState();
    void ClearState();

    // The stored text from the serialiser's pretty output: the item's DoNotSave members (of every class
    // of its chain) removed, line breaks removed, no comma before the final brace.
    static std::string CutOffUnnecessaryFields(const SaveItem& saveItem, const std::string& jsonCreatedString);
    // The same on a field table; what CutOffUnnecessaryFields runs.
    static std::string CutOffFields(const std::vector<std::string>& doNotSaveNames, const std::string& json);

    static void DescribeFields(FieldTable& t) {
        t.Public("UniqueID", &SaveItem::UniqueID, DoNotSave);
        t.Serialized("_position", &SaveItem::_position);
        t.Serialized("_rotation", &SaveItem::_rotation);
        t.Serialized("_scale", &SaveItem::_scale);
        t.Serialized("_enabled", &SaveItem::_enabled);
    }

protected:
    void PreSave();
    void PostSave();
    void PreLoad();
    void PostLoad();

    void Start() override;
    void OnApplicationQuit() override;
    void OnDestroy() override;

    int AddOnPreLoad(PreLoadDelegate fn) { return Add(_onPreLoad, std::move(fn)); }
    int AddOnPostLoad(PostLoadDelegate fn) { return Add(_onPostLoad, std::move(fn)); }
    int AddOnPreSave(PreSaveDelegate fn) { return Add(_onPreSave, std::move(fn)); }
    int AddOnPostSave(PostSaveDelegate fn) { return Add(_onPostSave, std::move(fn)); }
    void RemoveOnPreLoad(int id) { Remove(_onPreLoad, id); }
    void RemoveOnPostLoad(int id) { Remove(_onPostLoad, id); }
    void RemoveOnPreSave(int id) { Remove(_onPreSave, id); }
    void RemoveOnPostSave(int id) { Remove(_onPostSave, id); }

    bool isApplicationQuiting() const { return _isApplicationQuiting; }

private:
    using Handlers = std::vector<std::pair<int, std::function<void()>>>;
    int Add(Handlers& list, std::function<void()> fn) {
        list.emplace_back(++_nextHandlerId, std::move(fn));
        return _nextHandlerId;
    }
    static void Remove(Handlers& list, int id) {
        for (auto it = list.begin(); it != list.end(); ++it)
            if (it->first == id) {
                list.erase(it);
                return;
            }
    }
    static void Raise(const Handlers& list) {
        // A handler may unsubscribe itself; walk a copy.
        Handlers copy = list;
        for (auto& h : copy)
            if (h.second) h.second();
    }

    Handlers _onPreLoad, _onPostLoad, _onPreSave, _onPostSave;
    int _nextHandlerId = 0;

    Vector3 _position;
    Vector3 _rotation;
    Vector3 _scale;
    bool _enabled = false;
    bool _isApplicationQuiting = false;
};

}  // namespace bw
