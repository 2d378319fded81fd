/*
 * Answers second-generation messages as an amplifier would, with the device's data and presets
 * held in m_state. handleMessage is the way in for the host: a message without the response flag
 * is a command, a response with the block flag moves a running transfer on, and another response
 * can only cancel one. Large contents move in blocks, with at most one read in m_read and one
 * write in m_write, each tied to its command by the sequence number. A write collects its bytes
 * first and takes effect in finishWrite. Messages the device sends on its own bypass this exchange
 * and number themselves from a separate counter.
 */
#include "devicesimulator.h"

#include "binary/shared/binaryconverter.h"
#include "comm/base/commandheadertype.h"
#include "comm/base/deviceerror.h"
#include "communication/simulatedmonitoring.h"
#include "preset/deviceconfigrepo.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"

#include <QDebug>
#include <QtEndian>

#include <cmath>
#include <memory>

namespace {
// A preset write starts with this size field, so its preset index is read at offset 4; a read has
// no size and its index starts at 0.
constexpr int BlockSizeField = 4;
constexpr int TransferBodySize = 4;
constexpr int DeviceDataSelectorSize = 2;
// Tested as a bit, not as a value: with bit 0 set, storeDeviceData passes the data on without
// checking a record in it.
constexpr quint16 ExtensionOnlySelector = 1;
// Counted from the start of the record. In a device-data message the selector comes first, so the
// name begins at byte 2 + 33 = 35.
constexpr int NameFieldOffset = 33;
constexpr char VersionSelector = 1;

QByteArray u32Bytes(quint32 value)
{
    // The bytes must exist before the conversion, which writes straight into them. 0x00000102
    // becomes 02 01 00 00.
    QByteArray bytes(4, '\0');
    qToLittleEndian<quint32>(value, bytes.data());
    return bytes;
}

int blockCount(int size)
{
    // Rounds up, so that a partly filled last block counts: BlockSize bytes make 1 block,
    // BlockSize + 1 make 2. Size 0 gives 0, which startWrite raises to 1 and startRead never
    // passes in.
    return (size + DeviceSimulator::BlockSize - 1) / DeviceSimulator::BlockSize;
}

tDeviceData initialRecord(quint32 uniqueId, quint16 deviceTypeId)
{
    tDeviceData record;
    record.setTypeId(deviceTypeId);
    record.setFirmwareVersion(FirmwareVersionNumber(2, 4, 1, 0));
    // Only the low half of the id fits the serial: 0x51A70001 gives 1, so ids that differ only in
    // the upper half share a serial.
    record.setSerial(quint16(uniqueId & 0xFFFF));
    record.setNComponentsClaimed(1);
    // Padded to eight hexadecimal digits, so id 0x1F gives "Simulated 0000001f".
    record.setName(QStringLiteral("Simulated %1").arg(uniqueId, 8, 16, QLatin1Char('0')));
    record.setVendorId(QelTypes::VendorId(1));
    return record;
}
} // namespace

// The members are built in the order the class declares them: the converter before the state that
// takes its address, and the state before the firmware that reads its version from it. Keep that
// order when adding or moving members.
DeviceSimulator::DeviceSimulator(const DeviceConfigRepo &repository, int presetTypeId, quint32 uniqueId,
                                 quint16 deviceTypeId)
    : m_converter(&repository)
    , m_state(DeviceData(initialRecord(uniqueId, deviceTypeId)), &m_converter)
    , m_firmware(m_state.deviceData().firmwareVersion())
    , m_uniqueId(uniqueId)
{
    for (int number = 0; number < FactoryPresetCount; ++number) {
        // The preset is owned here and destroyed at the end of each pass, once addPreset has made
        // use of it. A null result ends the construction with an exception, so no simulator exists
        // with fewer presets than FactoryPresetCount.
        std::unique_ptr<DevicePreset> preset(repository.createEmptyPreset(presetTypeId));
        if (!preset)
            throw QelException(QStringLiteral("No presets of type %1").arg(presetTypeId));
        // Names count from 1 while indexes count from 0: the preset recalled below as index 0 is
        // "Preset 1".
        preset->setName(QStringLiteral("Preset %1").arg(number + 1));
        m_state.addPreset(preset.get(), false);
    }
    m_state.recall(PresetInfoList::Index(0, false));
}

