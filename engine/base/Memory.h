// How the process's allocator keeps memory: a few pools shared by all threads, and free pages handed back.
#pragma once

namespace bw {

// The threads share at most kMaxPools pools. By default each thread that allocates while another holds a pool
// gets a pool of its own, and the scene parses, navigation bakes and clip makers are such threads: each pool
// keeps what its thread freed for reuse, so the resident size wandered by 5-20 MB with the order zones streamed
// in and out while the memory in use stayed flat (the soak benchmark's 1,000 loops). One pool for all of them
// held the size flat but made the frame wait on the loading workers' allocations (a 2,500-prop zone streaming
// in: worst frame 7.9 ms against 3.0 with a pool each); four keep the size within 0.1 MB over the soak's
// loops and the frame at 3.2 ms. Runs before main (a pool made for an earlier thread would stay in use); does
// nothing on other allocators.
inline constexpr int kMaxPools = 4;
void ConfigureAllocator();

// Hands pages the allocator holds free back to the system, after a zone's memory goes. Walks the pools, so call
// it off the main thread. Does nothing where the allocator has no such call.
void ReleaseFreeMemory();

}  // namespace bw
