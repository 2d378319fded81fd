#pragma once

#include "algo/samplingmetadata.h"

#include <QString>
#include <QVector>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>

namespace QelAlgo {

class ClioCrpReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads a CLIO Pocket impulse file (".crp"): a header block with size, sampling rate and time window, then the
// impulse response as little-endian 32-bit floats, which is windowed and transformed into a spectrum.
class ClioCrpReader
{
public:
    // The 23-byte header block at byte 824 of the file.
    struct CrpHeader
    {
        static constexpr int Size = 23;
        enum WindowType : std::uint8_t { Rectangular = 0, AutoHalfHann = 1 };

        std::uint32_t size = 0; // impulse length N in samples
        std::uint32_t sampleRate = 0;
        std::uint8_t windowType = Rectangular;
        std::uint32_t windowStart = 0; // first sample inside the window
        std::uint32_t windowEnd = 0; // first sample after the window

        static CrpHeader fromBytes(const char *bytes);
        // N/2 + 1 bins at the sampling rate.
        SamplingMetaData meta() const;
    };

    // Throws ClioCrpReadError when the file cannot be opened or its header is not valid.
    explicit ClioCrpReader(const QString &path);
    ~ClioCrpReader();

    const CrpHeader &header() const { return _header; }

    // The windowed impulse's spectrum, N/2 + 1 bins; throws ClioCrpReadError when the impulse is incomplete or
    // the window cannot be made.
    ComplexFloatVector readNextChannel();

    // The header's time window for an impulse of N samples: ones inside the window, zeros outside, and for the
    // automatic half-Hann window a falling Hann half from the impulse's peak to the window end. Window limits
    // beyond the impulse are taken as its end.
    QVector<float> makeWindow(const QVector<float> &impulse) const;

private:
    std::unique_ptr<std::istream> _stream;
    CrpHeader _header;
};

} // namespace QelAlgo
