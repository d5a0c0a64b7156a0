#include "platform/Cores.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace kx {

int AvailableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

int CodecThreadsPerTask(int pinned, int simultaneous) {
    if (pinned > 0)
        return pinned;
    // A codec's own choice fits it better than the core count: an encoder
    // that threads by frames (H.264) takes half as many threads again, since
    // its frames wait on the rows of their references and leave cores idle.
    if (simultaneous <= 1)
        return 0;
    return std::max(1, AvailableCores() / simultaneous);
}

} // namespace kx
