#pragma once

#include "binary/shared/tcompressor.h"
#include "binary/sorrelby/channelblock.h"
#include "binary/sorrelby/tinput.h"

#include <QtGlobal>

namespace Sorrelby {

class AddressSchemer;

// One input record of a Sorrelby image.
class InputBlock : public ChannelBlock<tInput>
{
public:
    using ChannelBlock::ChannelBlock;

    // Fills the record's pointers for input index.
    void init(const AddressSchemer &schemer, quint8 index);

    quint8 hardwareinput() const { return raw()->hardwareinput; }
    void setHardwareinput(quint8 value) { raw()->hardwareinput = value; }
    quint8 analogInputSensitivity() const { return raw()->analogInputSensitivity; }
    void setAnalogInputSensitivity(quint8 value) { raw()->analogInputSensitivity = value; }
    quint8 analogInputSenseMin() const { return raw()->analogInputSenseMin; }
    void setAnalogInputSenseMin(quint8 value) { raw()->analogInputSenseMin = value; }
    quint8 analogInputSenseMax() const { return raw()->analogInputSenseMax; }
    void setAnalogInputSenseMax(quint8 value) { raw()->analogInputSenseMax = value; }
    quint8 automixerId() const { return quint8(raw()->flags & tInput::AutomixerMask); }
    // ORs the low 4 bits into the flags word without clearing the old id: write it into fresh records only.
    void setAutomixerId(quint8 id) { raw()->flags |= quint16(id & tInput::AutomixerMask); }

    tCompressor &compressor() const { return *resolve<tCompressor>(raw()->compressor); }
};

} // namespace Sorrelby
