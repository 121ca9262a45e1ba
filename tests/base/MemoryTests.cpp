// The allocator keeps a few pools for all threads: worker threads that allocated alongside the main thread used
// to get pools of their own, each keeping what it freed, and the resident size wandered with them.
#include "engine/base/Memory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>

namespace {

// The allocator's pools, as it reports them.
int Pools() {
    char* text = nullptr;
    size_t size = 0;
    FILE* f = open_memstream(&text, &size);
    malloc_info(0, f);
    std::fclose(f);
    int n = 0;
    for (const char* p = text; (p = std::strstr(p, "<heap nr=")); ++p) ++n;
    std::free(text);
    return n;
}

TEST(Memory, ThreadsAllocatingTogetherShareAFewPools) {
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 12; ++t)
        threads.emplace_back([&go] {
            while (!go) std::this_thread::yield();
            std::vector<std::string> held;
            for (int i = 0; i < 20000; ++i) {
                held.emplace_back(200, 'x');
                if (held.size() > 64) held.erase(held.begin());
            }
        });
    go = true;
    for (auto& t : threads) t.join();
    EXPECT_LE(Pools(), bw::kMaxPools);
    bw::ReleaseFreeMemory();  // and handing pages back is safe to call at any time
}

}  // namespace
#endif
