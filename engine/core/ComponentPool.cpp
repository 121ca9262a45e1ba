// Size-class slabs for components: a free list per 16-byte class, slabs of 64 KiB, never returned.
#include "engine/core/ComponentPool.h"

#include <array>
#include <cstdlib>
#include <mutex>
#include <new>
#include <vector>

namespace bw::detail {

namespace {
constexpr std::size_t kGranule = 16;
constexpr std::size_t kMaxPooled = 1024;  // bigger components go to the general allocator
constexpr std::size_t kSlabBytes = 64 * 1024;
constexpr std::size_t kLine = 64;

struct FreeNode {
    FreeNode* next;
};

struct Pools {
    std::mutex mutex;
    std::array<FreeNode*, kMaxPooled / kGranule + 1> free{};
    std::vector<void*> slabs;  // kept for the process's lifetime
};

Pools& P() {
    static Pools* pools = new Pools();  // never destroyed: components may outlive static teardown order
    return *pools;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooling = false;  // the address sanitizer must see every component's own allocation
#else
constexpr bool kPooling = true;
#endif
}  // namespace

void* AllocateComponent(std::size_t size) {
    if (!kPooling || size > kMaxPooled) return ::operator new(size);
    const std::size_t cls = (size + kGranule - 1) / kGranule;
    const std::size_t bytes = cls * kGranule;
    Pools& p = P();
    std::lock_guard lock(p.mutex);
    if (!p.free[cls]) {
        // A new slab for this class, threaded onto its free list in address order.
        // On cache-line borders, so a component of a line or less never straddles two.
        char* slab = static_cast<char*>(::operator new(kSlabBytes, std::align_val_t(kLine)));
        p.slabs.push_back(slab);
        const std::size_t count = kSlabBytes / bytes;
        for (std::size_t i = count; i-- > 0;) {
            auto* node = reinterpret_cast<FreeNode*>(slab + i * bytes);
            node->next = p.free[cls];
            p.free[cls] = node;
        }
    }
    FreeNode* node = p.free[cls];
    p.free[cls] = node->next;
    return node;
}

void FreeComponent(void* ptr, std::size_t size) noexcept {
    if (!ptr) return;
    if (!kPooling || size > kMaxPooled) {
        ::operator delete(ptr);
        return;
    }
    const std::size_t cls = (size + kGranule - 1) / kGranule;
    Pools& p = P();
    std::lock_guard lock(p.mutex);
    auto* node = static_cast<FreeNode*>(ptr);
    node->next = p.free[cls];
    p.free[cls] = node;
}

}  // namespace bw::detail
