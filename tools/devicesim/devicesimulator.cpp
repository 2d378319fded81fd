#include "devicesimulator.h"

#include "binary/shared/binaryconverter.h"
#include "comm/base/commandheadertype.h"
#include "comm/base/deviceerror.h"
#include "comm/base/tloadindicatorextensionheader.h"
#include "comm/base/tsignalsummaryextensionblock.h"
#include "comm/base/tsignalsummaryextensionheader.h"
#include "preset/deviceconfigrepo.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "preset/tpresetinfo.h"

#include <QtEndian>

#include <cstring>
#include <memory>

namespace {
constexpr int BlockSizeField = 4;
constexpr int TransferBodySize = 4;
constexpr int DeviceDataSelectorSize = 2;
constexpr quint16 ExtensionOnlySelector = 1;
constexpr int NameFieldOffset = 33;

constexpr int MonitoringInputs = 4;
constexpr int MonitoringOutputs = 6;

QByteArray u32Bytes(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(value, bytes.data());
    return bytes;
}

QByteArray floatBytes(float value)
{
    quint32 bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return u32Bytes(bits);
}

int blockCount(int size)
{
    return (size + DeviceSimulator::BlockSize - 1) / DeviceSimulator::BlockSize;
}

// The device-data extension of a fresh amplifier: user input 0, master gain 800 unmuted, the model block.
QByteArray initialExtension()
{
    QByteArray model(50, '\0');
    model[0] = 4;
    model[1] = char(model.size());
    const QByteArray name("Virtual Device");
    std::memcpy(model.data() + 2, name.constData(), size_t(name.size()));
    // Model id 0xFFFF: none.
    model[26] = char(0xFF);
    model[27] = char(0xFF);
    return QByteArray::fromHex("01040000") + QByteArray::fromHex("030620030000") + model;
}

// Walks id/size blocks; a block that runs past the end ends the walk.
QList<QByteArray> extensionBlocks(const QByteArray &bytes)
{
    QList<QByteArray> blocks;
    int offset = 0;
    while (offset + 2 <= bytes.size()) {
        const int size = quint8(bytes.at(offset + 1));
        if (size < 2 || offset + size > bytes.size())
            break;
        blocks.append(bytes.mid(offset, size));
        offset += size;
    }
    return blocks;
}
} // namespace

DeviceSimulator::DeviceSimulator(const DeviceConfigRepo &repository, int presetTypeId, quint32 uniqueId,
                                 quint16 deviceTypeId)
    : m_repository(repository)
    , m_uniqueId(uniqueId)
    , m_extension(initialExtension())
    , m_active(0, false)
{
    m_deviceData.setTypeId(deviceTypeId);
    m_deviceData.setFirmwareVersion(FirmwareVersionNumber(2, 4, 1, 0));
    m_deviceData.setSerial(quint16(uniqueId & 0xFFFF));
    m_deviceData.setNComponentsClaimed(1);
    m_deviceData.setName(QStringLiteral("Simulated %1").arg(uniqueId, 8, 16, QLatin1Char('0')));
    m_deviceData.setVendorId(QelTypes::VendorId(1));

    const BinaryConverter converter(&m_repository);
    for (int number = 0; number < FactoryPresetCount; ++number) {
        std::unique_ptr<DevicePreset> preset(m_repository.createEmptyPreset(presetTypeId));
        if (!preset)
            throw QelException(QStringLiteral("No presets of type %1").arg(presetTypeId));
        preset->setName(QStringLiteral("Preset %1").arg(number + 1));
        const PresetInfoList::Index index(quint8(number), false);
        m_images.insert(index, converter.convertPresetToBinary(preset.get()));
        m_names.insert(index, preset->getName());
    }
    m_images.insert(PresetInfoList::ActiveIndex, m_images.value(m_active));
}

void DeviceSimulator::setUniqueId(quint32 uniqueId)
{
    m_uniqueId = uniqueId;
    m_read.reset();
    m_write.reset();
}

void DeviceSimulator::setDeviceDataFault(DeviceDataFault fault, int truncatedSize)
{
    m_deviceDataFault = fault;
    m_truncatedSize = qMax(0, truncatedSize);
}

