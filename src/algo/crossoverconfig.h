#pragma once

#include <cstdint>

namespace QelAlgo {

// The parameters of one FIR crossover design. A field the preset does not give keeps its default.
struct CrossoverConfig
{
    double smoothingOctFraction = 3.0; // 1/N octave smoothing of the measured magnitude
    double targetDelay = -1.0; // seconds, of the whole system (measurement and FIR)
    double targetSpl = 0.0; // dB re 20 uPa that the equalised channel is to reach
    std::int32_t taps = 1024;
    bool equalizeMeasurement = true;
    bool lowPassOnly = false; // no high-pass: the low-frequency roll-off is not equalised
    bool irWindowing = true; // window around the expected impulse peak instead of a rectangular window
    bool useOptimizer = false; // refine the coefficients by minimising the FIR quality measure
};

} // namespace QelAlgo
