// Ref<T>: a generational handle that reads empty once its target is destroyed.
#pragma once
#include <cstdint>
#include <type_traits>

#include "engine/core/Object.h"

namespace bw {

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) {  // NOLINT: implicit on purpose, so fields read like pointers
        if (p) {
            _index = static_cast<const Object*>(p)->slotIndex();
            _generation = static_cast<const Object*>(p)->slotGeneration();
        }
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& o) : Ref(static_cast<T*>(o.get())) {}

    // One validity check and one indirection through the slot table.
    T* get() const {
        const ObjectSlot& s = ObjectTable::slots()[_index];
        return s.generation == _generation ? static_cast<T*>(s.ptr) : nullptr;
    }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    operator T*() const { return get(); }  // NOLINT

    void Reset() { _index = 0; _generation = 0; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    // Any pointer to T, const or not, compares here exactly: a plain `const T*` parameter tied with the
    // built-in pointer comparison the conversion to T* also offers, which clang calls ambiguous.
    template <class P>
        requires std::is_pointer_v<P> && std::is_convertible_v<P, const T*>
    bool operator==(P p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }

private:
    uint32_t _index = 0;
    uint32_t _generation = 0;
};

}  // namespace bw
