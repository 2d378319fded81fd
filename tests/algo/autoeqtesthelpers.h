#pragma once

#include "algo/autoeqconfig.h"

namespace AutoEqTestHelpers {

// No band limits (order 0 is flat), no tilt, smoothing windows of a single bin, and room for large corrections.
inline QelAlgo::AutoEqConfig plainConfig()
{
    QelAlgo::AutoEqConfig c;
    c.lowCutOffOrder = 0;
    c.highCutOffOrder = 0;
    c.slopeDbOctave = 0.0;
    c.logSmoothBwOctFraction = 1e6;
    c.maxBoostDb = 40.0;
    return c;
}

} // namespace AutoEqTestHelpers
