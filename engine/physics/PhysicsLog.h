// Error reporting for the physics module: refused input and bad content go to the engine log.
#pragma once

#include <functional>
#include <string>

namespace bw::physics_log {

void Error(const std::string& message);
void Warning(const std::string& message);
// Tests and tools may watch what the module reports; pass an empty function to stop.
void SetObserver(std::function<void(bool isError, const std::string&)> fn);

}  // namespace bw::physics_log
