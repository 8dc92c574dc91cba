#pragma once
// The image benchmarks' measures: the CPU time of the calling thread (what
// the work costs, whatever else the machine runs) and the median of a series.
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <vector>

namespace pelicarta::bench {

inline double cpuNowMillis() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace pelicarta::bench
