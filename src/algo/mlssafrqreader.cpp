/*
 * Reads a response in two steps: the constructor checks the header and derives the grid, then
 * readNextChannel takes as many points as that grid has bins. The stream position is shared
 * between them, so the points must be read on from where the header ended.
 */
#include "algo/mlssafrqreader.h"

#include "algo/binaryio.h"

#include <vector>

namespace QelAlgo {

MlssaFrqReader::MlssaFrqReader(const QString &path)
    : SpectrumFileReader(BinaryIo::openOrThrow<MlssaReadError>(path))
    , _path(path)
{
    std::int32_t tag = 0;
    float stepKHz = 0.0f;
    std::int32_t count = 0;
    // The first failed read ends the chain, and the fields not reached keep their zeros, which the
    // checks below refuse.
    BinaryIo::read(*_stream, tag) && BinaryIo::read(*_stream, stepKHz) && BinaryIo::read(*_stream, count);
    if (tag != IdentificationTag)
        throw MlssaReadError("Wrong IdentificationTag.");
    if (!(stepKHz > 0.0f) || count <= 0 || count > MaxPoints)
        throw MlssaReadError("Failed to read MLSSA FRQ header.");
    // The last point lies at the Nyquist frequency: rate = 2 * (count - 1) * step * 1000 Hz, in single precision.
    const float rate = stepKHz * static_cast<float>(2000 * static_cast<std::int64_t>(count) - 2000);
    // A step of 0.01 kHz and 1025 points give 0.01 * 2048000 = 20480 Hz.
    _meta = SamplingMetaData(static_cast<double>(rate), static_cast<std::uint64_t>(count));
}

MlssaFrqReader::~MlssaFrqReader() = default;

std::string MlssaFrqReader::truncated(std::int64_t present) const
{
    return QStringLiteral("Truncated MLSSA FRQ file %1: %2 points announced, %3 present.")
        .arg(_path, QString::number(_meta.nSamples()), QString::number(present))
        .toStdString();
}

ComplexFloatVector MlssaFrqReader::readNextChannel()
{
    const int n = static_cast<int>(_meta.nSamples());
    // Checked before the buffer is sized, so a short file announcing 10000000 points costs no 80
    // MB. A negative result skips the check; the read below then detects the shortage.
    const std::int64_t left = BinaryIo::remaining(*_stream);
    std::vector<char> raw;
    // Zeros in place of missing points would look like a measured response: a short file is refused.
    if (left >= 0 && left < 8 * static_cast<std::int64_t>(n))
        throw MlssaReadError(truncated(left / 8));
    raw.resize(8 * static_cast<size_t>(n));
    // The division drops a partly present point: 20 bytes read count as 2 points.
    if (!_stream->read(raw.data(), static_cast<std::streamsize>(raw.size())))
        throw MlssaReadError(truncated(_stream->gcount() / 8));
    ComplexFloatVector result(n);
    for (int k = 0; k < n; ++k) {
        result[k] = {BinaryIo::decode<float>(&raw[8 * size_t(k)]) * 0.001f,
                     BinaryIo::decode<float>(&raw[8 * size_t(k) + 4]) * 0.001f};
    }
    return result;
}

} // namespace QelAlgo