// The serial and the name in the device data were derived from the id at construction and stay as
// they were.
void DeviceSimulator::setUniqueId(quint32 uniqueId)
{
    m_uniqueId = uniqueId;
    m_read.reset();
    m_write.reset();
}

void DeviceSimulator::ignoreCommands(quint8 msgType, int count)
{
    // Replaces what is left of an earlier count rather than adding to it. Zero or less switches
    // the ignoring off, because handleMessage drops a command only while the count is above zero.
    m_commandsToIgnore[msgType] = count;
}

void DeviceSimulator::ignoreReads(quint8 msgType, int count)
{
    // handleMessage looks at the command count first. With both counts set for one type, a dropped
    // read lowers only the command count until that is used up.
    m_readsToIgnore[msgType] = count;
}

void DeviceSimulator::setDeviceDataFault(DeviceDataFault fault, int truncatedSize)
{
    m_deviceDataFault = fault;
    // A negative size counts as 0, which leaves the answer with a header and no message data.
    m_truncatedSize = qMax(0, truncatedSize);
}

void DeviceSimulator::setFirmwareVersion(const FirmwareVersionNumber &version)
{
    // The version is kept in two places: m_firmware answers version requests, while the record in
    // m_state goes out with the device data. Both are set here so that the two answers agree.
    m_firmware.setRunning(version);
    // Works on a copy of the current record, so a name or other field the host has written
    // survives the change of version.
    tDeviceData record = m_state.deviceData().data();
    record.setFirmwareVersion(version);
    // Has the form of a host's device-data write. In the zero selector the extension-only bit is
    // clear, so a record follows it.
    m_state.writeDeviceData(QByteArray(DeviceDataSelectorSize, '\0') + record.toByteArray());
}

PresetInfoList DeviceSimulator::presetList() const
{
    return m_state.presetList();
}

bool DeviceSimulator::corruptPreset(PresetInfoList::Index index)
{
    if (!m_state.hasImage(index))
        return false;
    // Too short for any image header.
    m_state.setPreset(index, QByteArray(8, char(0xA5)));
    return true;
}

bool DeviceSimulator::recall(PresetInfoList::Index index)
{
    // The active index stands for the running preset, not for a stored one that could be started.
    if (index == PresetInfoList::ActiveIndex)
        return false;
    return m_state.recall(index);
}

QByteArray DeviceSimulator::recallNotification()
{
    // Reports the running preset without changing it, so a recall has to come before this call for
    // the host to hear of the new preset.
    return unsolicitedMessage(BasicHeader::MsgActivePreset, m_state.activePresetRecord());
}

QByteArray DeviceSimulator::monitoringMessage()
{
    // One counter drives the whole message: levels repeat after three calls, the processor load
    // after ten.
    const int step = m_monitoringCount++;
    // Levels travel linear (1.0 is full scale): the steps below are in dB.
    const auto linear = [](float dB) { return float(std::pow(10.0, double(dB) / 20.0)); };
    SimulatedMonitoring::Levels levels;
    // Each input lies 6 dB below the one before, and the step lowers them together by 0, 1 or 2
    // dB. At step 4 the first input is at -6 - 1 = -7 dB, about 0.447 linear.
    for (int i = 0; i < SimulatedMonitoring::NInputs; ++i)
        levels.inputs.append(linear(-6.0f * float(i + 1) - float(step % 3)));
    for (int i = 0; i < SimulatedMonitoring::NOutputs; ++i)
        levels.outputs.append(linear(-3.0f * float(i + 1) - float(step % 3)));
    // Processor load and the two memories.
    tLoadIndicatorExtensionHeader load;
    // Runs from 40 to 49 and starts again.
    load.cpuWorkload = quint8(40 + step % 10);
    load.mem1Utilisation = 20;
    load.mem2Utilisation = 30;
    QVector<tSignalSummaryExtensionBlock> summaries(SimulatedMonitoring::NOutputs);
    for (int i = 0; i < SimulatedMonitoring::NOutputs; ++i) {
        // Only the first output shows a limiter factor below 1, and rms rises by 10 from output to
        // output, so the blocks can be told apart at the host.
        summaries[i].rmsLimiterFactor = i == 0 ? 0.5f : 1.0f;
        summaries[i].rms = quint8(10 * i);
    }
    return unsolicitedMessage(BasicHeader::MsgMonitoring, SimulatedMonitoring::packet(levels, load, summaries));
}

