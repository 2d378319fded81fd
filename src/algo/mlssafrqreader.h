#pragma once

#include "algo/samplingmetadata.h"

#include <QString>

#include <iosfwd>
#include <memory>
#include <stdexcept>

namespace QelAlgo {

class MlssaReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads an MLSSA frequency-domain file (".frq"): an identification tag, the frequency step in kHz and the number
// of points, then per point the real and imaginary part (little-endian 32-bit floats), point 0 at 0 Hz.
class MlssaFrqReader
{
public:
    static constexpr std::int32_t IdentificationTag = -17186;
    // A measurement becomes a spectrum file, which holds no more bins than this.
    static constexpr std::int32_t MaxPoints = 10000000;

    // Throws MlssaReadError when the file cannot be opened or its header is wrong.
    explicit MlssaFrqReader(const QString &path);
    ~MlssaFrqReader();

    const SamplingMetaData &meta() const { return _meta; }
    // The response, one value per bin; points missing at the end of the file read as 0.
    ComplexFloatVector readNextChannel();

private:
    std::unique_ptr<std::istream> _stream;
    SamplingMetaData _meta;
};

} // namespace QelAlgo
