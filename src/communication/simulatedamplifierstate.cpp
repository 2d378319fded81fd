/*
 * Answers the amplifier's commands from memory: execute takes a decoded header and its payload,
 * dispatches on the message type and returns answer bytes, a rejection or a live mode pulse.
 * Stored presets and the running one share one map of binary images, with the running preset under
 * ActiveIndex. A recall fills that entry, live commands edit it and the monitoring levels are
 * scaled by its output gains. The active index, base index and changed flag say where it came
 * from. Writing, erasing or adding a stored preset rebuilds the preset list from the map.
 */
#include "communication/simulatedamplifierstate.h"

#include "binary/shared/binaryconverter.h"
#include "comm/activepresetidrequest.h"
#include "comm/base/basicheader.h"
#include "comm/base/hexid.h"
#include "comm/deviceextensionblocks.h"
#include "comm/livecmdhelper.h"
#include "comm/tv2livecommandmsg.h"
#include "communication/simulatedmonitoring.h"
#include "preset/devicedataextension.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "preset/tpresetinfo.h"
#include "preset/treeitem.h"
#include "preset/treeitembatchaddress.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubuserpreset.h"

#include <QDebug>
#include <QtEndian>

#include <cmath>
#include <optional>

namespace {
constexpr int SelectorSize = 2;
// Set, the message carries extension blocks only, any subset of them; clear, one whole device data
// record follows the selector.
constexpr quint16 ExtensionOnlySelector = 0x0001;

using namespace DeviceExtensionBlocks;

constexpr int PresetMsgSize = 4;
constexpr int BlockSizeFieldSize = 4;
// The user flag sits in bit 9 of a recall message but in bit 0 of an erase or transfer message, so
// callers of presetIndexFrom pass the mask that fits the message type.
constexpr quint32 RecallUserBit = 1u << 9;
constexpr quint32 TransferUserBit = 1u << 0;

// The timeout takes two bytes from offset 2 and the period one byte at offset 4, hence the minimum
// of 5 bytes. A period byte of 25 means 250 ms.
constexpr int PulseTimeoutOffset = 2;
constexpr int PulsePeriodOffset = 4;
constexpr int PulseMinSize = 5;
constexpr int PulsePeriodUnit_ms = 10;

// The preset a recall, erase or transfer message names; the message of a command with a block payload follows the
// payload size. A message too short names the active preset.
PresetInfoList::Index presetIndexFrom(const BasicHeader &header, quint32 userBit)
{
    // With a block size in front, the preset word starts at byte 4 and the message needs 8 bytes
    // instead of 4.
    const int offset = header.isFlagSet(BasicHeader::BLS) ? BlockSizeFieldSize : 0;
    const QByteArray msgData = header.msgData();
    if (msgData.size() < offset + PresetMsgSize) {
        qCritical() << "Got broken (too small) msg of type" << header.msgType();
        return PresetInfoList::ActiveIndex;
    }
    // The number is in bits 16 to 23. The word 0x00050200 names user preset 5 in a recall, but
    // factory preset 5 in a transfer, where bit 0 is the flag.
    const quint32 v = qFromLittleEndian<quint32>(msgData.constData() + offset);
    return PresetInfoList::Index(quint8((v >> 16) & 0xFF), (v & userBit) != 0);
}

// The fixed size of each block the amplifier takes, 0 for others.
int fixedBlockSize(quint8 id)
{
    switch (id) {
    case InputBlockId:
        return InputBlockSize;
    case IdentityBlockId:
        return IdentityBlockSize;
    case MasterGainBlockId:
        return MasterGainBlockSize;
    case ModelBlockId:
        return ModelBlockSize;
    default:
        return 0;
    }
}

// The last block of the id, as a record of the id's fixed size: shorter content is zero-filled, longer content is
// cut, and the header always carries the id and the fixed size. Empty when the bytes hold no such block.
QByteArray receivedBlock(const QByteArray &bytes, quint8 id)
{
    QByteArray found;
    for (const auto &block : DeviceDataExtension::blocks(bytes)) {
        if (quint8(bytes.at(block.first)) == id)
            found = bytes.mid(block.first, block.second);
    }
    if (found.isEmpty())
        return found;
    const int size = fixedBlockSize(id);
    QByteArray record = found.left(size);
    record.append(QByteArray(size - record.size(), '\0'));
    // The sender's size byte no longer fits after padding or cutting. replaceExtensionBlock
    // compares the length with the stored block's, and later walks over the extension step by this
    // byte.
    record[1] = char(size);
    return record;
}

// Neither this nor u32At checks the range: the caller must know that the whole value lies inside
// the bytes.
quint16 u16At(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

quint32 u32At(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}
} // namespace

// Each block starts with its id and its full size. replaceExtensionBlock only overwrites blocks
// that are present with the same size, so a block kind left out here cannot be written later.
QByteArray SimulatedAmplifierState::initialExtension()
{
    return QByteArray::fromHex("01040000") + QByteArray::fromHex("030620030000")
        + makeModelBlock(QStringLiteral("Virtual Device"), 0xFFFF);
}

SimulatedAmplifierState::SimulatedAmplifierState(const DeviceData &data, const BinaryConverter *converter)
    : m_converter(converter)
    , m_activeIdx(PresetInfoList::ActiveIndex)
    , m_baseIdx(0, false)
    , m_data(data.data())
    , m_extension(initialExtension())
{
    updatePresetList();
}

SimulatedAmplifierState::~SimulatedAmplifierState() = default;

QByteArray SimulatedAmplifierState::deviceDataAnswer() const
{
    // The zero selector marks a whole record, as writeDeviceData reads it. If the host sends this
    // answer back unchanged, only the record is taken and the extension stays as it is.
    return QByteArray(SelectorSize, '\0') + m_data.data().toByteArray() + m_extension;
}

QByteArray SimulatedAmplifierState::presetListAnswer() const
{
    QByteArray header(4, '\0');
    header[2] = char(quint8(m_presetList.freeSlots()));
    return header + m_presetList.toBinary();
}

// Byte 1 holds the flags, byte 2 the active number and byte 3 the base number. The base number is
// filled in even when its flag is clear, so a reader has to test the flag first.
QByteArray SimulatedAmplifierState::activePresetRecord() const
{
    QByteArray record(4, '\0');
    using Request = ActivePresetIdRequest;
    // A base preset is named only while it is stored: the host reads it before it lets anything change, and a fresh
    // amplifier (no stored preset) runs its live preset on its own.
    const bool baseStored = m_images.contains(m_baseIdx);
    record[1] = char((m_liveChanged ? Request::DirtyFlag : 0) | (m_activeIdx.isUserPreset ? Request::UserPresetFlag : 0)
                     | (baseStored ? Request::BasePresetGivenFlag : 0));
    record[2] = char(m_activeIdx.number);
    record[3] = char(m_baseIdx.number);
    return record;
}

// Blocks are applied one after another. If replaceExtensionBlock throws, the blocks before it stay
// applied, the change callback is not run and the exception leaves execute as well.
void SimulatedAmplifierState::writeDeviceData(const QByteArray &msgData)
{
    if (msgData.size() < SelectorSize) {
        qWarning() << "Ignoring device data of" << msgData.size() << "bytes";
        return;
    }
    if (u16At(msgData, 0) & ExtensionOnlySelector) {
        const QByteArray blocks = msgData.mid(SelectorSize);
        const QByteArray input = receivedBlock(blocks, InputBlockId);
        if (!input.isEmpty()) {
            qDebug() << "Setting input to" << quint8(input.at(2));
            replaceExtensionBlock(input);
        }
        const QByteArray gain = receivedBlock(blocks, MasterGainBlockId);
        if (!gain.isEmpty()) {
            qDebug().noquote().nospace() << "Setting master gain to " << u16At(gain, 2) << ", status: 0x"
                                         << QString::number(u16At(gain, 4), 16);
            replaceExtensionBlock(gain);
        }
        const QByteArray model = receivedBlock(blocks, ModelBlockId);
        if (!model.isEmpty()) {
            const QByteArray name = model.mid(2, ModelNameFieldSize);
            // A name that fills its whole field has no terminating zero; indexOf then gives -1 and
            // the full field is logged.
            qDebug() << "Setting modelName:"
                     << QString::fromLatin1(name.left(name.indexOf('\0') < 0 ? name.size() : name.indexOf('\0')))
                     << "modelId:" << u16At(model, 26);
            replaceExtensionBlock(model);
        }
        // The identity goes into the device data record instead of the extension, so a later read
        // returns it in the fixed part of the answer.
        const QByteArray identity = receivedBlock(blocks, IdentityBlockId);
        if (!identity.isEmpty())
            writeIdentity(identity);
    } else {
        const auto record = tDeviceData::fromBytes(msgData, SelectorSize);
        if (!record) {
            qWarning() << "Ignoring device data of" << msgData.size() << "bytes";
            return;
        }
        qDebug() << "Setting device data.";
        m_data = DeviceData(*record);
    }
    // The early returns above skip the callback. An extension write reaches it even when it held
    // none of the four blocks.
    if (m_deviceDataChanged)
        m_deviceDataChanged();
}

// The block has passed through receivedBlock, so fields missing at its end arrive as zeros and
// overwrite the old values: one cut off after the features resets type id, serial and vendor to 0.
void SimulatedAmplifierState::writeIdentity(const QByteArray &block)
{
    const quint32 features = u32At(block, 2);
    const quint16 typeId = u16At(block, 6);
    const quint16 serial = u16At(block, 8);
    const quint8 vendor = quint8(block.at(10));
    qDebug().noquote() << "Setting vendorId:" << hexId(vendor)
                       << "hwFeatures:" << QString::number(features, 2)
                       << "deviceTypeId:" << hexId(typeId) << "serial:" << serial;
    tDeviceData &record = m_data.data();
    record.setFeatures(features);
    record.setVendorId(QelTypes::VendorId(vendor));
    record.setTypeId(typeId);
    record.setSerial(serial);
}

void SimulatedAmplifierState::replaceExtensionBlock(const QByteArray &block)
{
    const quint8 id = quint8(block.at(0));
    int offset = 0;
    // Walks from block to block by the size bytes: behind blocks of 4 and 6 bytes the third starts
    // at offset 10. Two bytes must remain before the id and size are read.
    while (offset + 2 <= m_extension.size() && quint8(m_extension.at(offset)) != id) {
        const int size = quint8(m_extension.at(offset + 1));
        // A size below 2 does not even cover the block's own header, and a size of 0 would keep
        // the loop on the same spot forever.
        if (size < 2)
            break;
        offset += size;
    }
    const auto fail = [](const char *reason) {
        throw ExtensionReplaceFailed(QStringLiteral("Failed to replace extensions: %1.").arg(QLatin1String(reason)));
    };
    // Catches both ways of not finding the block: running off the end and stopping at a malformed
    // size. The length test comes first because it guards the read of the id.
    if (offset + 2 > m_extension.size() || quint8(m_extension.at(offset)) != id)
        fail("not available");
    // Equal sizes keep the offsets of all following blocks and the total length of the extension
    // unchanged.
    if (quint8(m_extension.at(offset + 1)) != block.size())
        fail("size mismatch");
    if (offset + block.size() > m_extension.size())
        fail("current value incomplete");
    m_extension.replace(offset, block.size(), block);
}

// The image is stored without being parsed, so unreadable bytes only show when listed or recalled.
// Overwriting the preset that was recalled last leaves the running one alone, since that has its
// own entry.
void SimulatedAmplifierState::setPreset(PresetInfoList::Index idx, const QByteArray &image)
{
    m_images.insert(idx, image);
    updatePresetList();
}

bool SimulatedAmplifierState::addPreset(const DevicePreset *preset, bool userFlag)
{
    // The lowest free number wins, so gaps are filled first: with 0, 1 and 3 taken, the preset
    // becomes number 2. User and factory presets are counted separately.
    for (int n = 0; n <= 0xFF; ++n) {
        const PresetInfoList::Index idx(quint8(n), userFlag);
        if (m_images.contains(idx))
            continue;
        setPreset(idx, m_converter->convertPresetToBinary(preset));
        return true;
    }
    qWarning() << "No free preset number for" << preset->getName();
    return false;
}

void SimulatedAmplifierState::setLivePreset(const DevicePreset *preset)
{
    // Leaves the active index, base index and changed flag as they are. The preset list needs no
    // rebuild because it skips this entry.
    m_images.insert(PresetInfoList::ActiveIndex, m_converter->convertPresetToBinary(preset));
}

bool SimulatedAmplifierState::recall(PresetInfoList::Index idx)
{
    const PresetInfoList::Index previousActive = m_activeIdx;
    const PresetInfoList::Index previousBase = m_baseIdx;
    // updateActivePreset works on m_activeIdx, so it is set before the attempt and put back on
    // failure. The running image needs no restoring: it is replaced only after the steps that can
    // throw.
    m_activeIdx = idx;
    try {
        updateActivePreset();
    } catch (const QelException &e) {
        qWarning().noquote() << "Cannot recall preset" << idx.number << (idx.isUserPreset ? "(user)" : "") << ":"
                             << e.message();
        m_activeIdx = previousActive;
        m_baseIdx = previousBase;
        return false;
    }
    m_liveChanged = false;
    return true;
}

void SimulatedAmplifierState::updateActivePreset()
{
    // value() would return an empty image for a missing key, and the factory branch would then
    // store that as the running preset.
    if (!m_images.contains(m_activeIdx))
        throw TreeImportFailure(QStringLiteral("No preset stored there"));
    if (m_activeIdx.isUserPreset) {
        runOnBasePreset(m_images.value(m_activeIdx));
    } else {
        // A factory preset is its own base and runs as an exact copy of its stored image; later
        // live changes touch only the copy.
        m_baseIdx = m_activeIdx;
        m_images.insert(PresetInfoList::ActiveIndex, m_images.value(m_activeIdx));
    }
}

// A user preset holds changes to a base preset. For one based on factory preset 4, image 4 is
// parsed, the user's settings are applied and the result becomes the running preset; stored image
// 4 is not altered.
void SimulatedAmplifierState::runOnBasePreset(const QByteArray &userImage)
{
    const std::unique_ptr<DevicePreset> user = m_converter->buildPresetFromBinary(userImage);
    const PresetInfoList::Index baseIdx = Zub::basePresetIndex(user.get());
    if (!m_images.contains(baseIdx))
        throw TreeImportFailure(QStringLiteral("Its base preset %1 is not stored").arg(baseIdx.number));
    const std::unique_ptr<DevicePreset> base = m_converter->buildPresetFromBinary(m_images.value(baseIdx));
    qDebug() << "Updating base preset" << base->getName() << "with user preset" << user->getName();
    Zub::applyToBasePreset(user.get(), base.get());
    // The running image and the base index change only here, after everything that may throw, so a
    // failed attempt leaves both as they were.
    m_images.insert(PresetInfoList::ActiveIndex, m_converter->convertPresetToBinary(base.get()));
    m_baseIdx = baseIdx;
}

void SimulatedAmplifierState::deletePreset(PresetInfoList::Index idx)
{
    // Has to happen before the image is removed, because the base preset is read from it. The
    // running preset keeps playing; only the index it is reported under changes.
    if (idx.isUserPreset && idx == m_activeIdx) {
        try {
            m_activeIdx = Zub::basePresetIndex(buildCurrentPreset().get());
        } catch (const QelException &e) {
            // An unreadable user preset names no base preset: the live preset runs on as the active one.
            qWarning().noquote() << "Erasing an unreadable active user preset:" << e.message();
            m_activeIdx = PresetInfoList::ActiveIndex;
        }
        // The running preset still contains the erased user settings and so differs from the base
        // preset now named as active.
        m_liveChanged = true;
    }
    m_images.remove(idx);
    updatePresetList();
}

void SimulatedAmplifierState::eraseAll()
{
    // Clears the running preset too, while the active and base indices keep their values.
    // activePresetRecord then no longer sets the flag for a given base.
    m_images.clear();
    updatePresetList();
}

namespace {

// Live commands number a channel's EQs and filters as the controller's user preset does: the k-th is the k-th that
// the running preset marks special. Bands past those EQs carry the sections of the user's filters, which the running
// preset designs from the filters themselves: they have no item of their own. A running preset without the mark (a
// user preset written as the active one) numbers them as the user preset does.
std::optional<TreeItemAddress> runningAddress(const DevicePreset *live, const TreeItemAddress &address)
{
    QVector<TreeItemAddress::Level> levels = address.levels();
    // Starts at 1 because the levels before n form the address of the parent channel. Only the
    // first EQ or filter level is translated.
    for (int n = 1; n < levels.size(); ++n) {
        const QString &tag = levels.at(n).tag;
        if (tag != TuvTags::Eq && tag != TuvTags::Filter)
            continue;
        const TreeItemAddress channel = TreeItemAddress::fromLevels(levels.mid(0, n));
        if (!live->hasAddress(channel))
            return address;
        const TreeItem *item = live->itemForAddress(channel);
        const TreeItemDescription *child = item->description()->childDescriptionByXmlTag(tag);
        if (!child || !child->hasChild(TuvTags::IsSpecial))
            return address;
        // Counts down over the marked children only. With marks no, yes, yes and index 1 sent,
        // position 1 lowers k to 0 and position 2 is the match.
        int k = levels.at(n).index;
        const QList<TreeItem *> children = item->childrenByXmlTag(tag);
        for (int position = 0; position < children.size(); ++position) {
            if (children.at(position)->getChildData(TuvTags::IsSpecial).toBool() && k-- == 0) {
                levels[n].index = position;
                return TreeItemAddress::fromLevels(std::move(levels));
            }
        }
        // The channel has fewer marked children than the index asks for, so the caller ignores the
        // command.
        return std::nullopt;
    }
    return address;
}

} // namespace

void SimulatedAmplifierState::applyLiveCommands(const QByteArray &msgData)
{
    // The messages of one command are one change, taken together: an output's delay and its post-FIR delay arrive
    // one after the other, and in between the image could not hold the running preset.
    std::unique_ptr<DevicePreset> live;
    bool changed = false;
    // Takes whole messages only; leftover bytes at the end are dropped.
    for (int offset = 0; offset + tV2LiveCommandMsg::Size <= msgData.size(); offset += tV2LiveCommandMsg::Size) {
        const tV2LiveCommandMsg msg = tV2LiveCommandMsg::fromBytes(msgData.constData() + offset);
        const TreeItemAddress sent = Zub::addressFromMsg(msg);
        // Parsed once, at the first message, and shared by the rest of the command. If parsing
        // throws, the stored image is still untouched.
        if (!live)
            live = buildLivePreset();
        const std::optional<TreeItemAddress> address = runningAddress(live.get(), sent);
        if (!address || !live->hasAddress(*address)) {
            qDebug().noquote() << "Ignoring cmd for addr" << sent.toString();
            continue;
        }
        live->itemForAddress(*address)->setDataFromBinaryImported(qint32(msg.value));
        changed = true;
    }
    if (changed)
        m_images.insert(PresetInfoList::ActiveIndex, m_converter->convertPresetToBinary(live.get()));
    // Set for the command as such, even when each of its messages was ignored.
    m_liveChanged = true;
}

// Parses the stored image of the active index: for a user preset that is the user preset itself,
// whereas buildLivePreset gives the result of applying it to its base.
std::unique_ptr<DevicePreset> SimulatedAmplifierState::buildCurrentPreset() const
{
    return m_converter->buildPresetFromBinary(m_images.value(m_activeIdx));
}

std::unique_ptr<DevicePreset> SimulatedAmplifierState::buildLivePreset() const
{
    return m_converter->buildPresetFromBinary(m_images.value(PresetInfoList::ActiveIndex));
}

QVector<float> SimulatedAmplifierState::outputGains() const
{
    using TuvTags::Device;
    using TuvTags::Output;
    const std::unique_ptr<DevicePreset> live = buildLivePreset();
    const QVector<float> gains
        = readFloatValues(live.get(), {Device, Output, TreeItemBatchAddress::Wildcard(), TuvTags::Gain});
    const QVector<bool> mutes
        = readBoolValues(live.get(), {Device, Output, TreeItemBatchAddress::Wildcard(), TuvTags::Mute});
    // Converts decibels to amplitude factors: 0 dB gives 1, -20 dB gives 0.1 and +20 dB gives 10.
    // A muted output gives 0 whatever its gain.
    QVector<float> linear;
    linear.reserve(gains.size());
    // An output without a mute item plays.
    for (int k = 0; k < gains.size(); ++k)
        linear.append(mutes.value(k, false) ? 0.0f : float(std::pow(10.0, double(gains.at(k)) / 20.0)));
    return linear;
}

void SimulatedAmplifierState::updatePresetList()
{
    QList<tPresetInfo> entries;
    // The map orders factory presets before user presets, each by number.
    for (auto it = m_images.cbegin(); it != m_images.cend(); ++it) {
        // The running preset shares the map but is not a stored preset.
        if (it.key() == PresetInfoList::ActiveIndex)
            continue;
        tPresetInfo entry;
        entry.setNumber(it.key().number);
        entry.setUserPreset(it.key().isUserPreset);
        try {
            entry.setName(m_converter->buildPresetFromBinary(it.value())->getName());
        } catch (const QelException &e) {
            // Stored bytes the converter cannot read are still a stored preset, listed under the name it had.
            qWarning().noquote() << "Stored preset" << it.key().number << "is unreadable:" << e.message();
            entry.setName(m_presetList.nameByPresetIdx(it.key()));
        }
        entries.append(entry);
    }
    // Replaced only after the loop, which still looks up the names of unreadable presets in the
    // old list.
    m_presetList = PresetInfoList();
    m_presetList.addComponent(entries, -1);
    if (m_presetListChanged)
        m_presetListChanged();
}

SimulatedAmplifierState::CommandOutcome SimulatedAmplifierState::execute(const BasicHeader &command,
                                                                         const QByteArray &payload)
{
    CommandOutcome outcome;
    // The same message type serves reads and writes; this flag tells them apart.
    const bool isRead = command.isFlagSet(BasicHeader::REQ);
    switch (command.msgType()) {
    case BasicHeader::MsgLiveCommand:
        applyLiveCommands(command.msgData());
        break;
    case BasicHeader::MsgDeviceData:
        if (isRead)
            outcome.blockData = deviceDataAnswer();
        else
            writeDeviceData(command.msgData());
        break;
    case BasicHeader::MsgPresetList:
        if (isRead) {
            outcome.blockData = presetListAnswer();
        } else {
            qWarning() << "Preset reordering not implemented.";
            outcome.rejected = true;
        }
        break;
    case BasicHeader::MsgActivePreset:
        if (isRead)
            outcome.answerMsgData = activePresetRecord();
        else
            outcome.rejected = !recall(presetIndexFrom(command, RecallUserBit));
        break;
    case BasicHeader::MsgPresetDelete:
        deletePreset(presetIndexFrom(command, TransferUserBit));
        break;
    case BasicHeader::MsgPresetTransfer: {
        const PresetInfoList::Index idx = presetIndexFrom(command, TransferUserBit);
        if (isRead) {
            outcome.blockData = image(idx);
        } else if (idx.number == tPresetInfo::ActivePreset && idx.isUserPreset) {
            // The controller's whole user preset for the running preset: it runs on its base, nothing is stored.
            try {
                // The user preset arrives as the block payload. m_activeIdx stays as it was, while
                // the base index follows the preset sent.
                runOnBasePreset(payload);
                setLiveChanged(true);
            } catch (const QelException &e) {
                qWarning().noquote() << "Cannot run the user preset sent as the active one:" << e.message();
                outcome.rejected = true;
            }
        } else {
            setPreset(idx, payload);
            // A whole preset sent to run live differs from the one recalled.
            if (idx == PresetInfoList::ActiveIndex)
                setLiveChanged(true);
        }
        break;
    }
    case BasicHeader::MsgEraseFlash:
        eraseAll();
        break;
    case BasicHeader::MsgLiveModePulse: {
        const QByteArray msgData = command.msgData();
        // A pulse that is too short is skipped without being rejected, and the outcome then
        // carries no pulse.
        if (msgData.size() < PulseMinSize) {
            qWarning() << "Ignoring live mode pulse of" << msgData.size() << "bytes";
            break;
        }
        LivePulse pulse;
        pulse.timeout_ms = qFromLittleEndian<quint16>(msgData.constData() + PulseTimeoutOffset);
        pulse.monitoringPeriod_ms = quint8(msgData.at(PulsePeriodOffset)) * PulsePeriodUnit_ms;
        outcome.pulse = pulse;
        break;
    }
    default:
        qWarning() << "Unsupported cmd:" << command.msgType();
        outcome.rejected = true;
        break;
    }
    return outcome;
}

QByteArray SimulatedAmplifierState::liveMonitoringPacket() const
{
    SimulatedMonitoring::Levels levels = SimulatedMonitoring::nextTableLevels();
    // Stays empty when the running preset cannot be read, which turns off the scaling below.
    QVector<float> gains;
    try {
        gains = outputGains();
    } catch (const QelException &e) {
        // Without a readable live preset the levels go out unscaled.
        qWarning().noquote() << "No live preset for the monitoring levels:" << e.message();
    }
    QVector<tSignalSummaryExtensionBlock> summaries;
    for (int j = 0; j < levels.outputs.size(); ++j) {
        // Outputs beyond those of the preset keep their table level. For the others a level of 0.5
        // at -20 dB becomes 0.05, and a muted output shows 0.
        if (j < gains.size())
            levels.outputs[j] *= gains.at(j);
        // Computed after the scaling, so the summary agrees with the level sent in the same
        // packet.
        summaries.append(SimulatedMonitoring::summaryForLevel(levels.outputs.at(j)));
    }
    return SimulatedMonitoring::packet(levels, tLoadIndicatorExtensionHeader(), summaries);
}
