// Background work yields to the frame: loading workers (scene parses, navigation bakes, clip synthesis,
// freeing parsed text) run at a lower scheduling priority than the main thread, so on a busy machine the
// scheduler takes their cores, not the frame's, when there are not enough to go round.
#pragma once

namespace bw {

// Lowers the calling thread's priority for background work (nice 10 on Linux; nothing elsewhere). Call it
// first thing on a worker thread; never on the main thread.
void SetBackgroundPriority();

}  // namespace bw