QByteArray DeviceSimulator::liveMonitoringMessage()
{
    return unsolicitedMessage(BasicHeader::MsgMonitoring, m_state.liveMonitoringPacket());
}

QByteArray DeviceSimulator::unsolicitedMessage(quint8 msgType, const QByteArray &msgData)
{
    BasicHeader header;
    header.setMsgType(BasicHeader::MsgType(msgType));
    header.setUniqueId(m_uniqueId);
    // Counts the device's own messages only; answers repeat the host's number instead. The 16-bit
    // counter goes from 65535 back to 0.
    header.setSeqNo(m_unsolicitedSeqNo++);
    header.addByteArray(msgData);
    return header.data();
}

QList<QByteArray> DeviceSimulator::handleMessage(const QByteArray &message)
{
    // A message that fails this test is dropped without a refusal, since there is no header to
    // answer to.
    if (!hasBasicHeader(message))
        return {};
    const BasicHeader received(message);
    // What the simulated amplifier cannot carry out (an image it cannot read, a value it cannot store) is refused
    // like a device refuses it; escaping the transport's slot it would end the simulator.
    if (!received.isFlagSet(BasicHeader::RES)) {
        // Only commands are counted. Blocks of a running transfer carry the response flag and
        // still pass, so a transfer can be ignored at its start but not halfway. With a count of
        // 2, two commands vanish and the third is answered.
        const auto ignored = m_commandsToIgnore.find(quint8(received.msgType()));
        if (ignored != m_commandsToIgnore.end() && *ignored > 0) {
            --*ignored;
            return {};
        }
        // Writes of the type pass here without lowering the count.
        const auto ignoredRead = m_readsToIgnore.find(quint8(received.msgType()));
        if (received.isRequest() && ignoredRead != m_readsToIgnore.end() && *ignoredRead > 0) {
            --*ignoredRead;
            return {};
        }
    }
    try {
        if (!received.isFlagSet(BasicHeader::RES))
            return handleCommand(received);
        // A response without the block flag returns nothing here and goes on to the cancellation
        // below.
        if (received.isFlagSet(BasicHeader::BLO))
            return handleBlock(received);
    } catch (const QelException &e) {
        qCritical().noquote() << "Cannot carry out message type" << received.msgType() << ":" << e.message();
        return {reject(received, DeviceError::Internal)};
    }
    // The host cancels the transfer of the command.
    if (m_read && m_read->seqNo == received.seqNo())
        m_read.reset();
    // Dropping the write discards the bytes collected so far; nothing has reached the stored
    // presets or the firmware yet.
    if (m_write && m_write->seqNo == received.seqNo())
        m_write.reset();
    return {};
}

QByteArray DeviceSimulator::answer(const BasicHeader &to, std::initializer_list<BasicHeader::StatusBit> flags,
                                   const QByteArray &msgData) const
{
    // Starts from the received header without its data, so message type, sequence number and
    // component come back unchanged and the host can match the answer to its command.
    BasicHeader header(to.data().left(BasicHeader::HeaderSize));
    // The received flags have to go first, or a request flag would come back in the answer.
    header.clearFlags();
    for (const BasicHeader::StatusBit flag : flags)
        header.setFlag(flag, true);
    // The device's own id goes in whatever id the host addressed; the two are not compared.
    header.setUniqueId(m_uniqueId);
    header.addByteArray(msgData);
    return header.data();
}

