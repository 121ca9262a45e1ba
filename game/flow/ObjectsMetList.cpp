/*
 * Keeps identifiers in the order met, with a hash index of slots over them for quick lookup.
 * Restore and Add both end in Insert, which makes room, probes with Find and records a view; the
 * text behind the view is already held by _restored or _added.
 */
#include "game/flow/ObjectsMetList.h"

#include <functional>

namespace bw {

namespace {
size_t HashOf(std::string_view id) { return std::hash<std::string_view>()(id); }
// Where size_t has 32 bits the tag is 0 for every identifier, and the comparison of the text alone
// decides.
uint32_t TagOf(size_t hash) { return uint32_t(uint64_t(hash) >> 32); }
}  // namespace

void ObjectsMetList::Clear() {
    _ordered.clear();
    _slots.clear();
    _added.clear();
    _restored.clear();
}

void ObjectsMetList::Restore(std::string text, std::string_view separator) {
    Clear();
    _restored = std::move(text);
    const std::string_view all = _restored;
    // Roughly one identifier per 24 characters: a guess that saves most of the growing, never a limit.
    Reserve(all.size() / 24 + 16);
    size_t pos = 0;
    while (pos <= all.size()) {
        size_t next = all.find(separator, pos);
        if (next == std::string_view::npos) next = all.size();
        // With "," as separator, "a,,b,a" gives a and b: the empty piece is skipped here and the
        // repeat is refused by Insert.
        if (next > pos) Insert(all.substr(pos, next - pos));
        pos = next + separator.size();
    }
}

bool ObjectsMetList::Contains(std::string_view id) const {
    if (_slots.empty()) return false;
    return _slots[Find(id, HashOf(id))].index != 0;
}

bool ObjectsMetList::Add(std::string_view id) {
    if (Contains(id)) return false;
    // Copied before it is indexed, so the view points at the list's own string and not at the
    // caller's.
    _added.emplace_back(id);
    return Insert(_added.back());
}

size_t ObjectsMetList::Find(std::string_view id, size_t hash) const {
    const size_t mask = _slots.size() - 1;
    const uint32_t tag = TagOf(hash);
    // Ends because at least half the slots are empty. The mask needs a size that is a power of
    // two, and at least one slot.
    for (size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = _slots[i];
        if (s.index == 0 || (s.tag == tag && _ordered[s.index - 1] == id)) return i;
    }
}

void ObjectsMetList::Reserve(size_t count) {
    // 16 slots serve 8 identifiers; the ninth needs 18, so the index is rebuilt with 32.
    if (count * 2 <= _slots.size()) return;
    size_t want = 16;
    while (want < count * 2) want *= 2;
    _slots.assign(want, Slot{});
    const size_t mask = want - 1;
    for (size_t n = 0; n < _ordered.size(); ++n) {
        const size_t hash = HashOf(_ordered[n]);
        size_t i = hash & mask;
        while (_slots[i].index != 0) i = (i + 1) & mask;
        _slots[i] = Slot{uint32_t(n + 1), TagOf(hash)};
    }
}

bool ObjectsMetList::Insert(std::string_view id) {
    // Must come before Find: a rebuild moves the slots and would make the found position stale.
    Reserve(_ordered.size() + 1);
    const size_t hash = HashOf(id);
    const size_t i = Find(id, hash);
    if (_slots[i].index != 0) return false;
    _ordered.push_back(id);
    _slots[i] = Slot{uint32_t(_ordered.size()), TagOf(hash)};
    return true;
}

}  // namespace bw
