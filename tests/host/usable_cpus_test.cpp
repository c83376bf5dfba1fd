// The workers a run starts follow the CPUs it may run on (its affinity, as taskset sets it), not
// the machine's: one parsing worker below four, and no thread that writes behind the run on one.
#include "host/usable_cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

#include "host/shapefile/write_behind.h"

namespace {

struct Pinned {
    unsigned cpus;
    unsigned workers;
};

class UsableCpus : public ::testing::TestWithParam<Pinned> {};

TEST_P(UsableCpus, PoolsFollowTheAffinity) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    if (static_cast<unsigned>(CPU_COUNT(&all)) < GetParam().cpus)
        GTEST_SKIP() << "fewer CPUs than the case pins to";
    cpu_set_t some;
    CPU_ZERO(&some);
    unsigned taken = 0;
    for (int c = 0; c < CPU_SETSIZE && taken < GetParam().cpus; ++c) {
        if (CPU_ISSET(c, &all)) {
            CPU_SET(c, &some);
            ++taken;
        }
    }
    ASSERT_EQ(::sched_setaffinity(0, sizeof some, &some), 0);
    const unsigned cpus = host::usableCpus();
    const unsigned workers = host::parseWorkers();
    const bool writesBehind = host::gdal::WriteBehind::worthAThread();
    ASSERT_EQ(::sched_setaffinity(0, sizeof all, &all), 0);
    EXPECT_EQ(cpus, GetParam().cpus);
    EXPECT_EQ(workers, GetParam().workers);
    EXPECT_EQ(writesBehind, GetParam().cpus >= 2);
}

INSTANTIATE_TEST_SUITE_P(Cases, UsableCpus,
                         ::testing::Values(Pinned{1, 1}, Pinned{2, 1}, Pinned{3, 1}, Pinned{4, 2},
                                           Pinned{9, 4}));

}  // namespace