QByteArray DeviceSimulator::reject(const BasicHeader &to, quint32 errorCode) const
{
    // The code takes the place of the four zero bytes that a plain acknowledgement carries.
    return answer(to, {BasicHeader::RES, BasicHeader::ERR}, u32Bytes(errorCode));
}

QList<QByteArray> DeviceSimulator::handleCommand(const BasicHeader &received)
{
    switch (received.msgType()) {
    case BasicHeader::MsgPing:
        return {answer(received, {BasicHeader::RES})};
    case BasicHeader::MsgDeviceData:
        // Has to be tested before the general device-data request, which would otherwise answer
        // with the full record. Empty message data does not start with the selector and so gets
        // the record.
        if (received.isRequest() && received.isFlagSet(BasicHeader::EXP)
            && received.msgData().startsWith(VersionSelector))
            return {answer(received, {BasicHeader::RES}, m_firmware.versionAnswer())};
        return received.isRequest() ? answerDeviceData(received) : storeDeviceData(received);
    case BasicHeader::MsgFirmwareUpload:
        return startFirmwareWrite(received);
    case BasicHeader::MsgBootloader:
        return switchToBootloader(received);
    case BasicHeader::MsgPresetList:
        if (!received.isRequest())
            return {reject(received, DeviceError::BadRequest)};
        return startRead(received, m_state.presetListAnswer());
    case BasicHeader::MsgActivePreset:
    case BasicHeader::MsgPresetDelete:
    case BasicHeader::MsgEraseFlash:
    case BasicHeader::MsgLiveCommand:
    case BasicHeader::MsgLiveModePulse:
        return executeCommand(received);
    case BasicHeader::MsgPresetTransfer:
        if (!isComponentServed(received.componentId()))
            return {reject(received, DeviceError::UnknownResource)};
        // Tested before the request flag, so a command with both flags counts as a write.
        if (received.isFlagSet(BasicHeader::BLS))
            return startWrite(received);
        if (received.isRequest()) {
            const auto index = transferIndex(received.msgData(), 0);
            if (!index)
                return {reject(received, DeviceError::BadRequest)};
            // An index that cannot be read is a bad request, while a readable one with nothing
            // stored under it is an unknown resource.
            if (!m_state.hasImage(*index))
                return {reject(received, DeviceError::UnknownResource)};
            return startRead(received, m_state.image(*index));
        }
        return {reject(received, DeviceError::BadRequest)};
    default:
        return {reject(received, DeviceError::BadRequest)};
    }
}

QList<QByteArray> DeviceSimulator::executeCommand(const BasicHeader &received)
{
    const SimulatedAmplifierState::CommandOutcome outcome = m_state.execute(received, QByteArray());
    if (outcome.rejected)
        return {reject(received, received.msgType() == BasicHeader::MsgActivePreset ? DeviceError::UnknownResource
                                                                                     : DeviceError::BadRequest)};
    // The handler runs before the answer is handed back, so anything it sends at once reaches the
    // line ahead of the answer.
    if (outcome.pulse && m_livePulseHandler)
        m_livePulseHandler(*outcome.pulse);
    // Null means the state has nothing to say and the default four zero bytes go out; an empty but
    // non-null array is sent as it is.
    if (!outcome.answerMsgData.isNull())
        return {answer(received, {BasicHeader::RES}, outcome.answerMsgData)};
    return {answer(received, {BasicHeader::RES})};
}

QList<QByteArray> DeviceSimulator::answerDeviceData(const BasicHeader &received)
{
    if (received.componentId() != 0)
        return {reject(received, DeviceError::UnknownResource)};
    // The faults below alter this copy only, so the next answer is whole again once the fault is
    // cleared.
    QByteArray msgData = m_state.deviceDataAnswer();
    if (m_deviceDataFault == DeviceDataFault::UnterminatedName)
        msgData.replace(DeviceDataSelectorSize + NameFieldOffset, tDeviceData::NameFieldSize,
                        QByteArray(tDeviceData::NameFieldSize, 'N'));
    // The size counts the selector too: 35 keeps it and 33 bytes of the record, ending just before
    // the name. A size beyond the answer changes nothing.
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
    // The record is checked before anything is stored, so a refused write leaves the device data
    // as it was.
    if (!(selector & ExtensionOnlySelector)) {
        const auto record = tDeviceData::fromBytes(msgData, DeviceDataSelectorSize);
        if (!record || record->nameBytes().size() > tDeviceData::MaxNameLength)
            return {reject(received, DeviceError::BadRequest)};
    }
    m_state.writeDeviceData(msgData);
    return {answer(received, {BasicHeader::RES})};
}

