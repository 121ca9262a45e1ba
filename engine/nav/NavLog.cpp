// Error reporting of the navigation module, routed to the engine log.
#include "engine/nav/NavLog.h"

#include <atomic>

#include "engine/base/Log.h"

namespace bw::nav {

namespace {
std::atomic<int> g_errors{0};
}

void LogError(const std::string& message) {
    ++g_errors;
    Debug::Write(LogLevel::Error, {}, message);
}

void LogWarning(const std::string& message) { Debug::Write(LogLevel::Warning, {}, message); }

int loggedErrorCount() { return g_errors.load(); }

}  // namespace bw::nav
