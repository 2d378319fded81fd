/*
 * Fills and reads the root record of an amplifier image. init stores the layout's positions in the
 * record's pointer fields, and the accessors for the name, inputs, outputs, power limiter and
 * hardware outputs resolve those fields on each call. A new image therefore needs init before
 * anything is reached through the record. Stereo links and the crossover type are packed into bit
 * fields of the record itself and need no pointer.
 */
#include "deviceblock.h"

#include "binary/zubbin/addressschemer.h"
#include "binary/zubbin/thardwareoutput.h"
#include "binary/zubbin/tpowerlimiter.h"
#include "preset/devicedata.h"
#include "preset/qelexception.h"

#include <QByteArray>

#include <cstring>

namespace ZubBin {

void DeviceBlock::init(const AddressSchemer &schemer)
{
    // Each array pointer is stored before the loop that uses it, because input(i) and output(o)
    // find their elements through that pointer.
    tDevice &record = *raw();
    record.input = schemer.posInputBlock();
    for (int i = 0; i < schemer.nInputs(); ++i)
        input(i).init(schemer, quint8(i));
    record.output = schemer.posOutputBlock();
    for (int o = 0; o < schemer.nOutputs(); ++o)
        output(o).init(schemer, quint8(o));
    record.powerlimiter = schemer.posPowerlimiterBlock();
    record.hardwareoutput = schemer.posDeviceHardwareoutputBlock();
    record.name = schemer.posNameBlock();
    // The position for output 0 is where the coefficients of the whole device begin;
    // completeFirLength gives the length that goes with it.
    record.fir = schemer.posOutputFirBlock(0);
    record.completeFirLength = schemer.completeFirLength();
}

bool DeviceBlock::stereoLink(int i) const
{
    // The range test comes first, so the shift never sees a negative or oversized count. Link 3 is
    // tested with the mask 8.
    return i >= 0 && i < NStereoLinks && (raw()->stereoLinks & (1u << i));
}

void DeviceBlock::setStereoLink(int i, bool on)
{
    if (i >= 0 && i < NStereoLinks)
        Shared::setFlag(raw()->stereoLinks, quint8(1u << i), on);
}

quint8 DeviceBlock::xoverType() const
{
    return quint8((raw()->flags & tDevice::XoverTypeMask) >> tDevice::XoverTypeShift);
}

void DeviceBlock::setXoverType(quint8 type)
{
    // OR can only set bits, so the type bits must still be zero here. The mask keeps a code above
    // 15 out of the neighbouring flags.
    raw()->flags |= quint16((type & 0x0F) << tDevice::XoverTypeShift);
}

QString DeviceBlock::name() const
{
    const char *bytes = rawName();
    // The search stops at the block's size, so a name without an end is reported instead of being
    // read into whatever follows.
    const void *end = std::memchr(bytes, '\0', AddressSchemer::NameSize);
    if (!end)
        throw TreeImportFailure(QStringLiteral("Name misses 0 termination"));
    return QString::fromLatin1(bytes, int(static_cast<const char *>(end) - bytes));
}

bool DeviceBlock::canHoldName(const QString &name)
{
    // Stored as Latin-1, as the device's own name is.
    return DeviceData::isLatin1Name(name);
}

void DeviceBlock::setName(const QString &name)
{
    // Legal preset names may hold any letter; one outside Latin-1 would reach the device as a question mark.
    if (!canHoldName(name)) {
        throw ValueOutOfRange(QStringLiteral("device/name"), name,
                              QStringLiteral("has characters outside Latin-1, which the device cannot store"));
    }
    // The last byte stays zero whatever the name's length, so the device always finds the end.
    const QByteArray latin1 = name.toLatin1().left(AddressSchemer::NameSize - 1);
    char *bytes = rawName();
    // Clearing the whole block first removes the tail of a longer earlier name and supplies the
    // closing zero byte.
    std::memset(bytes, 0, AddressSchemer::NameSize);
    std::memcpy(bytes, latin1.constData(), size_t(latin1.size()));
}

char *DeviceBlock::rawName() const
{
    return resolve(raw()->name, 0, AddressSchemer::NameSize);
}

tInput *DeviceBlock::rawInput(int i) const
{
    return resolve<tInput>(raw()->input, i);
}

InputBlock DeviceBlock::input(int i) const
{
    return wrap<InputBlock>(raw()->input, i);
}

tOutput *DeviceBlock::rawOutput(int o) const
{
    return resolve<tOutput>(raw()->output, o);
}

OutputBlock DeviceBlock::output(int o) const
{
    return wrap<OutputBlock>(raw()->output, o);
}

tPowerlimiter *DeviceBlock::rawPowerlimiter() const
{
    return resolve<tPowerlimiter>(raw()->powerlimiter);
}

tHardwareoutput *DeviceBlock::rawHardwareoutput(int i) const
{
    return resolve<tHardwareoutput>(raw()->hardwareoutput, i);
}

} // namespace ZubBin
