#pragma once

namespace QelAlgo {

// Peak and RMS of the time signal of a one-sided spectrum, both divided by sqrt(2); -1 until computed.
struct SignalStats
{
    float peak = -1.0f;
    float rms = -1.0f;
};

} // namespace QelAlgo
