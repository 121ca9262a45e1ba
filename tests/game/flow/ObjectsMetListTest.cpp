// The list of objects met: what a stored list restores to, and that lookups stay right as it grows.
#include "game/flow/ObjectsMetList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bw;

namespace {

std::vector<std::string> Ordered(const ObjectsMetList& l) { return {l.ordered().begin(), l.ordered().end()}; }

TEST(ObjectsMetList, RestoresTheStoredPiecesInOrderOnce) {
    struct Case {
        const char* stored;
        std::vector<std::string> met;
    } cases[] = {
        {"", {}},
        {"%%%", {}},
        {"A/Door%%%B/Door%%%", {"A/Door", "B/Door"}},
        {"A/Door%%%B/Door", {"A/Door", "B/Door"}},  // the last separator missing
        {"%%%%%%A%%%%%%", {"A"}},                    // empty pieces
        {"A%%%B%%%A%%%C%%%B%%%", {"A", "B", "C"}},   // repeats kept at their first place
        {"a%%%%b", {"a", "%b"}},                     // a stray percent belongs to the next piece
    };
    for (const Case& c : cases) {
        ObjectsMetList l;
        l.Add("left from before");
        l.Restore(c.stored, "%%%");
        EXPECT_EQ(Ordered(l), c.met) << c.stored;
        EXPECT_FALSE(l.Contains("left from before")) << c.stored;
        for (const auto& id : c.met) EXPECT_TRUE(l.Contains(id)) << c.stored << ": " << id;
    }
}

TEST(ObjectsMetList, EveryIdentifierIsFoundAsTheListGrowsPastItsFirstSize) {
    ObjectsMetList l;
    l.Restore("Zone/Object 0%%%Zone/Object 1%%%", "%%%");
    for (int i = 0; i < 5000; ++i) EXPECT_EQ(l.Add("Zone/Object " + std::to_string(i)), i >= 2) << i;
    ASSERT_EQ(l.size(), 5000u);
    for (int i = 0; i < 5000; i += 7) EXPECT_TRUE(l.Contains("Zone/Object " + std::to_string(i))) << i;
    EXPECT_FALSE(l.Contains("Zone/Object 5000"));
    EXPECT_FALSE(l.Contains("Zone/Object"));  // a prefix of every one of them
    EXPECT_FALSE(l.Contains(""));
    EXPECT_EQ(l.ordered()[4999], "Zone/Object 4999");
    l.Clear();
    EXPECT_EQ(l.size(), 0u);
    EXPECT_FALSE(l.Contains("Zone/Object 1"));
    EXPECT_TRUE(l.Add("Zone/Object 1"));
}

}  // namespace
