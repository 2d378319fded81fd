#include "comm/firmwareversionrequest.h"

#include "comm/base/basicheader.h"
#include "comm/base/v2devicecommandfactory.h"

#include <QDebug>
#include <QtEndian>

#include <cstring>

namespace {
// Selector 1 of a device-data read asks for the versions instead of the identity record.
const QByteArray VersionSelector = QByteArray::fromHex("01000000");

// The answer's message data as far as it is read; a shorter answer reads as zeros behind its end.
constexpr int AnswerBufferSize = 70;
// The version record sits behind two unused bytes: firmware, current boot loader, required boot loader (each a
// little-endian u32), then four bytes that are kept but not read.
constexpr int FirmwareOffset = 2;
constexpr int CurrentBootloaderOffset = 6;
constexpr int RequiredBootloaderOffset = 10;

FirmwareVersionNumber versionAt(const QByteArray &buffer, int offset)
{
    return FirmwareVersionNumber::fromUint32(qFromLittleEndian<quint32>(buffer.constData() + offset));
}
} // namespace

FirmwareVersionRequest::FirmwareVersionRequest(Device *device)
    : DeviceRequest(device)
{
}

void FirmwareVersionRequest::send()
{
    if (device()) {
        for (const AbstractDeviceCommandFactory *factory : device()->cmdFactories()) {
            if (!dynamic_cast<const V2DeviceCommandFactory *>(factory)) {
                qWarning() << "Firmware versions can only be read from second-generation devices";
                failWithoutSending(ErrorProcessing);
                return;
            }
        }
    }
    DeviceRequest::send();
}

QList<DeviceCommand> FirmwareVersionRequest::buildCommands(const AbstractDeviceCommandFactory *factory) const
{
    const auto *v2Factory = dynamic_cast<const V2DeviceCommandFactory *>(factory);
    if (!v2Factory)
        return {};
    BasicHeader header;
    header.setMsgType(BasicHeader::MsgDeviceData);
    header.setFlag(BasicHeader::EXP, true);
    header.setFlag(BasicHeader::REQ, true);
    header.addByteArray(VersionSelector);
    return v2Factory->toEachComponent(header, QByteArray());
}

void FirmwareVersionRequest::processResponse(const AbstractHeaderPtr &header, const QByteArray &)
{
    if (header->protocolVersion() != AbstractHeader::V2) {
        qCritical() << "Received answer in unsupported protocol version" << int(header->protocolVersion());
        return;
    }
    const QByteArray msgData = header->msgData();
    QByteArray buffer(AnswerBufferSize, '\0');
    std::memcpy(buffer.data(), msgData.constData(), size_t(qMin(msgData.size(), AnswerBufferSize)));
    m_versions.append({versionAt(buffer, FirmwareOffset), versionAt(buffer, CurrentBootloaderOffset),
                       versionAt(buffer, RequiredBootloaderOffset)});
    if (m_versions.size() == nCmdsSent())
        finish();
}

FirmwareVersionNumber FirmwareVersionRequest::firmwareVersion(int index) const
{
    return index >= 0 && index < m_versions.size() ? m_versions.at(index).firmware : FirmwareVersionNumber();
}

FirmwareVersionNumber FirmwareVersionRequest::currentBootloaderVersion(int index) const
{
    return index >= 0 && index < m_versions.size() ? m_versions.at(index).currentBootloader : FirmwareVersionNumber();
}

FirmwareVersionNumber FirmwareVersionRequest::requiredBootloaderVersion(int index) const
{
    return index >= 0 && index < m_versions.size() ? m_versions.at(index).requiredBootloader : FirmwareVersionNumber();
}
