#pragma once

#include "binary/ryn/toutput.h"
#include "binary/shared/bandlimiterblock.h"
#include "binary/shared/structwrapperbase.h"
#include "binary/shared/tbandlimiter.h"
#include "binary/shared/tbiquad.h"
#include "preset/floatvector.h"

#include <QString>
#include <QVector>
#include <QtGlobal>

namespace Ryn {

class AddressSchemer;

// One output record of a Ryn image.
class OutputBlock : public StructWrapperBase<tOutput>
{
public:
    using StructWrapperBase::StructWrapperBase;

    // Write path: the output's name, biquad, band limiter and FIR pointers, and the biquad pointer of each of its
    // four band limiters.
    void init(const AddressSchemer &schemer, quint8 index);

    tBiquad *rawBiquad(int i) const { return resolve<tBiquad>(raw()->biquads, i); }
    BandLimiterBlock bandLimiter(int i) const { return wrap<BandLimiterBlock>(raw()->bandLimiters, i); }
    tBandLimiter *rawBandLimiter(int i) const { return resolve<tBandLimiter>(raw()->bandLimiters, i); }

    // The whole block of 512 floats must lie inside the image.
    FloatVector fir() const;
    // TreeImportFailure for more than 512 coefficients, before anything is written.
    void setFir(const QVector<float> &coefficients);

    // TreeImportFailure "Name misses 0 termination" for a field without NUL.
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
    quint8 groupNo() const { return raw()->groupNo; }
    void setGroupNo(quint8 value) { raw()->groupNo = value; }

    quint16 flags() const { return raw()->flags; }
    bool hasFlag(quint16 bit) const { return (flags() & bit) != 0; }
    void setFlag(quint16 bit, bool on);

private:
    char *nameField() const;
};

} // namespace Ryn
