#include "engine/base/Threads.h"

#if defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace bw {

void SetBackgroundPriority() {
#if defined(__linux__)
    // On Linux a nice value belongs to the thread named by its id, so this leaves the rest of the process
    // alone. Raising one's own nice value needs no privilege; a failure only leaves the thread as it was.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, tid, 10);
#endif
}

}  // namespace bw
