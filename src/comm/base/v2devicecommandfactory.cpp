/*
 * Builds the messages that go to a device and hands them back as DeviceCommand values; nothing is
 * sent here. A builder takes a header from command(), sets the component and the message body, and
 * passes it to fromBasicHeader(), either directly or through toEachComponent(), which makes one
 * command per component. fromBasicHeader() comes last because it puts the block size in front of
 * the finished body and draws the sequence number. The builders are const, yet each command made
 * advances the shared counter, and no lock guards it.
 */
#include "comm/base/v2devicecommandfactory.h"

#include "comm/base/tv2presetdeletemsg.h"
#include "comm/base/tv2presetrecallmsg.h"
#include "comm/base/tv2presettransfermsg.h"

#include <QtEndian>

namespace {
// The 32-bit selector in front of the body of device-data and preset-list messages.
QByteArray selector(quint32 value)
{
    // The array gets its full size first, because qToLittleEndian writes through a raw pointer and
    // doesn't grow it. selector(1) gives the bytes 01 00 00 00.
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(value, bytes.data());
    return bytes;
}
} // namespace

V2DeviceCommandFactory::V2DeviceCommandFactory(const ConnectionInfo &info, int nComponents, quint16 firstSeqNo)
    : m_connectionInfo(info)
    , m_nComponents(nComponents)
    , m_nextSeqNo(firstSeqNo)
{
}

// REQ is true for the builders that read from the device and false for those that write or trigger
// something. The component is left to the caller.
BasicHeader V2DeviceCommandFactory::command(BasicHeader::MsgType type, bool request)
{
    BasicHeader header;
    header.setMsgType(type);
    header.setFlag(BasicHeader::EXP, true);
    header.setFlag(BasicHeader::REQ, request);
    return header;
}

DeviceCommand V2DeviceCommandFactory::retrievePresetCmd(quint8 presetNo, quint8 componentId, bool isUserPreset) const
{
    BasicHeader header = command(BasicHeader::MsgPresetTransfer, true);
    header.setComponentId(componentId);
    header.addByteArray(tV2PresetTransferMsg {presetNo, isUserPreset}.toByteArray());
    return fromBasicHeader(header, QByteArray());
}

DeviceCommand V2DeviceCommandFactory::sendPresetCmd(quint8 presetNo, const QByteArray &image, quint8 componentId,
                                                    bool isUserPreset) const
{
    BasicHeader header = command(BasicHeader::MsgPresetTransfer, false);
    // Set even though the image may be empty: with this flag, fromBasicHeader() still writes a
    // size of 0 in front of the preset body.
    header.setFlag(BasicHeader::BLS, true);
    header.setComponentId(componentId);
    header.addByteArray(tV2PresetTransferMsg {presetNo, isUserPreset}.toByteArray());
    return fromBasicHeader(header, image);
}

DeviceCommand V2DeviceCommandFactory::erasePresetCmd(quint8 presetNo, bool isUserPreset) const
{
    BasicHeader header = command(BasicHeader::MsgPresetDelete, false);
    header.setComponentId(DeviceLevel);
    header.addByteArray(tV2PresetDeleteMsg {presetNo, isUserPreset}.toByteArray());
    return fromBasicHeader(header, QByteArray());
}

DeviceCommand V2DeviceCommandFactory::recallPresetCmd(quint8 presetNo, bool silent, bool isUserPreset) const
{
    BasicHeader header = command(BasicHeader::MsgActivePreset, false);
    header.setComponentId(DeviceLevel);
    header.addByteArray(tV2PresetRecallMsg {presetNo, silent, isUserPreset}.toByteArray());
    return fromBasicHeader(header, QByteArray());
}

QList<DeviceCommand> V2DeviceCommandFactory::sendDeviceDataCmds(const tDeviceData &data, const QByteArray &extension,
                                                                bool extensionOnly) const
{
    BasicHeader header = command(BasicHeader::MsgDeviceData, false);
    header.setComponentId(DeviceLevel);
    // A 16-bit selector: 0 the record followed by the extension, 1 the extension alone.
    header.addByteArray(selector(extensionOnly ? 1 : 0).left(2));
    // Cutting the little-endian selector to two bytes keeps its low half, so 1 travels as 01 00.
    // With extensionOnly the record in data is ignored.
    if (!extensionOnly)
        header.addByteArray(data.toByteArray());
    header.addByteArray(extension);
    return {fromBasicHeader(header, QByteArray())};
}

QList<DeviceCommand> V2DeviceCommandFactory::retrieveDeviceDataCmds() const
{
    BasicHeader header = command(BasicHeader::MsgDeviceData, true);
    header.addGenericMsg(BasicHeader::MsgDeviceData);
    return toEachComponent(header, QByteArray());
}

