// Slow motion heard at the player: one whoosh in, one whoosh out, whatever the number of calls.
#include <gtest/gtest.h>

#include "game/support/ClockFixture.h"
#include "engine/base/Log.h"
#include "game/core/TimeManager.h"
#include "game/player/Register.h"
#include "game/presentation/SoundManager.h"

namespace bw::test {

using BulletTimeSoundTest = ClockTest;

TEST_F(BulletTimeSoundTest, TransitionSoundsPlayOnlyOnAChange) {
    RegisterPlayerComponents();
    auto* bullet = GameObject::Create("BulletTime")->AddComponent<BulletTime>();
    GameObject::Create("Sound")->AddComponent<SoundManager>();
    Frames(1);
    LogCapture log;
    bullet->On();
    bullet->On();
    bullet->Off();
    bullet->Off();
    int in = 0, out = 0;
    for (const std::string& l : log.lines()) {
        if (l.find("BulletTimeTransitionIn") != std::string::npos) ++in;
        if (l.find("BulletTimeTransitionOut") != std::string::npos) ++out;
    }
    EXPECT_EQ(in, 1);
    EXPECT_EQ(out, 1);
}

}  // namespace bw::test