PresetInfoList DeviceSimulator::presetList() const
{
    QList<tPresetInfo> records;
    // The map orders factory presets before user presets, each by number.
    for (auto it = m_names.cbegin(); it != m_names.cend(); ++it) {
        tPresetInfo record;
        record.setNumber(it.key().number);
        record.setUserPreset(it.key().isUserPreset);
        record.setName(it.value());
        records.append(record);
    }
    PresetInfoList list;
    list.addComponent(records, -1);
    return list;
}

bool DeviceSimulator::corruptPreset(PresetInfoList::Index index)
{
    if (!m_images.contains(index))
        return false;
    // Too short for any image header.
    m_images.insert(index, QByteArray(8, char(0xA5)));
    return true;
}

bool DeviceSimulator::recall(PresetInfoList::Index index)
{
    if (index == PresetInfoList::ActiveIndex || !m_images.contains(index))
        return false;
    m_active = index;
    m_activeChanged = false;
    m_images.insert(PresetInfoList::ActiveIndex, m_images.value(index));
    return true;
}

QByteArray DeviceSimulator::recallNotification()
{
    QByteArray record(4, '\0');
    record[1] = char((m_activeChanged ? 0x01 : 0x00) | (m_active.isUserPreset ? 0x02 : 0x00));
    record[2] = char(m_active.number);
    record[3] = char(m_active.number);
    return unsolicitedMessage(BasicHeader::MsgActivePreset, record);
}

QByteArray DeviceSimulator::monitoringMessage()
{
    const int step = m_monitoringCount++;
    QByteArray data;
    data.append(char(1));
    data.append(char(MonitoringInputs));
    data.append(char(MonitoringOutputs));
    data.append(char(2));
    data.append(char(tLoadIndicatorExtensionHeader::Tag));
    data.append(char(tLoadIndicatorExtensionHeader::Size));
    data.append(char(tSignalSummaryExtensionHeader::Tag));
    data.append(char(tSignalSummaryExtensionHeader::Size));
    // Processor load and the two memories.
    data.append(char(40 + step % 10));
    data.append(char(20));
    data.append(char(30));
    data.append(char(0));
    data.append(QByteArray(tSignalSummaryExtensionHeader::Size, '\0'));
    for (int i = 0; i < MonitoringInputs; ++i)
        data.append(floatBytes(-6.0f * float(i + 1) - float(step % 3)));
    for (int i = 0; i < MonitoringOutputs; ++i)
        data.append(floatBytes(-3.0f * float(i + 1) - float(step % 3)));
    for (int i = 0; i < MonitoringOutputs; ++i) {
        data.append(floatBytes(1.0f));
        data.append(floatBytes(i == 0 ? 0.5f : 1.0f));
        data.append(char(10 * i));
        data.append(QByteArray(3, '\0'));
    }
    return unsolicitedMessage(BasicHeader::MsgMonitoring, data);
}

QByteArray DeviceSimulator::unsolicitedMessage(quint8 msgType, const QByteArray &msgData)
{
    BasicHeader header;
    header.setMsgType(BasicHeader::MsgType(msgType));
    header.setUniqueId(m_uniqueId);
    header.setSeqNo(m_unsolicitedSeqNo++);
    header.addByteArray(msgData);
    return header.data();
}

QList<QByteArray> DeviceSimulator::handleMessage(const QByteArray &message)
{
    if (!hasBasicHeader(message))
        return {};
    const BasicHeader received(message);
    if (!received.isFlagSet(BasicHeader::RES))
        return handleCommand(received);
    if (received.isFlagSet(BasicHeader::BLO))
        return handleBlock(received);
    // The host cancels the transfer of the command.
    if (m_read && m_read->seqNo == received.seqNo())
        m_read.reset();
    if (m_write && m_write->seqNo == received.seqNo())
        m_write.reset();
    return {};
}

QByteArray DeviceSimulator::answer(const BasicHeader &to, std::initializer_list<BasicHeader::StatusBit> flags,
                                   const QByteArray &msgData) const
{
    BasicHeader header(to.data().left(BasicHeader::HeaderSize));
    header.clearFlags();
    for (const BasicHeader::StatusBit flag : flags)
        header.setFlag(flag, true);
    header.setUniqueId(m_uniqueId);
    header.addByteArray(msgData);
    return header.data();
}

QByteArray DeviceSimulator::reject(const BasicHeader &to, quint32 errorCode) const
{
    return answer(to, {BasicHeader::RES, BasicHeader::ERR}, u32Bytes(errorCode));
}

