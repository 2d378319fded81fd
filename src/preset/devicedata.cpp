/*
 * Keeps the records of a device's components in one list and lets the first stand for the device.
 * Reads and writes go through the two data() overloads, and the consistency checks compare the
 * other records with the first. The setters change the first record alone, so a write can make a
 * device with several components inconsistent.
 */
#include "devicedata.h"

#include "preset/qelexception.h"

#include <algorithm>

DeviceData::DeviceData(const tDeviceData &record)
    : m_records {record}
{
}

DeviceData::DeviceData(const QList<tDeviceData> &records)
    : m_records(records)
{
}

const tDeviceData &DeviceData::data() const
{
    // Reading must not add a record, or isValid() would turn true; the static record gives the
    // returned reference something to refer to.
    static const tDeviceData empty;
    return m_records.isEmpty() ? empty : m_records.first();
}

tDeviceData &DeviceData::data()
{
    if (m_records.isEmpty())
        m_records.append(tDeviceData());
    return m_records.first();
}

DeviceData DeviceData::componentData(int i) const
{
    if (i < 0 || i >= m_records.size())
        return DeviceData();
    return DeviceData(m_records.at(i));
}

void DeviceData::setIp(const QHostAddress &address)
{
    bool isIpv4 = false;
    const quint32 value = address.toIPv4Address(&isIpv4);
    // Even an address that is not IPv4 goes through the writing data(), so it adds component 0 to
    // an empty device data.
    data().setIp(isIpv4 ? value : 0);
}

void DeviceData::setGateway(const QHostAddress &address)
{
    bool isIpv4 = false;
    const quint32 value = address.toIPv4Address(&isIpv4);
    data().setGateway(isIpv4 ? value : 0);
}

void DeviceData::setName(const QString &name)
{
    // Validate before data() so a refused name leaves an empty device data empty.
    if (validateName(name) != QValidator::Acceptable)
        throw IllegalDeviceName(name);
    data().setName(name);
}

QValidator::State DeviceData::validateName(const QString &name)
{
    if (name.isEmpty())
        return QValidator::Intermediate;
    return name.size() > tDeviceData::MaxNameLength ? QValidator::Invalid : QValidator::Acceptable;
}

bool DeviceData::isLatin1Name(const QString &name)
{
    return std::all_of(name.cbegin(), name.cend(), [](QChar c) { return c.unicode() <= 0xff; });
}

bool DeviceData::isFirmwareConsistent() const
{
    for (const tDeviceData &record : m_records) {
        // An empty list never gets here and counts as consistent.
        if (record.firmwareVersion() != data().firmwareVersion())
            return false;
    }
    return true;
}

QelTypes::DeviceDataConsistencyState DeviceData::consistencyState() const
{
    QelTypes::DeviceDataConsistencyState state;
    const tDeviceData &first = data();
    // Record 0 is the reference, so fewer than two records leave the state at its defaults.
    for (int i = 1; i < m_records.size(); ++i) {
        const tDeviceData &other = m_records.at(i);
        state.nameConsistent = state.nameConsistent && other.nameBytes() == first.nameBytes();
        // XOR leaves the bits that differ and OR collects them over the components: flags 5
        // against 4 add bit 0.
        state.inconsistentGenericFlags |= quint16(other.genericFlags() ^ first.genericFlags());
        state.startupPresetConsistent = state.startupPresetConsistent && other.startupPreset() == first.startupPreset();
    }
    return state;
}

bool DeviceData::isConsistent() const
{
    const QelTypes::DeviceDataConsistencyState state = consistencyState();
    return state.nameConsistent && state.startupPresetConsistent && state.inconsistentGenericFlags == 0;
}
