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

// Below this many usable CPUs a run reads and formats on its own threads only: the reader's and
// the writer's workers would take the CPUs the run's own threads (the read-ahead and the one that
// writes) need, and measured slower than the serial paths on two.
constexpr unsigned kParallelFromCpus = 4;

// The workers one of the run's two pools (the CSV reader's, the writer's formatting) may start:
// none below kParallelFromCpus, otherwise half the usable CPUs, at most eight, so that both pools
// and the run's own threads fit the CPUs together.
inline unsigned poolWorkers() {
    const unsigned cpus = usableCpus();
    if (cpus < kParallelFromCpus) return 0;
    return std::clamp(cpus / 2, 1u, 8u);
}

}  // namespace host
