/*
 * Builds device commands by pairing a tDevParHeader with a payload and a component number. Every
 * command is made by fromDevParHeader, which fills in the payload size and decides which component
 * is really addressed. Some requests give a single command and others a list with one command per
 * component, so the component count must be set before such a list is built. Nothing is sent here;
 * the caller receives the finished commands.
 */
#include "comm/base/v1devicecommandfactory.h"

#include "comm/base/v1commandheader.h"

#include <QDebug>

namespace {
// Passed as the component number of commands that address no single component. It reaches the
// header only on devices with several components, because fromDevParHeader replaces it otherwise.
constexpr quint8 DeviceLevel = 0xFF;
} // namespace

V1DeviceCommandFactory::V1DeviceCommandFactory(const ConnectionInfo &info, int nComponents)
    : m_connectionInfo(info)
    , m_nComponents(nComponents)
{
}

DeviceCommand V1DeviceCommandFactory::retrievePresetCmd(quint8 presetNo, quint8 componentId, bool) const
{
    return fromDevParHeader(tDevParHeader::createRetrievePresetHeader(char(presetNo)), QByteArray(), componentId);
}

DeviceCommand V1DeviceCommandFactory::sendPresetCmd(quint8 presetNo, const QByteArray &image, quint8 componentId,
                                                    bool) const
{
    return fromDevParHeader(tDevParHeader::createSendPresetHeader(char(presetNo), quint16(image.size())), image,
                            componentId);
}

DeviceCommand V1DeviceCommandFactory::erasePresetCmd(quint8 presetNo, bool) const
{
    return fromDevParHeader(tDevParHeader::createErasePresetHeader(char(presetNo)), QByteArray(), DeviceLevel);
}

DeviceCommand V1DeviceCommandFactory::recallPresetCmd(quint8 presetNo, bool silent, bool) const
{
    return fromDevParHeader(tDevParHeader::createRecallPresetHeader(char(presetNo), silent), QByteArray(), DeviceLevel);
}

QList<DeviceCommand> V1DeviceCommandFactory::sendDeviceDataCmds(const tDeviceData &data, const QByteArray &, bool) const
{
    const tDevParHeader header = tDevParHeader::createSendDeviceDataHeader();
    const QByteArray record = data.toByteArray();
    QList<DeviceCommand> commands;
    // With three components this gives commands for 0, 1 and 2, and with a count of 0 the list
    // stays empty.
    for (int component = 0; component < m_nComponents; ++component)
        commands.append(fromDevParHeader(header, record, quint8(component)));
    return commands;
}

QList<DeviceCommand> V1DeviceCommandFactory::retrieveDeviceDataCmds() const
{
    return {
        fromDevParHeader(tDevParHeader::createRetrieveDeviceDataHeader(), QByteArray(), V1CommandHeader::WholeDevice)};
}

QList<DeviceCommand> V1DeviceCommandFactory::reorderPresetsCmd(const QByteArray &order) const
{
    const tDevParHeader header = tDevParHeader::createReorderPresetsHeader();
    QList<DeviceCommand> commands;
    for (int component = 0; component < m_nComponents; ++component)
        commands.append(fromDevParHeader(header, order, quint8(component)));
    return commands;
}

DeviceCommand V1DeviceCommandFactory::activePresetIdCmd() const
{
    // Component 0 alone is asked, so the answer is a single one even on a device with several
    // components.
    return fromDevParHeader(tDevParHeader(Qel::ParPresetRecall, false, true), QByteArray(), 0);
}

QList<DeviceCommand> V1DeviceCommandFactory::retrievePresetListCmds() const
{
    return {fromDevParHeader(tDevParHeader(Qel::ParPresetList, true, true), QByteArray(), 0)};
}

QList<DeviceCommand> V1DeviceCommandFactory::eraseFlashCmds() const
{
    const tDevParHeader header = tDevParHeader::createEraseFlashHeader();
    QList<DeviceCommand> commands;
    // Counts down, unlike the other lists: three components are addressed as 2, 1, 0, so component
    // 0 comes last.
    for (int component = m_nComponents - 1; component >= 0; --component)
        commands.append(fromDevParHeader(header, QByteArray(), quint8(component)));
    return commands;
}

DeviceCommand V1DeviceCommandFactory::liveModePulseCmd(quint16 timeout_ms, quint8 monitoringPeriod) const
{
    // The payload is empty, so the value that createLiveModeHeader put into the header survives
    // fromDevParHeader.
    return fromDevParHeader(tDevParHeader::createLiveModeHeader(timeout_ms, monitoringPeriod), QByteArray(),
                            DeviceLevel);
}

QList<DeviceCommand> V1DeviceCommandFactory::uploadFirmwareCmds(const QByteArray &, bool, quint8) const
{
    // The requests above refuse first-generation devices; one that gets here anyway sends nothing.
    qWarning("Firmware upload not implemented in v1 protocol. Use TFTP instead.");
    return {};
}

DeviceCommand V1DeviceCommandFactory::switchToBootloaderCmd(bool) const
{
    return fromDevParHeader(tDevParHeader::createUpdateFirmwareHeader(), QByteArray(), V1CommandHeader::WholeDevice);
}

DeviceCommand V1DeviceCommandFactory::fromDevParHeader(tDevParHeader header, const QByteArray &payload,
                                                       quint8 componentId) const
{
    // An empty payload leaves the header's value as its creator set it. The header is a copy, so
    // the one that callers reuse in their loops stays unchanged.
    if (!payload.isEmpty())
        header.value = quint16(payload.size());
    // With a count of 1 or less the requested component is ignored; component 0 then becomes
    // WholeDevice.
    const quint8 component = m_nComponents > 1 ? componentId : V1CommandHeader::WholeDevice;
    return DeviceCommand(m_connectionInfo, AbstractHeaderPtr(new V1CommandHeader(header, component)), payload);
}
