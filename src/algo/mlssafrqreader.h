#pragma once

#include "algo/spectrumfilereader.h"

#include <QString>

#include <stdexcept>
#include <string>

namespace QelAlgo {

class MlssaReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads an MLSSA frequency-domain file (".frq"): an identification tag, the frequency step in kHz and the number
// of points, then per point the real and imaginary part (little-endian 32-bit floats), point 0 at 0 Hz.
class MlssaFrqReader : public SpectrumFileReader
{
public:
    static constexpr std::int32_t IdentificationTag = -17186;
    // A measurement becomes a spectrum file, which holds no more bins than this.
    static constexpr std::int32_t MaxPoints = 10000000;

    // Throws MlssaReadError when the file cannot be opened or its header is wrong.
    explicit MlssaFrqReader(const QString &path);
    ~MlssaFrqReader() override;

    // The response, one value per bin; throws MlssaReadError, naming the file, when points are missing.
    ComplexFloatVector readNextChannel() override;

private:
    std::string truncated(std::int64_t present) const;

    QString _path;
};

} // namespace QelAlgo
