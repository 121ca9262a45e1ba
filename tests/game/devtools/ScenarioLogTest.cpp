// The log lines the scenario steps search are kept only while a scenario runs, and only the recent ones.
#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "game/devtools/ScenarioVerbs.h"

namespace bw {
namespace {

TEST(ScenarioLog, KeptOnlyWhileAScenarioRunsAndBounded) {
    Debug::SetConsoleEnabled(false);
    RegisterScenarioVerbs(false);
    for (int i = 0; i < 1000; ++i) Debug::Log("a line of a run without a scenario {0}", i);
    EXPECT_EQ(ScenarioLogLineCount(), 0u);

    RegisterScenarioVerbs(true);
    for (int i = 0; i < 200000; ++i) Debug::Log("a line of a long scenario {0}", i);
    EXPECT_GT(ScenarioLogLineCount(), 10000u);
    EXPECT_LE(ScenarioLogLineCount(), 50000u);

    RegisterScenarioVerbs(false);  // the next run of the game plays none: nothing is kept any more
    Debug::Log("after");
    EXPECT_EQ(ScenarioLogLineCount(), 0u);
    Debug::SetConsoleEnabled(true);
}

}  // namespace
}  // namespace bw
