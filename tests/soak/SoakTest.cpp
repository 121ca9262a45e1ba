// The soak loop end to end: every step of it happens, loop after loop. BW_SOAK_LOOPS sets how many (3 by
// default; the sanitizer soak runs 60 with leak detection on).
#include <gtest/gtest.h>

#include <cstdlib>

#include "soak/SoakLoop.h"

namespace bw {
namespace {

TEST(Soak, EveryStepOfThePlayLoopHappensLoopAfterLoop) {
    const char* env = std::getenv("BW_SOAK_LOOPS");
    const int loops = env ? std::atoi(env) : 3;
    soak::SoakGame game;
    std::string error;
    ASSERT_TRUE(game.Start(error)) << error;
    for (int i = 0; i < loops; ++i) ASSERT_TRUE(game.Loop(error)) << "loop " << i << ": " << error;
    game.Stop();
}

}  // namespace
}  // namespace bw
