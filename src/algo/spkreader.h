#pragma once

#include "algo/samplingmetadata.h"

#include <QString>

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>

// A spectrum file that cannot be opened or is short or damaged.
class SpkReadError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Reads a spectrum file (".spk"): a 256-byte header with the grid and the channel count, then the channels, each
// the real parts of all bins followed by their imaginary parts (little-endian 32-bit floats).
class SpkReader
{
public:
    static constexpr int HeaderSize = 256;
    static constexpr std::uint32_t MaxBins = 10000000;

    // Throw SpkReadError when the file cannot be opened or its header cannot be read.
    explicit SpkReader(const QString &path);
    // Takes a stream positioned at the start of the file.
    explicit SpkReader(std::unique_ptr<std::istream> stream);
    ~SpkReader();

    const QelAlgo::SamplingMetaData &meta() const { return _meta; }
    int nChannels() const { return _nChannels; }

    // The next channel, meta().nSamples() values; throws SpkReadError when it is missing or truncated.
    QelAlgo::ComplexFloatVector readNextChannel();

private:
    void readHeader();

    std::unique_ptr<std::istream> _stream;
    QelAlgo::SamplingMetaData _meta;
    int _nChannels = 0;
};