QList<QByteArray> DeviceSimulator::startRead(const BasicHeader &received, const QByteArray &data)
{
    // A new read replaces an unfinished one, even if it turns out to have no data.
    m_read.reset();
    // The transfer keeps its own value of the data, so a preset changed meanwhile does not mix
    // into later blocks. Empty data is announced as size 0 with no transfer to follow.
    if (!data.isEmpty())
        m_read = ReadTransfer {received.seqNo(), data, blockCount(data.size())};
    return {answer(received, {BasicHeader::RES, BasicHeader::EXP, BasicHeader::BLS}, u32Bytes(quint32(data.size())))};
}

QList<QByteArray> DeviceSimulator::startWrite(const BasicHeader &received)
{
    const QByteArray msgData = received.msgData();
    // Success also proves that at least 4 + 4 = 8 bytes are there, which the read of the size
    // below relies on.
    const auto index = transferIndex(msgData, BlockSizeField);
    if (!index)
        return {reject(received, DeviceError::BadRequest)};
    const quint32 size = qFromLittleEndian<quint32>(msgData.constData());
    // Compared while still unsigned; converted to int first, a size of 2^31 or more could turn
    // negative and pass.
    if (size > quint32(MaxImageSize))
        return {reject(received, DeviceError::OutOfResource)};
    WriteTransfer write;
    // Kept whole because finishWrite executes it when the last block is in, as if it had arrived
    // with its data.
    write.command = received.data();
    write.seqNo = received.seqNo();
    write.index = *index;
    write.size = int(size);
    // An empty payload still travels as one block without data.
    write.nBlocks = qMax(1, blockCount(write.size));
    m_write = write;
    return {answer(received, {BasicHeader::RES, BasicHeader::EXP, BasicHeader::BLO},
                   tV2BlockMsg {0, quint16(write.nBlocks)}.toByteArray())};
}

QList<QByteArray> DeviceSimulator::startFirmwareWrite(const BasicHeader &received)
{
    const QByteArray msgData = received.msgData();
    // handleCommand passes uploads on unchecked, so the block flag, the length needed to read the
    // size and the component are tested here.
    if (!received.isFlagSet(BasicHeader::BLS) || msgData.size() < BlockSizeField
        || !isComponentServed(received.componentId()))
        return {reject(received, DeviceError::BadRequest)};
    const quint32 size = qFromLittleEndian<quint32>(msgData.constData());
    if (!m_firmware.acceptsUploadOf(size))
        return {reject(received, DeviceError::OutOfResource)};
    WriteTransfer write;
    write.seqNo = received.seqNo();
    write.size = int(size);
    write.nBlocks = blockCount(write.size);
    // Sends the finished bytes to m_firmware in finishWrite. The command and index stay unset, as
    // no preset is stored.
    write.firmware = true;
    m_write = write;
    return {answer(received, {BasicHeader::RES, BasicHeader::EXP, BasicHeader::BLO},
                   tV2BlockMsg {0, quint16(write.nBlocks)}.toByteArray())};
}

QList<QByteArray> DeviceSimulator::switchToBootloader(const BasicHeader &received)
{
    const QList<QByteArray> answers {answer(received, {BasicHeader::RES})};
    // The new firmware is in place when the device comes back.
    if (const auto version = m_firmware.restart())
        setFirmwareVersion(*version);
    return answers;
}

