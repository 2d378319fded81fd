/*
 * Turns a measured impulse into a spectrum. The constructor checks the header and leaves the
 * stream at the first sample; readNextChannel continues from there, reads N floats, multiplies
 * them by the window that makeWindow derives from the header, and transforms the product into N/2
 * + 1 bins. Buffer sizes and window limits rest on the header's N, so a bad N is refused before a
 * sample is read.
 */
#include "algo/cliocrpreader.h"

#include "algo/binaryio.h"
#include "algo/fftbuffer.h"

#include <armadillo>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace QelAlgo {

namespace {

const std::string HeaderError = "Failed to read CLIO CRP header: ";
constexpr std::streamoff HeaderStart = 824;

} // namespace

ClioCrpReader::CrpHeader ClioCrpReader::CrpHeader::fromBytes(const char *bytes)
{
    // The one-byte window type at offset 12 puts the window limits at odd offsets, so the fields
    // are decoded one by one instead of laying a struct over the bytes.
    CrpHeader header;
    header.size = BinaryIo::decode<std::uint32_t>(bytes + 4);
    header.sampleRate = BinaryIo::decode<std::uint32_t>(bytes + 8);
    header.windowType = BinaryIo::decode<std::uint8_t>(bytes + 12);
    header.windowStart = BinaryIo::decode<std::uint32_t>(bytes + 13);
    header.windowEnd = BinaryIo::decode<std::uint32_t>(bytes + 17);
    return header;
}

SamplingMetaData ClioCrpReader::CrpHeader::meta() const
{
    return SamplingMetaData(sampleRate, size / 2 + 1);
}

ClioCrpReader::ClioCrpReader(const QString &path)
    : _stream(BinaryIo::openOrThrow<ClioCrpReadError>(path))
{
    // Zeroed so that fields lying wholly past the end of a short read decode as 0.
    char bytes[CrpHeader::Size] = {};
    _stream->seekg(HeaderStart);
    _stream->read(bytes, sizeof bytes);
    // 824 + 23 + 263 puts the first sample at byte 1110.
    _stream->ignore(263);
    _header = CrpHeader::fromBytes(bytes);
    if (_header.sampleRate < 32000)
        throw ClioCrpReadError(HeaderError + std::to_string(_header.sampleRate) + " is not a valid sampling rate");
    // N must be even to match its bin count: 17 would give 9 bins, just as 16 does.
    if (_header.size < 16 || _header.size % 2 != 0)
        throw ClioCrpReadError(HeaderError + std::to_string(_header.size) + " is not a valid size");
    if (!_stream->good())
        throw ClioCrpReadError(HeaderError + "file readstate = " + std::to_string(int(_stream->rdstate())));
}

// Defaulted here because the header only forward-declares std::istream, which unique_ptr needs
// complete to delete.
ClioCrpReader::~ClioCrpReader() = default;

QVector<float> ClioCrpReader::makeWindow(const QVector<float> &impulse) const
{
    const auto n = static_cast<std::int64_t>(_header.size);
    if (impulse.size() != n)
        throw std::length_error("ClioCrpReader::makeWindow: impulse of " + std::to_string(impulse.size())
                                + " samples, the header says " + std::to_string(n));
    const std::int64_t start = std::min<std::int64_t>(_header.windowStart, n);
    const std::int64_t end = std::min<std::int64_t>(_header.windowEnd, n);

    QVector<float> window(static_cast<int>(n), 1.0f);
    std::fill(window.begin(), window.begin() + start, 0.0f);
    if (end < n)
        std::fill(window.begin() + end, window.end(), 0.0f);

    switch (_header.windowType) {
    case CrpHeader::Rectangular:
        return window;
    case CrpHeader::AutoHalfHann: {
        // The peak is sought in the whole impulse, not just inside the window; of equal peaks the
        // first wins.
        std::int64_t peak = 0;
        for (std::int64_t i = 1; i < n; ++i) {
            if (std::abs(impulse[int(i)]) > std::abs(impulse[int(peak)]))
                peak = i;
        }
        if (peak < start || peak > end)
            throw ClioCrpReadError("Auto HalfHann: Maximum outside window");
        if (peak + 1 >= end)
            return window;
        // With peak 4 and end 8 the length is 7, and samples 5, 6 and 7 get sin^2 of 5/7, 6/7 and
        // 7/7 pi: about 0.61, 0.19 and 0. The peak itself keeps 1.
        const std::int64_t length = 2 * (end - peak) - 1;
        for (std::int64_t j = peak + 1; j < end; ++j) {
            const auto angle = static_cast<float>(M_PI * static_cast<double>(j + end - 2 * peak) / double(length));
            const float s = std::sin(angle);
            window[int(j)] = s * s;
        }
        return window;
    }
    default:
        throw ClioCrpReadError("Failed to read CLIO CRP: " + std::to_string(_header.windowType) + " is not supported");
    }
}

ComplexFloatVector ClioCrpReader::readNextChannel()
{
    const auto n = static_cast<std::int64_t>(_header.size);
    // The size comes from the file: make sure the samples are there before allocating for them.
    const std::int64_t left = BinaryIo::remaining(*_stream);
    QVector<float> impulse;
    // A negative count does not refuse the file; the result of readFloats then decides.
    if ((left >= 0 && left < 4 * n) || !BinaryIo::readFloats(*_stream, n, impulse))
        throw ClioCrpReadError("Failed to read CLIO CRP data.");
    const QVector<float> window = makeWindow(impulse);
    arma::fvec windowed(static_cast<arma::uword>(n));
    for (int i = 0; i < impulse.size(); ++i)
        windowed[arma::uword(i)] = impulse[i] * window[i];

    const FftBuffer fft(static_cast<std::uint64_t>(n / 2 + 1));
    const arma::cx_fvec spectrum = fft.rfft(windowed);
    ComplexFloatVector result(static_cast<int>(spectrum.n_elem));
    std::copy(spectrum.begin(), spectrum.end(), result.begin());
    return result;
}

} // namespace QelAlgo
