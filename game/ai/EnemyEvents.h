// A list of callbacks the zombie's animation raises (attack finished, hurt finished, a hand's danger window).
// Each entry carries a tag naming who subscribed, so a whole subscriber (a machine's states) can be taken
// off at once; handlers may subscribe or unsubscribe while the list is being raised.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace bw {

template <class... Args>
class EnemyEvent {
public:
    using Handler = std::function<void(Args...)>;

    // Returns a token for Unsubscribe. A handler added while raising is first called at the next raise.
    uint32_t Subscribe(const void* tag, Handler h) {
        _entries.push_back({++_nextToken, tag, std::move(h), false});
        return _nextToken;
    }
    // Room for `count` subscribers, so states subscribing on entry allocate nothing in play.
    void Reserve(size_t count) { _entries.reserve(count); }
    void Unsubscribe(uint32_t token) {
        for (auto& e : _entries)
            if (e.token == token) e.removed = true;
        Compact();
    }
    // Every entry subscribed under this tag.
    void UnsubscribeAll(const void* tag) {
        for (auto& e : _entries)
            if (e.tag == tag) e.removed = true;
        Compact();
    }
    void Clear() {
        for (auto& e : _entries) e.removed = true;
        Compact();
    }
    void Raise(Args... args) {
        ++_raising;
        const size_t n = _entries.size();
        for (size_t i = 0; i < n && i < _entries.size(); ++i) {
            if (_entries[i].removed) continue;
            // A copy: the handler may unsubscribe itself, which must not destroy the function it runs in.
            Handler& h = _entries[i].handler;
            if (h) {
                Handler run = h;
                run(args...);
            }
        }
        --_raising;
        Compact();
    }
    int count() const {
        int n = 0;
        for (auto& e : _entries) n += e.removed ? 0 : 1;
        return n;
    }
    int CountOf(const void* tag) const {
        int n = 0;
        for (auto& e : _entries) n += (!e.removed && e.tag == tag) ? 1 : 0;
        return n;
    }

private:
    struct Entry {
        uint32_t token;
        const void* tag;
        Handler handler;
        bool removed;
    };
    void Compact() {
        if (_raising) return;
        std::erase_if(_entries, [](const Entry& e) { return e.removed; });
    }
    std::vector<Entry> _entries;
    uint32_t _nextToken = 0;
    int _raising = 0;
};

}  // namespace bw
