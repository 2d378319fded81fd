/*
 * Decodes spectrum files from a path or a supplied stream. Both constructors parse the header at
 * once, which fixes the grid and leaves the stream at the first channel; each later read then
 * consumes one channel in file order.
 */
#include "algo/spkreader.h"

#include "algo/binaryio.h"

#include <vector>

using namespace QelAlgo;

SpkReader::SpkReader(const QString &path)
{
    _stream = BinaryIo::openOrThrow<SpkReadError>(path);
    readHeader();
}

SpkReader::SpkReader(std::unique_ptr<std::istream> stream)
    : _stream(std::move(stream))
{
    if (!_stream)
        throw SpkReadError("Could not read spk header.");
    readHeader();
}

SpkReader::~SpkReader() = default;

void SpkReader::readHeader()
{
    // The whole header must be there: a file that ends inside it holds no channel either.
    char header[HeaderSize];
    if (!_stream->read(header, HeaderSize))
        throw SpkReadError("Could not read spk header.");
    const auto nBins = BinaryIo::decode<std::uint32_t>(header);
    const auto rate = BinaryIo::decode<double>(header + 4);
    // The cap also keeps the count within int, to which readNextChannel converts it.
    if (nBins > MaxBins)
        throw SpkReadError("Could not read spk header.");
    // Going through an unsigned byte keeps counts above 127 positive where char is signed.
    _nChannels = static_cast<std::uint8_t>(header[14]);
    _meta = SamplingMetaData(rate, nBins);
}

ComplexFloatVector SpkReader::readNextChannel()
{
    const int n = static_cast<int>(_meta.nSamples());
    const std::int64_t bytes = 8 * static_cast<std::int64_t>(n);
    // Check what is left before allocating for the up to ten million bins a header may announce.
    const std::int64_t left = BinaryIo::remaining(*_stream);
    // A negative remainder does not reject the channel here; the read below then detects a
    // shortfall.
    if (!*_stream || (left >= 0 && left < bytes))
        throw SpkReadError("Could not read channel.");

    std::vector<char> raw(static_cast<size_t>(bytes));
    if (!_stream->read(raw.data(), bytes))
        throw SpkReadError("Could not read channel.");
    ComplexFloatVector channel(n);
    const char *re = raw.data();
    const char *im = raw.data() + 4 * static_cast<std::int64_t>(n);
    // With n = 3, bin 1 takes its real part from byte 4 and its imaginary part from byte 16.
    for (int k = 0; k < n; ++k)
        channel[k] = {BinaryIo::decode<float>(re + 4 * k), BinaryIo::decode<float>(im + 4 * k)};
    return channel;
}
