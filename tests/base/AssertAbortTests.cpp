// BW_ABORT_ON_ASSERT turns a failed BW_ASSERT into a stop, in debug builds only.
#define BW_ABORT_ON_ASSERT
#include <gtest/gtest.h>

#include "engine/base/Assert.h"
#include "engine/base/Log.h"

#ifndef NDEBUG
TEST(AssertDeathTest, AbortsWhenAskedInDebug) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(BW_ASSERT(1 + 1 == 3, "arithmetic"), "arithmetic");
}
#endif
