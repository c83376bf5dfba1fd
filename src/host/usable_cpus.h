#pragma once
#include <sched.h>

#include <algorithm>
#include <thread>

namespace host {

// The CPUs this process may run on: its affinity mask (taskset, a container's cpuset), which may
// be far fewer than the machine has.
inline unsigned usableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    return std::max(1u, std::thread::hardware_concurrency());
}

// The workers the CSV reader may start to parse its chunks: one below four usable CPUs, otherwise
// half of them, at most eight, so that they and the run's own threads (the read-ahead, the one that
// writes and the one that writes behind it) fit the CPUs together.
inline unsigned parseWorkers() {
    const unsigned cpus = usableCpus();
    if (cpus < 4) return 1;
    return std::clamp(cpus / 2, 1u, 8u);
}

}  // namespace host