QList<DeviceCommand> V2DeviceCommandFactory::reorderPresetsCmd(const QByteArray &order) const
{
    BasicHeader header = command(BasicHeader::MsgPresetList, false);
    header.setComponentId(DeviceLevel);
    // This message takes all four selector bytes, unlike device data with its two. An order of 2,
    // 0, 1 gives the body 01 00 00 00 02 00 01.
    header.addByteArray(selector(1));
    header.addByteArray(order);
    return {fromBasicHeader(header, QByteArray())};
}

DeviceCommand V2DeviceCommandFactory::activePresetIdCmd() const
{
    // No component is set here, so the header keeps the one that BasicHeader starts with.
    BasicHeader header = command(BasicHeader::MsgActivePreset, true);
    header.addGenericMsg(BasicHeader::MsgActivePreset);
    return fromBasicHeader(header, QByteArray());
}

QList<DeviceCommand> V2DeviceCommandFactory::retrievePresetListCmds() const
{
    BasicHeader header = command(BasicHeader::MsgPresetList, true);
    header.addGenericMsg(BasicHeader::MsgPresetList);
    return toEachComponent(header, QByteArray());
}

QList<DeviceCommand> V2DeviceCommandFactory::eraseFlashCmds() const
{
    BasicHeader header = command(BasicHeader::MsgEraseFlash, false);
    header.setComponentId(DeviceLevel);
    header.addGenericMsg(BasicHeader::MsgEraseFlash);
    return {fromBasicHeader(header, QByteArray())};
}

DeviceCommand V2DeviceCommandFactory::liveModePulseCmd(quint16 timeout_ms, quint8 monitoringPeriod) const
{
    BasicHeader header = command(BasicHeader::MsgLiveModePulse, false);
    header.setComponentId(DeviceLevel);
    // Bytes 0, 1 and 5 to 7 stay zero. A time-out of 1000 ms (0x03E8) with a period of 10 gives 00
    // 00 E8 03 0A 00 00 00.
    QByteArray body(8, '\0');
    qToLittleEndian<quint16>(timeout_ms, body.data() + 2);
    body[4] = char(monitoringPeriod);
    header.addByteArray(body);
    return fromBasicHeader(header, QByteArray());
}

QList<DeviceCommand> V2DeviceCommandFactory::uploadFirmwareCmds(const QByteArray &image, bool bootloader,
                                                                quint8 componentId) const
{
    BasicHeader header = command(BasicHeader::MsgFirmwareUpload, false);
    header.setFlag(BasicHeader::BLS, true);
    header.addByteArray(selector(bootloader ? 1 : 0));
    // DeviceLevel stands for all components here: the image goes out once per component and 0xFF
    // itself is not used as an address. Another value, WholeDevice included, gives a single
    // command with that address.
    if (componentId == DeviceLevel)
        return toEachComponent(header, image);
    header.setComponentId(componentId);
    return {fromBasicHeader(header, image)};
}

DeviceCommand V2DeviceCommandFactory::switchToBootloaderCmd(bool wholeDevice) const
{
    BasicHeader header = command(BasicHeader::MsgBootloader, false);
    // Address and selector have to change together: 0xFE goes with selector 1, 0xFF with selector
    // 0.
    header.setComponentId(wholeDevice ? WholeDevice : DeviceLevel);
    header.addByteArray(selector(wholeDevice ? 1 : 0));
    return fromBasicHeader(header, QByteArray());
}

DeviceCommand V2DeviceCommandFactory::fromBasicHeader(BasicHeader header, const QByteArray &payload) const
{
    // A block transfer always announces its size, an empty one included: the device reads the first four body
    // bytes of such a message as the size.
    if (!payload.isEmpty() || header.isFlagSet(BasicHeader::BLS))
        header.insertBlockSize(payload.size());
    // The header came in by value, so neither the size nor the number reaches the caller's copy.
    // The post-increment gives firstSeqNo itself to the first command.
    header.setSeqNo(m_nextSeqNo++);
    return DeviceCommand(m_connectionInfo, AbstractHeaderPtr(new BasicHeader(header)), payload);
}

QList<DeviceCommand> V2DeviceCommandFactory::toEachComponent(const BasicHeader &header, const QByteArray &payload) const
{
    QList<DeviceCommand> commands;
    // With three components and a next number of 5, components 0, 1 and 2 get 5, 6 and 7. A count
    // of 0 gives an empty list. The count has to stay at 254 or below, since index 254 would equal
    // WholeDevice.
    for (int component = 0; component < m_nComponents; ++component) {
        BasicHeader copy(header);
        copy.setComponentId(quint8(component));
        commands.append(fromBasicHeader(copy, payload));
    }
    return commands;
}
