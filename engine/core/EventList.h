// EventList: an ordered list of authored calls (target, component, method, constant) plus code listeners.
#pragma once
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Variant.h"

namespace bw {

class EventList {
public:
    struct Entry {
        Ref<GameObject> target;
        std::string singletonType;  // instead of a target: the first live component of this type
        std::string component;      // the component type on the target that has the method
        std::string method;
        Variant arg;
    };

    std::vector<Entry> entries;  // authored in the scene file

    int AddListener(std::function<void()> fn);
    void RemoveListener(int id);
    void RemoveAllListeners();
    int GetPersistentEventCount() const { return int(entries.size()); }
    size_t listenerCount() const { return _listeners.size(); }
    // Authored entries in order, then code listeners in order. Missing targets are skipped with an error.
    void Invoke() const;

private:
    std::vector<std::pair<int, std::function<void()>>> _listeners;
    int _nextId = 1;
};

template <>
struct FieldCodec<EventList> {
    static bool Read(const Json& j, EventList& v, FieldReadContext& ctx);
    static void Write(Json& o, const EventList& v);
    static void Remap(EventList& v, const RemapTable& t);
};

}  // namespace bw
