#pragma once

#include <ctime>

// CPU time of the calling thread in microseconds. Ratios to a peer are taken on it: on a shared machine wall time
// also counts the time other programs had the core.
inline double threadCpuMicroseconds()
{
    timespec t {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}
