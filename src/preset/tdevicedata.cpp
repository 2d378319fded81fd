/*
 * Wraps one fixed-size device record around a raw byte array. A record enters through fromBytes,
 * is read and changed through accessors that decode straight from the array on each call, and
 * leaves through toByteArray, so no second decoded state can drift from the bytes. The flag
 * helpers and the firmware version build on the same integer reads and writes.
 */
#include "tdevicedata.h"

#include "preset/qelexception.h"

#include <QtEndian>

#include <algorithm>
#include <cstring>

std::optional<tDeviceData> tDeviceData::fromBytes(const QByteArray &bytes, int offset)
{
    // Testing for a negative offset first and then subtracting avoids the overflow that offset +
    // Size could cause. With 70 bytes, offset 2 leaves 68 and is accepted, while offset 3 leaves
    // 67 and gives nothing.
    if (offset < 0 || bytes.size() - offset < Size)
        return std::nullopt;
    tDeviceData record;
    std::memcpy(record.m_bytes.data(), bytes.constData() + offset, Size);
    return record;
}

QByteArray tDeviceData::toByteArray() const
{
    return QByteArray(reinterpret_cast<const char *>(m_bytes.data()), Size);
}

bool tDeviceData::isDiagnosticFlagSet(int bit) const
{
    // The range test must come before the shift, since shifting by a negative count or by the full
    // width is undefined.
    return bit >= 0 && bit < 8 && (diagnosticState() & (1u << bit)) != 0;
}

FirmwareVersionNumber tDeviceData::firmwareVersion() const
{
    return FirmwareVersionNumber::fromUint32(readU32(FirmwareVersionOffset));
}

void tDeviceData::setFirmwareVersion(const FirmwareVersionNumber &version)
{
    writeU32(FirmwareVersionOffset, version.toUint32());
}

bool tDeviceData::isGenericFlagSet(int bit) const
{
    return bit >= 0 && bit < 16 && (genericFlags() & (1u << bit)) != 0;
}

void tDeviceData::setGenericFlag(int bit, bool on)
{
    if (bit < 0 || bit >= 16)
        return;
    const quint16 mask = quint16(1u << bit);
    // ~mask is promoted to int with its upper bits set; the cast keeps the low 16. Clearing bit 2
    // of 0x0005 uses mask 0x0004 and leaves 0x0001.
    setGenericFlags(on ? quint16(genericFlags() | mask) : quint16(genericFlags() & ~mask));
}

bool tDeviceData::hasFeature(int bit) const
{
    return bit >= 0 && bit < 32 && (features() & (1u << bit)) != 0;
}

void tDeviceData::setFeature(int bit, bool on)
{
    if (bit < 0 || bit >= 32)
        return;
    const quint32 mask = 1u << bit;
    setFeatures(on ? features() | mask : features() & ~mask);
}

QByteArray tDeviceData::nameBytes() const
{
    const char *field = reinterpret_cast<const char *>(m_bytes.data()) + NameOffset;
    return QByteArray(field, int(qstrnlen(field, NameFieldSize)));
}

void tDeviceData::setName(const QString &name)
{
    // At most 31 characters pass, so the last byte of the 32-byte field stays zero as terminator.
    if (name.isEmpty() || name.size() > MaxNameLength)
        throw IllegalDeviceName(name);
    // toLatin1 turns every UTF-16 unit outside Latin-1 into '?', so the byte count equals name.size().
    const QByteArray latin1 = name.toLatin1();
    std::fill_n(m_bytes.begin() + NameOffset, NameFieldSize, quint8(0));
    std::memcpy(m_bytes.data() + NameOffset, latin1.constData(), size_t(latin1.size()));
}

bool operator==(const tDeviceData &a, const tDeviceData &b)
{
    if (a.typeId() != b.typeId()
        || a.readU32(tDeviceData::FirmwareVersionOffset) != b.readU32(tDeviceData::FirmwareVersionOffset)
        || a.serial() != b.serial() || a.genericFlags() != b.genericFlags() || a.ip() != b.ip())
        return false;
    // The addresses are already known to be equal here, so testing a's alone covers both records.
    if (a.ip() != 0 && (a.gateway() != b.gateway() || a.subnetPrefixLength() != b.subnetPrefixLength()))
        return false;
    return a.features() == b.features() && a.startupPreset() == b.startupPreset()
        && a.nComponentsClaimed() == b.nComponentsClaimed() && a.nameBytes() == b.nameBytes()
        && a.vendorId() == b.vendorId();
}

quint16 tDeviceData::readU16(int offset) const
{
    // Some fields lie at unaligned offsets, such as the 32-bit one at 14; this call reads
    // bytewise-safe from them, where a plain pointer cast would not.
    return qFromLittleEndian<quint16>(m_bytes.data() + offset);
}

quint32 tDeviceData::readU32(int offset) const
{
    return qFromLittleEndian<quint32>(m_bytes.data() + offset);
}

void tDeviceData::writeU16(int offset, quint16 value)
{
    qToLittleEndian<quint16>(value, m_bytes.data() + offset);
}

void tDeviceData::writeU32(int offset, quint32 value)
{
    qToLittleEndian<quint32>(value, m_bytes.data() + offset);
}
