#pragma once

#include "algo/spectrumfilereader.h"

#include <QString>

#include <stdexcept>

namespace QelAlgo {

class ClioMlsReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads the spectrum of a CLIO MLS file (".mls"): size N and sampling rate in the header, then four blocks of N
// little-endian 32-bit floats of which the third holds the real and the fourth the imaginary parts.
class ClioMlsReader : public SpectrumFileReader
{
public:
    // Throws ClioMlsReadError when the file cannot be opened or its header is not valid.
    explicit ClioMlsReader(const QString &path);
    ~ClioMlsReader() override;

    // The N/2 + 1 bins of the spectrum, unscaled; throws ClioMlsReadError when the data are incomplete.
    ComplexFloatVector readNextChannel() override;
};

} // namespace QelAlgo
