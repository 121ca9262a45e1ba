// BW_ASSERT: logs a failed check with file and line and carries on (aborts only when asked to).
#pragma once

#include <cstdlib>
#include <string_view>

namespace bw::detail {
void ReportAssert(const char* expr, std::string_view message, const char* file, int line);
}

// Non-fatal by default so a content fault never takes the game down; define BW_ABORT_ON_ASSERT in a
// debug build to stop at the first failure instead.
#if defined(BW_ABORT_ON_ASSERT) && !defined(NDEBUG)
#define BW_ASSERT_STOP() std::abort()
#else
#define BW_ASSERT_STOP() ((void)0)
#endif

#define BW_ASSERT(cond, msg)                                              \
    do {                                                                  \
        if (!(cond)) {                                                    \
            ::bw::detail::ReportAssert(#cond, (msg), __FILE__, __LINE__); \
            BW_ASSERT_STOP();                                             \
        }                                                                 \
    } while (0)
