#pragma once

#include "binary/shared/tlimiter.h"
#include "binary/sorrelby/channelblock.h"
#include "binary/sorrelby/toutput.h"

#include <QtGlobal>

namespace Sorrelby {

class AddressSchemer;

// One output record of a Sorrelby image.
class OutputBlock : public ChannelBlock<tOutput>
{
public:
    using ChannelBlock::ChannelBlock;

    // Fills the record's pointers for output index.
    void init(const AddressSchemer &schemer, quint8 index);

    quint16 extGain() const { return raw()->extGain; }
    void setExtGain(quint16 value) { raw()->extGain = value; }
    quint16 maxV() const { return raw()->maxV; }
    void setMaxV(quint16 value) { raw()->maxV = value; }
    quint16 impedance() const { return raw()->impedance; }
    void setImpedance(quint16 value) { raw()->impedance = value; }
    quint16 maxW() const { return raw()->maxW; }
    void setMaxW(quint16 value) { raw()->maxW = value; }
    quint8 hardwareoutput() const { return raw()->hardwareoutput; }
    void setHardwareoutput(quint8 value) { raw()->hardwareoutput = value; }

    // Limiter record k of the output, 8 bytes each.
    tLimiter &limiter(int k) const { return *resolve<tLimiter>(raw()->limiters, k); }
};

} // namespace Sorrelby
