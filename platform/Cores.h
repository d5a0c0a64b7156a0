// How many processor cores this process may run on.
#pragma once

namespace kx {

// The cores of the process's affinity mask (at least 1).
int AvailableCores();

// The codec threads of each of `simultaneous` tasks: `pinned` when positive;
// 0, each codec's own choice, for a task that has every core to itself;
// else an equal share of the available cores (at least 1).
int CodecThreadsPerTask(int pinned, int simultaneous);

} // namespace kx
