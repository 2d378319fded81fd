#pragma once

namespace QelAlgo {

// A point (or vector) in metres.
struct Point
{
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

} // namespace QelAlgo
