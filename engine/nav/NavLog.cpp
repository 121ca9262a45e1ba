// Error reporting of the navigation module, routed to the engine log.
#include "engine/nav/NavLog.h"

#include <atomic>
#include <cstdio>

namespace bw::nav {

namespace {
std::atomic<int> g_errors{0};
}

void LogError(const std::string& message) {
    ++g_errors;
    std::fprintf(stderr, "[nav] error: %s\n", message.c_str());
}

void LogWarning(const std::string& message) { std::fprintf(stderr, "[nav] warning: %s\n", message.c_str()); }

int loggedErrorCount() { return g_errors.load(); }

}  // namespace bw::nav
