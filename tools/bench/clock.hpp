// The clocks and the statistic every side of the bench uses: the probes,
// the orchestrator and the bare SDL reference, so that their figures are
// taken the same way.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

#include <sys/resource.h>

namespace bench {

// CLOCK_MONOTONIC in nanoseconds: one clock for every process on the
// machine, so a child's time stamps compare with its parent's.
inline uint64_t now_ns() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000000u + (uint64_t)ts.tv_nsec;
}

// User plus system time of every thread of this process, seconds.
inline double cpu_seconds() {
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return (double)(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           (double)(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

// Nearest rank: the smallest value that a share p (0..1) of all values does
// not exceed. 0 for an empty set.
inline double percentile(std::vector<double> values, double p) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    size_t rank = (size_t)(p * (double)values.size() + 0.999999);
    if (rank < 1) rank = 1;
    if (rank > values.size()) rank = values.size();
    return values[rank - 1];
}

} // namespace bench
