#include "platform/files/WorkStack.h"

#include <sched.h>

#include <algorithm>

int WalkThreadCount() {
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const int cores = sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : 1;
    // Beyond a few threads the kernel's folder locks, not the cores, set the pace.
    return std::clamp(cores, 1, 8);
}
