#pragma once

#include "binary/shared/structwrapperbase.h"
#include "binary/shared/tbiquad.h"
#include "binary/shared/tlimiter.h"
#include "binary/sorrelby/toutput.h"

#include <QString>
#include <QtGlobal>

namespace Sorrelby {

class AddressSchemer;

// One output record of a Sorrelby image. Its one-bit flags are set and cleared through setFlag.
class OutputBlock : public StructWrapperBase<tOutput>
{
public:
    using StructWrapperBase::StructWrapperBase;

    // Fills the record's pointers for output index.
    void init(const AddressSchemer &schemer, quint8 index);

    QString name() const;
    void setName(const QString &name);
    quint16 gain() const { return raw()->gain; }
    void setGain(quint16 value) { raw()->gain = value; }
    quint16 delay() const { return raw()->delay; }
    void setDelay(quint16 value) { raw()->delay = value; }
    quint16 extGain() const { return raw()->extGain; }
    void setExtGain(quint16 value) { raw()->extGain = value; }
    quint16 maxV() const { return raw()->maxV; }
    void setMaxV(quint16 value) { raw()->maxV = value; }
    quint16 impedance() const { return raw()->impedance; }
    void setImpedance(quint16 value) { raw()->impedance = value; }
    quint16 maxW() const { return raw()->maxW; }
    void setMaxW(quint16 value) { raw()->maxW = value; }
    quint16 settingsLibId() const { return raw()->settingsLibId; }
    void setSettingsLibId(quint16 value) { raw()->settingsLibId = value; }
    quint8 hardwareoutput() const { return raw()->hardwareoutput; }
    void setHardwareoutput(quint8 value) { raw()->hardwareoutput = value; }
    quint8 groupNo() const { return raw()->groupNo; }
    void setGroupNo(quint8 value) { raw()->groupNo = value; }

    quint16 flags() const { return raw()->flags; }
    bool hasFlag(quint16 bit) const { return (quint16(raw()->flags) & bit) != 0; }
    void setFlag(quint16 bit, bool on);

    // Biquad slot k of the output, 12 bytes each.
    tBiquad *rawBiquad(int k) const { return resolve<tBiquad>(raw()->biquads, k); }
    // Limiter record k of the output, 8 bytes each.
    tLimiter &limiter(int k) const { return *resolve<tLimiter>(raw()->limiters, k); }
};

} // namespace Sorrelby