QList<QByteArray> DeviceSimulator::handleCommand(const BasicHeader &received)
{
    switch (received.msgType()) {
    case BasicHeader::MsgPing:
        return {answer(received, {BasicHeader::RES})};
    case BasicHeader::MsgDeviceData:
        return received.isRequest() ? answerDeviceData(received) : storeDeviceData(received);
    case BasicHeader::MsgPresetList:
        if (!received.isRequest())
            return {reject(received, DeviceError::BadRequest)};
        return startRead(received, presetListBytes());
    case BasicHeader::MsgActivePreset: {
        if (!received.isRequest())
            return {reject(received, DeviceError::BadRequest)};
        QByteArray record(4, '\0');
        record[1] = char((m_activeChanged ? 0x01 : 0x00) | (m_active.isUserPreset ? 0x02 : 0x00));
        record[2] = char(m_active.number);
        return {answer(received, {BasicHeader::RES}, record)};
    }
    case BasicHeader::MsgPresetTransfer:
        if (!isComponentServed(received.componentId()))
            return {reject(received, DeviceError::UnknownResource)};
        if (received.isFlagSet(BasicHeader::BLS))
            return startWrite(received);
        if (received.isRequest()) {
            const auto index = transferIndex(received.msgData(), 0);
            if (!index)
                return {reject(received, DeviceError::BadRequest)};
            if (!m_images.contains(*index))
                return {reject(received, DeviceError::UnknownResource)};
            return startRead(received, m_images.value(*index));
        }
        return {reject(received, DeviceError::BadRequest)};
    default:
        return {reject(received, DeviceError::BadRequest)};
    }
}

QList<QByteArray> DeviceSimulator::answerDeviceData(const BasicHeader &received)
{
    if (received.componentId() != 0)
        return {reject(received, DeviceError::UnknownResource)};
    QByteArray record = m_deviceData.toByteArray();
    if (m_deviceDataFault == DeviceDataFault::UnterminatedName)
        record.replace(NameFieldOffset, tDeviceData::NameFieldSize, QByteArray(tDeviceData::NameFieldSize, 'N'));
    QByteArray msgData = QByteArray(DeviceDataSelectorSize, '\0') + record + m_extension;
    if (m_deviceDataFault == DeviceDataFault::Truncated)
        msgData.truncate(m_truncatedSize);
    return {answer(received, {BasicHeader::RES}, msgData)};
}

QList<QByteArray> DeviceSimulator::storeDeviceData(const BasicHeader &received)
{
    const QByteArray msgData = received.msgData();
    if (msgData.size() < DeviceDataSelectorSize)
        return {reject(received, DeviceError::BadRequest)};
    const quint16 selector = qFromLittleEndian<quint16>(msgData.constData());
    if (selector & ExtensionOnlySelector) {
        // Each block replaces the stored block of its id; blocks of other ids stay.
        const QList<QByteArray> written = extensionBlocks(msgData.mid(DeviceDataSelectorSize));
        QList<QByteArray> blocks = extensionBlocks(m_extension);
        for (const QByteArray &block : written) {
            auto it = std::find_if(blocks.begin(), blocks.end(),
                                   [&](const QByteArray &stored) { return stored.at(0) == block.at(0); });
            if (it != blocks.end())
                *it = block;
            else
                blocks.append(block);
        }
        m_extension = blocks.join();
        return {answer(received, {BasicHeader::RES})};
    }
    const auto record = tDeviceData::fromBytes(msgData, DeviceDataSelectorSize);
    if (!record || record->nameBytes().size() > tDeviceData::MaxNameLength)
        return {reject(received, DeviceError::BadRequest)};
    m_deviceData = *record;
    const QByteArray extension = msgData.mid(DeviceDataSelectorSize + tDeviceData::Size);
    if (!extension.isEmpty())
        m_extension = extension;
    return {answer(received, {BasicHeader::RES})};
}

QList<QByteArray> DeviceSimulator::startRead(const BasicHeader &received, const QByteArray &data)
{
    m_read.reset();
    if (!data.isEmpty())
        m_read = ReadTransfer {received.seqNo(), data, blockCount(data.size())};
    return {answer(received, {BasicHeader::RES, BasicHeader::EXP, BasicHeader::BLS}, u32Bytes(quint32(data.size())))};
}

