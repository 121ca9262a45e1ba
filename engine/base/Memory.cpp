#include "engine/base/Memory.h"

#include <cstdlib>  // defines __GLIBC__ on glibc, which the checks below need

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace bw {

void ConfigureAllocator() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kMaxPools);
#endif
}

namespace {
// Before main, so before any thread: a pool made for a thread that ran earlier stays in use by later threads.
const bool g_configured = (ConfigureAllocator(), true);
}  // namespace

void ReleaseFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

}  // namespace bw
