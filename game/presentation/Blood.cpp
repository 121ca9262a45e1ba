// Stand-in blood effect: runs for its duration, then calls back once.
#include "game/presentation/Blood.h"

#include "engine/base/Log.h"

namespace bw {

void Blood::StartBlood(std::function<void()> onBloodFinished) {
    StopCoroutine(_run);
    _showing = true;
    Debug::Log("Blood started");
    _run = StartCoroutine(Run(std::move(onBloodFinished)));
}

Routine Blood::Run(std::function<void()> onBloodFinished) {
    co_await WaitForSeconds(_duration);
    Debug::Log("Blood finished");
    if (onBloodFinished) onBloodFinished();
}

void Blood::Vanish() {
    StopCoroutine(_run);
    if (_showing) Debug::Log("Blood vanished");
    _showing = false;
}

}  // namespace bw
