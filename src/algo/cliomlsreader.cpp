/*
 * Extracts a stored spectrum, so no transform is needed. The constructor takes N and the rate from
 * the header and leaves the stream at the first block; readNextChannel then steps through the four
 * blocks strictly forward, keeping the first N/2 + 1 values of the last two.
 */
#include "algo/cliomlsreader.h"

#include "algo/binaryio.h"

#include <string>
#include <vector>

namespace QelAlgo {

namespace {

const std::string HeaderError = "Failed to read CLIO MLS header: ";
constexpr std::streamoff HeaderStart = 797;

} // namespace

ClioMlsReader::ClioMlsReader(const QString &path)
    : SpectrumFileReader(BinaryIo::openOrThrow<ClioMlsReadError>(path))
{
    char header[19] = {};
    _stream->seekg(HeaderStart);
    _stream->read(header, sizeof header);
    // 797 + 19 + 140 puts the first block at byte 956.
    _stream->ignore(140);
    const auto size = BinaryIo::decode<std::uint32_t>(header + 11);
    const auto rate = BinaryIo::decode<std::uint16_t>(header + 15);
    if (rate < 32000)
        throw ClioMlsReadError(HeaderError + std::to_string(rate) + " is not a valid sampling rate");
    if (size < 16 || size % 2 != 0)
        throw ClioMlsReadError(HeaderError + std::to_string(size) + " is not a valid size");
    if (!_stream->good())
        throw ClioMlsReadError(HeaderError + "file readstate = " + std::to_string(int(_stream->rdstate())));
    _meta = SamplingMetaData(rate, size / 2 + 1);
}

ClioMlsReader::~ClioMlsReader() = default;

ComplexFloatVector ClioMlsReader::readNextChannel()
{
    // N is 2 * (m - 1). For N = 16, m is 9: skip 128 bytes, read 36, skip 28, read 36, which makes
    // 228 needed.
    const auto m = static_cast<std::int64_t>(_meta.nSamples());
    // Blocks 0 and 1, the used part of block 2, the rest of it, the used part of block 3.
    const std::int64_t needed = 16 * (m - 1) + 4 * m + 4 * (m - 2) + 4 * m;
    const std::int64_t left = BinaryIo::remaining(*_stream);
    std::vector<float> re;
    std::vector<float> im;
    const bool complete = (left < 0 || left >= needed) && _stream->ignore(16 * (m - 1)) && BinaryIo::readFloats(*_stream, m, re)
        && _stream->ignore(4 * (m - 2)) && BinaryIo::readFloats(*_stream, m, im);
    // Moves past the unused end of block 3. These bytes are not part of needed, so a file ending
    // right after the last imaginary value is still accepted.
    _stream->ignore(4 * (m - 2));
    if (!complete)
        throw ClioMlsReadError("Failed to read CLIO MLS data.");
    ComplexFloatVector result(static_cast<int>(m));
    for (int k = 0; k < result.size(); ++k)
        result[k] = {re[size_t(k)], im[size_t(k)]};
    return result;
}

} // namespace QelAlgo
