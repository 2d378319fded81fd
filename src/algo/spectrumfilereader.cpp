/*
 * Takes over the opened stream and keeps it for derived readers to parse.
 */
#include "algo/spectrumfilereader.h"

#include <istream>

namespace QelAlgo {

SpectrumFileReader::SpectrumFileReader(std::unique_ptr<std::istream> stream)
    : _stream(std::move(stream))
{
}

SpectrumFileReader::~SpectrumFileReader() = default;

} // namespace QelAlgo