QList<QByteArray> DeviceSimulator::handleBlock(const BasicHeader &received)
{
    const QByteArray msgData = received.msgData();
    if (msgData.size() < tV2BlockMsg::Size)
        return {};
    const int blockNo = qFromLittleEndian<quint16>(msgData.constData());

    // The request flag alone tells the two directions apart, so a read and a write can be open at
    // the same time.
    if (received.isRequest()) {
        // The host asks for a block of a read; its request after the last block closes the transfer.
        if (!m_read || m_read->seqNo != received.seqNo())
            return {};
        // Blocks count from 0: with 3 blocks, 0 to 2 are served and a request for 3 closes the
        // read. Until then a block can be asked for again, in whatever order.
        if (blockNo >= m_read->nBlocks) {
            m_read.reset();
            return {};
        }
        const tV2BlockMsg block {quint16(blockNo), quint16(m_read->nBlocks)};
        // The last block may be shorter: of BlockSize + 10 bytes, block 1 carries 10.
        return {answer(received, {BasicHeader::RES, BasicHeader::EXP, BasicHeader::BLO},
                       block.toByteArray() + m_read->data.mid(blockNo * BlockSize, BlockSize))};
    }

    // One block of a write. Anything but the block wanted next (a repeat, or the host's resend before it heard
    // the first request) is answered by asking for the wanted block again.
    if (!m_write || m_write->seqNo != received.seqNo())
        return {};
    WriteTransfer &write = *m_write;
    const QByteArray data = msgData.mid(tV2BlockMsg::Size);
    // A block must be the next in order, fit the block size and stay within the announced total. A
    // short block is accepted here; the missing bytes show in finishWrite.
    if (blockNo == write.nextBlock && data.size() <= BlockSize && write.data.size() + data.size() <= write.size) {
        write.data.append(data);
        ++write.nextBlock;
    }
    // Built after the count moved on, so it asks for the following block. With two blocks the host
    // sees requests for 0, 1 and 2; the last, equal to the block count, tells it that the final
    // block arrived.
    const QByteArray request = answer(received, {BasicHeader::RES, BasicHeader::EXP, BasicHeader::BLO},
                                      tV2BlockMsg {quint16(write.nextBlock), quint16(write.nBlocks)}.toByteArray());
    if (write.nextBlock < write.nBlocks)
        return {request};
    return QList<QByteArray> {request} + finishWrite(received);
}

QList<QByteArray> DeviceSimulator::finishWrite(const BasicHeader &received)
{
    // Copied and cleared before anything is carried out, so the transfer is over even when storing
    // is refused or throws, and a repeated last block then gets no answer.
    const WriteTransfer write = *m_write;
    m_write.reset();
    // All blocks came, but some were shorter than the announced size needs.
    if (write.data.size() != write.size)
        return {reject(received, DeviceError::BadRequest)};
    if (write.firmware) {
        if (!m_firmware.takeUpload(write.data))
            return {reject(received, DeviceError::BadRequest)};
        return {answer(received, {BasicHeader::RES})};
    }
    // Like the device, the simulator stores what it is given, readable or not; a user preset sent to run on a base
    // preset that is not stored cannot run, and the host must hear so.
    if (m_state.execute(BasicHeader(write.command), write.data).rejected)
        return {reject(received, DeviceError::UnknownResource)};
    return {answer(received, {BasicHeader::RES})};
}

std::optional<PresetInfoList::Index> DeviceSimulator::transferIndex(const QByteArray &msgData, int offset) const
{
    // With offset 4 in a write, eight bytes are needed; with offset 0 in a read, four.
    if (msgData.size() < offset + TransferBodySize)
        return std::nullopt;
    // Body bytes 01 00 05 00 give Index(5, true). The cast to unsigned keeps numbers from 128 up
    // from turning negative.
    return PresetInfoList::Index(quint8(msgData.at(offset + 2)), (quint8(msgData.at(offset)) & 0x01) != 0);
}

bool DeviceSimulator::isComponentServed(quint8 componentId) const
{
    // One component; the whole device and the device level are the same here.
    return componentId == 0 || componentId == 0xFE || componentId == 0xFF;
}
