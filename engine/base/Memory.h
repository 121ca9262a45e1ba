// How the process's allocator keeps memory: one pool for every thread, and free pages handed back.
#pragma once

namespace bw {

// Every thread allocates from one pool. By default each thread that allocates while another holds the pool
// gets a pool of its own, and the scene parses, navigation bakes and clip makers are such threads: each pool
// keeps what its thread freed for reuse, so the resident size wandered by 5-20 MB with the order zones streamed
// in and out while the memory in use stayed flat (the soak benchmark's 1,000 loops). Per-thread caches still
// serve the small allocations without the lock; the main thread allocates next to nothing per frame.
// Runs before main (a pool made for an earlier thread would stay in use); does nothing on other allocators.
void ConfigureAllocator();

// Hands pages the allocator holds free back to the system, after a zone's memory goes. Walks the pool, so call
// it off the main thread. Does nothing where the allocator has no such call.
void ReleaseFreeMemory();

}  // namespace bw
