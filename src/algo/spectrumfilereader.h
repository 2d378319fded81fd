#pragma once

#include "algo/samplingmetadata.h"

#include <iosfwd>
#include <memory>

namespace QelAlgo {

// What the readers of a measured spectrum file have alike: the open file and the grid its header gives, which the
// reader's constructor reads; readNextChannel then reads the spectrum on that grid.
class SpectrumFileReader
{
public:
    virtual ~SpectrumFileReader();

    const SamplingMetaData &meta() const { return _meta; }
    virtual ComplexFloatVector readNextChannel() = 0;

protected:
    explicit SpectrumFileReader(std::unique_ptr<std::istream> stream);

    std::unique_ptr<std::istream> _stream;
    SamplingMetaData _meta;
};

} // namespace QelAlgo
