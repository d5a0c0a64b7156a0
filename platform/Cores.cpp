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
    return std::max(1, AvailableCores() / std::max(1, simultaneous));
}

} // namespace kx
