// ObjectsMetList: the identifiers of every object met in a play-through, in the order met (a checkpoint
// stores them so) and indexed for "met before?". Continue and respawn restore the whole list at once, and a
// long play-through holds hundreds of thousands: restoring keeps the stored text whole and indexes views of
// it, so no identifier is copied or allocated on its own; identifiers met later are kept one by one.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

class ObjectsMetList {
public:
    void Clear();
    // Replaces the list with the pieces of `text` between `separator`s, empty pieces dropped, repeats kept once.
    void Restore(std::string text, std::string_view separator);
    bool Contains(std::string_view id) const;
    // False when `id` is already in the list.
    bool Add(std::string_view id);
    size_t size() const { return _ordered.size(); }
    const std::vector<std::string_view>& ordered() const { return _ordered; }

private:
    // An open-addressed index into _ordered (linear probing, at most half full): a probe reads the slots'
    // hash bits before it touches an identifier, so a restore is one cache miss per identifier, not a node.
    struct Slot {
        uint32_t index = 0;  // into _ordered, plus one; 0 is an empty slot
        uint32_t tag = 0;    // the hash's high bits
    };
    size_t Find(std::string_view id, size_t hash) const;  // the slot holding id, or the empty slot it would take
    void Reserve(size_t count);
    bool Insert(std::string_view id);

    std::string _restored;            // the restored text; the first identifiers are views of it
    std::deque<std::string> _added;   // identifiers met since (a deque: the views stay valid as it grows)
    std::vector<std::string_view> _ordered;
    std::vector<Slot> _slots;
};

}  // namespace bw
