// Reporting side of BW_ASSERT.
#include "engine/base/Assert.h"

#include "engine/base/Log.h"

namespace bw::detail {

// Writes a failed check to the error log as one line, then returns, leaving any stop to the
// caller.
void ReportAssert(const char* expr, std::string_view message, const char* file, int line) {
    Debug::LogError("Assertion failed: {0} ({1}) at {2}:{3}", std::string_view(expr), message, std::string_view(file),
                    line);
}

}  // namespace bw::detail