QList<QByteArray> DeviceSimulator::startWrite(const BasicHeader &received)
{
    const QByteArray msgData = received.msgData();
    const auto index = transferIndex(msgData, BlockSizeField);
    if (!index)
        return {reject(received, DeviceError::BadRequest)};
    const quint32 size = qFromLittleEndian<quint32>(msgData.constData());
    if (size > quint32(MaxImageSize))
        return {reject(received, DeviceError::OutOfResource)};
    WriteTransfer write;
    write.seqNo = received.seqNo();
    write.index = *index;
    write.size = int(size);
    // An empty payload still travels as one block without data.
    write.nBlocks = qMax(1, blockCount(write.size));
    m_write = write;
    return {answer(received, {BasicHeader::RES, BasicHeader::EXP, BasicHeader::BLO},
                   tV2BlockMsg {0, quint16(write.nBlocks)}.toByteArray())};
}

QList<QByteArray> DeviceSimulator::handleBlock(const BasicHeader &received)
{
    const QByteArray msgData = received.msgData();
    if (msgData.size() < tV2BlockMsg::Size)
        return {};
    const int blockNo = qFromLittleEndian<quint16>(msgData.constData());

    if (received.isRequest()) {
        // The host asks for a block of a read; its request after the last block closes the transfer.
        if (!m_read || m_read->seqNo != received.seqNo())
            return {};
        if (blockNo >= m_read->nBlocks) {
            m_read.reset();
            return {};
        }
        const tV2BlockMsg block {quint16(blockNo), quint16(m_read->nBlocks)};
        return {answer(received, {BasicHeader::RES, BasicHeader::EXP, BasicHeader::BLO},
                       block.toByteArray() + m_read->data.mid(blockNo * BlockSize, BlockSize))};
    }

    // One block of a write. Anything but the block wanted next (a repeat, or the host's resend before it heard
    // the first request) is answered by asking for the wanted block again.
    if (!m_write || m_write->seqNo != received.seqNo())
        return {};
    WriteTransfer &write = *m_write;
    const QByteArray data = msgData.mid(tV2BlockMsg::Size);
    if (blockNo == write.nextBlock && data.size() <= BlockSize && write.data.size() + data.size() <= write.size) {
        write.data.append(data);
        ++write.nextBlock;
    }
    const QByteArray request = answer(received, {BasicHeader::RES, BasicHeader::EXP, BasicHeader::BLO},
                                      tV2BlockMsg {quint16(write.nextBlock), quint16(write.nBlocks)}.toByteArray());
    if (write.nextBlock < write.nBlocks)
        return {request};
    return QList<QByteArray> {request} + finishWrite(received);
}

QList<QByteArray> DeviceSimulator::finishWrite(const BasicHeader &received)
{
    const WriteTransfer write = *m_write;
    m_write.reset();
    if (write.data.size() != write.size)
        return {reject(received, DeviceError::BadRequest)};
    storeImage(write.index, write.data);
    return {answer(received, {BasicHeader::RES})};
}

QByteArray DeviceSimulator::presetListBytes() const
{
    return QByteArray::fromHex("0000ff00") + presetList().toBinary();
}

std::optional<PresetInfoList::Index> DeviceSimulator::transferIndex(const QByteArray &msgData, int offset) const
{
    if (msgData.size() < offset + TransferBodySize)
        return std::nullopt;
    return PresetInfoList::Index(quint8(msgData.at(offset + 2)), (quint8(msgData.at(offset)) & 0x01) != 0);
}

bool DeviceSimulator::isComponentServed(quint8 componentId) const
{
    // One component; the whole device and the device level are the same here.
    return componentId == 0 || componentId == 0xFE || componentId == 0xFF;
}

void DeviceSimulator::storeImage(PresetInfoList::Index index, const QByteArray &image)
{
    // Like the device, the simulator stores what it is given; the list shows the name of an image it can read.
    QString name;
    try {
        name = BinaryConverter(&m_repository).buildPresetFromBinary(image)->getName();
    } catch (const QelException &) {
    }
    m_images.insert(index, image);
    if (index == PresetInfoList::ActiveIndex)
        m_activeChanged = true;
    else
        m_names.insert(index, name);
}
