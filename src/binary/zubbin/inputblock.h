#pragma once

#include "binary/shared/structwrapperbase.h"
#include "binary/shared/flagfield.h"
#include "binary/zubbin/tinput.h"

#include <QtGlobal>

struct tBiquad;

namespace ZubBin {

class AddressSchemer;

class InputBlock : public StructWrapperBase<tInput>
{
public:
    using StructWrapperBase::StructWrapperBase;

    void init(const AddressSchemer &schemer, quint8 input);

    quint16 gain() const { return raw()->gain; }
    void setGain(quint16 gain) { raw()->gain = gain; }
    quint16 delay() const { return raw()->delay; }
    void setDelay(quint16 delay) { raw()->delay = delay; }
    quint8 inputtype() const { return raw()->inputtype; }
    void setInputtype(quint8 type) { raw()->inputtype = type; }
    bool isMute() const { return raw()->flags & tInput::MuteFlag; }
    void setMute(bool on) { Shared::setFlag(raw()->flags, tInput::MuteFlag, on); }
    bool isPhaseInversion() const { return raw()->flags & tInput::PhaseInversionFlag; }
    void setPhaseInversion(bool on) { Shared::setFlag(raw()->flags, tInput::PhaseInversionFlag, on); }

    // Biquad slot i of the input. Only the slot is checked to lie in the image; the caller keeps to the header's
    // nBiquadsInput.
    tBiquad *rawBiquad(int i) const;
};

} // namespace ZubBin
