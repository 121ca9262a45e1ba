// Forwards physics messages to the engine log (and to an optional observer).
#include "engine/physics/PhysicsLog.h"

#include "engine/base/Log.h"

namespace bw::physics_log {

namespace {
std::function<void(bool, const std::string&)>& observer() {
    static std::function<void(bool, const std::string&)> fn;
    return fn;
}
}  // namespace

void Error(const std::string& message) {
    Debug::Write(LogLevel::Error, "physics", message);
    if (observer()) observer()(true, message);
}

void Warning(const std::string& message) {
    Debug::Write(LogLevel::Warning, "physics", message);
    if (observer()) observer()(false, message);
}

void SetObserver(std::function<void(bool, const std::string&)> fn) { observer() = std::move(fn); }

}  // namespace bw::physics_log
