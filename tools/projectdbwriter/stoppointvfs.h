#pragma once

#include <cstdint>

// A SQLite file system over the platform's own that counts the operations that change files (writes, truncations,
// syncs, closes, deletions) once it is armed. At the chosen operation it tells the parent on standard output
// ("stopped") and waits, before the operation runs, until the parent ends the process.
class StopPointVfs
{
public:
    // Installs the file system as SQLite's default; every connection opened afterwards goes through it.
    static bool install();
    // Counting starts; stopAt 0 never stops.
    static void arm(std::uint64_t stopAt);
    static std::uint64_t count();
};
