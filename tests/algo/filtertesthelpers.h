#pragma once

#include <cmath>
#include <functional>
#include <string>

namespace FilterTestHelpers {

inline double omegaOf(double hz)
{
    return 2 * M_PI * hz;
}

// The filter designs fail by throwing a bare text; this returns it, or a marker when nothing was thrown.
inline std::string thrownText(const std::function<void()> &f)
{
    try {
        f();
    } catch (const char *text) {
        return text;
    }
    return "(nothing thrown)";
}

} // namespace FilterTestHelpers
