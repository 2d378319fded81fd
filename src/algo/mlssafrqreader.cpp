#include "algo/mlssafrqreader.h"

#include "algo/binaryio.h"

#include <vector>

namespace QelAlgo {

MlssaFrqReader::MlssaFrqReader(const QString &path)
    : _stream(BinaryIo::openOrThrow<MlssaReadError>(path))
{
    std::int32_t tag = 0;
    float stepKHz = 0.0f;
    std::int32_t count = 0;
    BinaryIo::read(*_stream, tag) && BinaryIo::read(*_stream, stepKHz) && BinaryIo::read(*_stream, count);
    if (tag != IdentificationTag)
        throw MlssaReadError("Wrong IdentificationTag.");
    if (!(stepKHz > 0.0f) || count <= 0 || count > MaxPoints)
        throw MlssaReadError("Failed to read MLSSA FRQ header.");
    // The last point lies at the Nyquist frequency: rate = 2 * (count - 1) * step * 1000 Hz, in single precision.
    const float rate = stepKHz * static_cast<float>(2000 * static_cast<std::int64_t>(count) - 2000);
    _meta = SamplingMetaData(static_cast<double>(rate), static_cast<std::uint64_t>(count));
}

MlssaFrqReader::~MlssaFrqReader() = default;

ComplexFloatVector MlssaFrqReader::readNextChannel()
{
    const int n = static_cast<int>(_meta.nSamples());
    std::vector<char> raw(8 * static_cast<size_t>(n), '\0');
    // A short file leaves the rest of the points at zero.
    _stream->read(raw.data(), static_cast<std::streamsize>(raw.size()));
    ComplexFloatVector result(n);
    for (int k = 0; k < n; ++k) {
        result[k] = {BinaryIo::decode<float>(&raw[8 * size_t(k)]) * 0.001f,
                     BinaryIo::decode<float>(&raw[8 * size_t(k) + 4]) * 0.001f};
    }
    return result;
}

} // namespace QelAlgo
