#pragma once

#include "binary/shared/structwrapperbase.h"
#include "binary/zubbin/bandpeaklimiterblock.h"
#include "binary/zubbin/bandrmslimiterblock.h"
#include "binary/shared/flagfield.h"
#include "binary/zubbin/toutput.h"

#include <QVector>
#include <QtGlobal>

struct tBiquad;
struct tFilter;

namespace ZubBin {

class AddressSchemer;
struct tCrossoverFir;

class OutputBlock : public StructWrapperBase<tOutput>
{
public:
    using StructWrapperBase::StructWrapperBase;

    // Fills the output's pointers, its FIR length and the band pointers of its limiters.
    void init(const AddressSchemer &schemer, quint8 output);

    quint16 postFirDelay() const { return raw()->postFirDelay; }
    void setPostFirDelay(quint16 delay) { raw()->postFirDelay = delay; }
    quint16 measurementId() const { return raw()->measurementId; }
    void setMeasurementId(quint16 id) { raw()->measurementId = id; }
    quint16 gain() const { return raw()->gain; }
    void setGain(quint16 gain) { raw()->gain = gain; }
    quint16 delay() const { return raw()->delay; }
    void setDelay(quint16 delay) { raw()->delay = delay; }
    quint16 impedance() const { return raw()->impedance; }
    void setImpedance(quint16 impedance) { raw()->impedance = impedance; }
    quint16 maxv() const { return raw()->maxv; }
    void setMaxv(quint16 maxv) { raw()->maxv = maxv; }
    quint16 maxw() const { return raw()->maxw; }
    void setMaxw(quint16 maxw) { raw()->maxw = maxw; }
    quint16 extgain() const { return raw()->extgain; }
    void setExtgain(quint16 extgain) { raw()->extgain = extgain; }
    quint8 inputtype() const { return raw()->inputtype; }
    void setInputtype(quint8 type) { raw()->inputtype = type; }
    quint16 firLength() const { return raw()->firLength; }

    bool isActive() const { return raw()->flags & tOutput::ActiveFlag; }
    void setActive(bool on) { Shared::setFlag(raw()->flags, tOutput::ActiveFlag, on); }
    bool isMute() const { return raw()->flags & tOutput::MuteFlag; }
    void setMute(bool on) { Shared::setFlag(raw()->flags, tOutput::MuteFlag, on); }
    bool isPhaseInversion() const { return raw()->flags & tOutput::PhaseInversionFlag; }
    void setPhaseInversion(bool on) { Shared::setFlag(raw()->flags, tOutput::PhaseInversionFlag, on); }
    bool isIgnoredbypowerlimiter() const { return raw()->flags & tOutput::IgnoredbypowerlimiterFlag; }
    void setIgnoredbypowerlimiter(bool on) { Shared::setFlag(raw()->flags, tOutput::IgnoredbypowerlimiterFlag, on); }
    bool isIsSpecial() const { return raw()->flags & tOutput::SpecialFlag; }
    void setIsSpecial(bool on) { Shared::setFlag(raw()->flags, tOutput::SpecialFlag, on); }
    bool isLimiterConfigurable() const { return raw()->flags & tOutput::LimiterConfigurableFlag; }
    void setLimiterConfigurable(bool on) { Shared::setFlag(raw()->flags, tOutput::LimiterConfigurableFlag, on); }
    quint8 limiterType() const;
    // ORed into the flags: a fresh record takes the plain type.
    void setLimiterType(quint8 type);

    // The output's coefficients as stored (scrambled), as many as its FIR length says. TreeImportFailure "Pointer
    // out of bounds" when they do not all lie in the image.
    QVector<float> fir() const;
    // Stores the coefficients at the output's coefficient pointer. TreeImportFailure when there are more of them
    // than the output's FIR length, or when they do not all lie in the image.
    void setFir(const QVector<float> &coefficients);

    // Element i of the output's arrays. Only the element is checked to lie in the image; the caller keeps to the
    // counts of the layout.
    tBiquad *rawBiquad(int i) const;
    tFilter *rawFilter(int i) const;
    tCrossoverFir *rawCrossoverFir() const;
    tBandPeaklimiter *rawBandPeaklimiter(int i) const;
    BandPeaklimiterBlock bandPeaklimiter(int i) const;
    tBandRmslimiter *rawBandRmslimiter(int i) const;
    BandRmslimiterBlock bandRmslimiter(int i) const;
};

} // namespace ZubBin
