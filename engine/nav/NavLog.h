// Error reporting of the navigation module, routed to the engine log.
#pragma once

#include <string>

namespace bw::nav {

void LogError(const std::string& message);
void LogWarning(const std::string& message);
// Errors logged by this module since start-up; lets tests see that bad input was reported.
int loggedErrorCount();

}  // namespace bw::nav
