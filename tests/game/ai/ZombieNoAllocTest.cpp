// A zombie allocates nothing once warm: its walk up to the player, its first think and its first wind-up.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/ai/ZombieFixture.h"
#include "support/CountingAllocator.h"

namespace bw::test {

TEST_F(ZombieTest, AHuntAndItsFirstWindUpAllocateNothingOnceWarm) {
    Floor({0, 0, 0}, 30, 30);
    Rig({0, 0, 8});
    player->GodMode = true;
    EnemyController* z = Zombie({0, 0, 0});
    ASSERT_NE(z, nullptr);
    Frames(30);  // the bake, the first path, the pools
    std::vector<EnemyDangerPoint*> hands;
    z->gameObject().GetComponentsInChildren<EnemyDangerPoint>(hands, true);
    ASSERT_FALSE(hands.empty());
    auto lethal = [&] {
        for (EnemyDangerPoint* h : hands)
            if (h->dangerActive()) return true;
        return false;
    };
    bool attacked = false;
    long allocations = 0;
    // Frame by frame until the swing's danger window opens: the walk, the first entry into Attack, its think
    // and the wind-up. (Opening a hand's volume still makes its physics record, in the engine.)
    for (int i = 0; i < 60 * 8 && !lethal(); ++i) {
        AllocationCounter count;
        Frames(1);
        if (!lethal()) allocations += count.count();
        attacked = attacked || std::strcmp(State(z), "Attack") == 0;
    }
    EXPECT_TRUE(attacked);
    EXPECT_TRUE(lethal());
    EXPECT_EQ(allocations, 0);
}

}  // namespace bw::test
