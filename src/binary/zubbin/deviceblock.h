#pragma once

#include "binary/shared/structwrapperbase.h"
#include "binary/shared/flagfield.h"
#include "binary/zubbin/inputblock.h"
#include "binary/zubbin/outputblock.h"
#include "binary/zubbin/tdevice.h"

#include <QString>
#include <QtGlobal>

namespace ZubBin {

class AddressSchemer;
struct tHardwareoutput;
struct tPowerlimiter;

// The root of an amplifier image and the way into its blocks.
class DeviceBlock : public StructWrapperBase<tDevice>
{
public:
    static constexpr int NStereoLinks = 8;

    using StructWrapperBase::StructWrapperBase;

    // Fills every pointer and array length of a new image from the layout.
    void init(const AddressSchemer &schemer);

    quint16 gain() const { return raw()->gain; }
    void setGain(quint16 gain) { raw()->gain = gain; }
    quint16 analogGain() const { return raw()->analogGain; }
    void setAnalogGain(quint16 gain) { raw()->analogGain = gain; }
    quint16 aesGain() const { return raw()->aesGain; }
    void setAesGain(quint16 gain) { raw()->aesGain = gain; }
    quint16 ultimoGain() const { return raw()->ultimoGain; }
    void setUltimoGain(quint16 gain) { raw()->ultimoGain = gain; }
    quint8 samplerate() const { return raw()->samplerate; }
    void setSamplerate(quint8 code) { raw()->samplerate = code; }
    // Links 0 to 7; others read false and are not stored.
    bool stereoLink(int i) const;
    void setStereoLink(int i, bool on);
    bool isAutoPreDelay() const { return raw()->flags & tDevice::AutoPreDelayFlag; }
    void setAutoPreDelay(bool on) { Shared::setFlag(raw()->flags, tDevice::AutoPreDelayFlag, on); }
    quint8 xoverType() const;
    // ORed into the flags: a fresh record takes the plain type.
    void setXoverType(quint8 type);
    bool isFallbackToAnalog() const { return raw()->flags & tDevice::FallbackToAnalogFlag; }
    void setFallbackToAnalog(bool on) { Shared::setFlag(raw()->flags, tDevice::FallbackToAnalogFlag, on); }
    bool isFallbackToAes() const { return raw()->flags & tDevice::FallbackToAesFlag; }
    void setFallbackToAes(bool on) { Shared::setFlag(raw()->flags, tDevice::FallbackToAesFlag, on); }

    // The Latin-1 text of the name block up to its zero byte; TreeImportFailure "Name misses 0 termination" when
    // none of its bytes is zero.
    QString name() const;
    // At most 23 Latin-1 bytes and a zero byte; the rest of the block is zeroed. ValueOutOfRange for a name with a
    // character outside Latin-1, which leaves the block unchanged.
    void setName(const QString &name);
    // Whether the name block can hold the name: Latin-1 only, whatever its length.
    static bool canHoldName(const QString &name);

    // Element i of the device's arrays. Only the element is checked to lie in the image; the caller keeps to the
    // header's counts.
    tInput *rawInput(int i) const;
    InputBlock input(int i) const;
    tOutput *rawOutput(int o) const;
    OutputBlock output(int o) const;
    tPowerlimiter *rawPowerlimiter() const;
    tHardwareoutput *rawHardwareoutput(int i) const;

private:
    char *rawName() const;
};

} // namespace ZubBin
