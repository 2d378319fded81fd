#pragma once

#include <vector>

namespace QelAlgo {

// Logarithmically spaced frequencies on fractional-octave positions around 1 kHz: position k lies at the lower edge
// of the k-th 1/freqsPerOct-octave band.
struct LogFrequencySet
{
    int nFreqs = 0;
    int freqIndexStart = 0; // position index of the first frequency
    int freqsPerOct = 1;

    // The nFreqs angular frequencies in rad/s.
    std::vector<double> omgVector() const;
    // The fractional position of omega in the set: the inverse of omgVector.
    double indexForOmg(double omega) const;
};

} // namespace QelAlgo
