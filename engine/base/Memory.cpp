#include "engine/base/Memory.h"

#include <cstdlib>  // defines __GLIBC__ on glibc, which the checks below need

#if defined(__GLIBC__)
#include <malloc.h>
#endif

// Under the address sanitizer its own allocator serves every allocation; glibc's pools then hold only what
// glibc makes for itself, and tuning or trimming them from our threads while others exit has tripped glibc's
// own arena check at thread exit. The pool settings are for the shipped allocator only.
#if defined(__SANITIZE_ADDRESS__)
#define BW_GLIBC_POOLS 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define BW_GLIBC_POOLS 0
#endif
#endif
#if !defined(BW_GLIBC_POOLS) && defined(__GLIBC__)
#define BW_GLIBC_POOLS 1
#elif !defined(BW_GLIBC_POOLS)
#define BW_GLIBC_POOLS 0
#endif

namespace bw {

void ConfigureAllocator() {
#if BW_GLIBC_POOLS
    mallopt(M_ARENA_MAX, kMaxPools);
#endif
}

namespace {
// Before main, so before any thread: a pool made for a thread that ran earlier stays in use by later threads.
const bool g_configured = (ConfigureAllocator(), true);
}  // namespace

void ReleaseFreeMemory() {
#if BW_GLIBC_POOLS
    malloc_trim(0);
#endif
}

}  // namespace bw
