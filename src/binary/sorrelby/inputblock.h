#pragma once

#include "binary/shared/structwrapperbase.h"
#include "binary/shared/tbiquad.h"
#include "binary/shared/tcompressor.h"
#include "binary/sorrelby/tinput.h"

#include <QString>
#include <QtGlobal>

namespace Sorrelby {

class AddressSchemer;

// One input record of a Sorrelby image. Its one-bit flags are set and cleared through setFlag.
class InputBlock : public StructWrapperBase<tInput>
{
public:
    using StructWrapperBase::StructWrapperBase;

    // Fills the record's pointers for input index.
    void init(const AddressSchemer &schemer, quint8 index);

    QString name() const;
    void setName(const QString &name);
    quint16 gain() const { return raw()->gain; }
    void setGain(quint16 value) { raw()->gain = value; }
    quint16 delay() const { return raw()->delay; }
    void setDelay(quint16 value) { raw()->delay = value; }
    quint8 hardwareinput() const { return raw()->hardwareinput; }
    void setHardwareinput(quint8 value) { raw()->hardwareinput = value; }
    quint8 analogInputSensitivity() const { return raw()->analogInputSensitivity; }
    void setAnalogInputSensitivity(quint8 value) { raw()->analogInputSensitivity = value; }
    quint8 analogInputSenseMin() const { return raw()->analogInputSenseMin; }
    void setAnalogInputSenseMin(quint8 value) { raw()->analogInputSenseMin = value; }
    quint8 analogInputSenseMax() const { return raw()->analogInputSenseMax; }
    void setAnalogInputSenseMax(quint8 value) { raw()->analogInputSenseMax = value; }
    quint8 groupNo() const { return raw()->groupNo; }
    void setGroupNo(quint8 value) { raw()->groupNo = value; }
    quint16 settingsLibId() const { return raw()->settingsLibId; }
    void setSettingsLibId(quint16 value) { raw()->settingsLibId = value; }
    quint8 automixerId() const { return quint8(raw()->flags & tInput::AutomixerMask); }
    // ORs the low 4 bits into the flags word without clearing the old id: write it into fresh records only.
    void setAutomixerId(quint8 id) { raw()->flags |= quint16(id & tInput::AutomixerMask); }

    quint16 flags() const { return raw()->flags; }
    bool hasFlag(quint16 bit) const { return (quint16(raw()->flags) & bit) != 0; }
    void setFlag(quint16 bit, bool on);

    // Biquad slot k of the input, 12 bytes each.
    tBiquad *rawBiquad(int k) const { return resolve<tBiquad>(raw()->biquads, k); }
    tCompressor &compressor() const { return *resolve<tCompressor>(raw()->compressor); }
};

} // namespace Sorrelby
