/*
 * Gives typed access to one input record in the image's memory. Plain fields are read and written
 * in place, while biquads, limiters and the FIR lie in other blocks and are reached through
 * offsets kept in the record. Those offsets must have been set by init, or come with an image that
 * was read, before the methods that follow them are used.
 */
#pragma once

#include "binary/ryn/tinput.h"
#include "binary/shared/structwrapperbase.h"
#include "binary/shared/tbiquad.h"
#include "binary/shared/tlimiter.h"
#include "preset/floatvector.h"

#include <QVector>
#include <QtGlobal>

namespace Ryn {

class AddressSchemer;

// One input record of a Ryn image.
class InputBlock : public StructWrapperBase<tInput>
{
public:
    using StructWrapperBase::StructWrapperBase;

    // Write path: the input's biquad, limiter and FIR pointers from the schemer.
    void init(const AddressSchemer &schemer, quint8 index);

    // The index is not compared with the number of biquads per input, so the caller must stay
    // below the header's count.
    tBiquad *rawBiquad(int i) const { return resolve<tBiquad>(raw()->biquads, i); }
    tLimiter *limiter(int i) const { return resolve<tLimiter>(raw()->limiters, i); }

    // The whole block of 1024 floats must lie inside the image.
    FloatVector fir() const;
    // TreeImportFailure for more than 1024 coefficients, before anything is written.
    void setFir(const QVector<float> &coefficients);

    // The plain accessors pass on the stored device values without converting or limiting them.
    quint16 pilotFrequency() const { return raw()->pilotFrequency; }
    void setPilotFrequency(quint16 value) { raw()->pilotFrequency = value; }
    quint8 pilotThreshold() const { return raw()->pilotThreshold; }
    void setPilotThreshold(quint8 value) { raw()->pilotThreshold = value; }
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

    quint16 flags() const { return raw()->flags; }
    // With a mask of several bits, one set bit is enough: flags of 4 match a mask of 6.
    bool hasFlag(quint16 bit) const { return (flags() & bit) != 0; }
    void setFlag(quint16 bit, bool on);
};

} // namespace Ryn
