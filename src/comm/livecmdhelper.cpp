/*
 * Turns tree addresses and their values into live commands of both protocol generations, prints
 * the second-generation ones as text and reads an address back from a message. A builder fetches
 * the value, checks that it fits the command's field, translates the address levels into codes and
 * returns a finished command; a refusal throws before anything is returned. The request builders
 * keep copies of finished commands and pack them only when they are handed the device's command
 * factory. The Zub functions reuse the same helpers with a shorter code table and integer values
 * only. Routing crosspoints share one 16-bit word in both generations.
 */
#include "comm/livecmdhelper.h"

#include "binary/sorrelby/routingword.h"
#include "comm/base/abstractdevicecommandfactory.h"
#include "comm/base/basicheader.h"
#include "comm/base/v1devicecommandfactory.h"
#include "comm/base/v2devicecommandfactory.h"
#include "comm/simplecommandrequest.h"
#include "preset/devicepreset.h"
#include "preset/devicevalue.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/routingitem.h"
#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

#include <QDebug>
#include <QHash>
#include <QStringList>
#include <QVariant>

#include <limits>

namespace QelComm {

namespace {

// First-generation parameter types by the tag of the address's last level.
const QHash<QString, quint16> V1ParameterTypes {
    {TuvTags::Device, 1},
    {TuvTags::Input, 2},
    {TuvTags::Output, 3},
    {TuvTags::Eq, 4},
    {TuvTags::Filter, 5},
    {TuvTags::Samplerate, 7},
    {TuvTags::Name, 8},
    {TuvTags::Hardwareinput, 9},
    {TuvTags::Sensitivity, 10},
    {TuvTags::Mute, 11},
    {TuvTags::PhaseInversion, 12},
    {TuvTags::Automixer, 13},
    {TuvTags::Eqtype, 14},
    {TuvTags::Gain, 15},
    {TuvTags::Frequency, 16},
    {TuvTags::Delay, 17},
    {TuvTags::Active, 18},
    {TuvTags::Quality, 19},
    {TuvTags::Characteristic, 20},
    {TuvTags::Filtertype, 21},
    {TuvTags::Order, 22},
    {TuvTags::Ripple, 23},
    {TuvTags::PhantomPower, 26},
    {TuvTags::Highpass, 27},
    {TuvTags::Attenuate, 28},
    {TuvTags::AutoRange, 29},
    {TuvTags::SensitivityMin, 30},
    {TuvTags::SensitivityMax, 31},
    {TuvTags::AutoMute, 32},
    {TuvTags::TimeToRise, 33},
    {TuvTags::TimeToFall, 34},
    {TuvTags::ActivityThreshold, 35},
    {TuvTags::MuteThreshold, 36},
    {TuvTags::TimeToRiseSolo, 38},
    {TuvTags::TimeToFallSolo, 39},
    {TuvTags::ActivityThresholdSolo, 40},
    {TuvTags::GainInactiveMic, 41},
    {TuvTags::ThresholdIncPerMic, 42},
    {TuvTags::ActivityDiscriminator, 43},
    {TuvTags::AutomixerSolo, 44},
    {TuvTags::AutoGainFlag, 53},
    {TuvTags::Threshold, 54},
    {TuvTags::Attack, 55},
    {TuvTags::Release, 56},
    {TuvTags::Ratio, 57},
    {TuvTags::SettingsLibId, 58},
};

// Second-generation level codes; codes 1 to 15 are those of the amplifier family's own live messages.
const QHash<QString, quint8> V2LevelCodes {
    {TuvTags::Input, 1},
    {TuvTags::Output, 2},
    {TuvTags::Eq, 3},
    {TuvTags::Gain, 4},
    {TuvTags::Eqtype, 5},
    {TuvTags::Frequency, 6},
    {TuvTags::Quality, 7},
    {TuvTags::Active, 8},
    {TuvTags::Mute, 9},
    {TuvTags::Delay, 10},
    {TuvTags::PhaseInversion, 11},
    {TuvTags::PostFirDelay, 12},
    {TuvTags::Filter, 13},
    {TuvTags::Characteristic, 14},
    {TuvTags::Order, 15},
    {RoutingMatrix::Tag, 16},
    {TuvTags::Name, 17},
    {TuvTags::Automixer, 18},
    {TuvTags::PhantomPower, 19},
    {TuvTags::Highpass, 20},
    {TuvTags::Attenuate, 21},
    {TuvTags::AutoRange, 22},
    {TuvTags::Sensitivity, 23},
    {TuvTags::SensitivityMin, 24},
    {TuvTags::SensitivityMax, 25},
    {TuvTags::AutoMute, 26},
    {TuvTags::OpenMicControl, 27},
    {TuvTags::TimeToRise, 28},
    {TuvTags::TimeToFall, 29},
    {TuvTags::ActivityThreshold, 30},
    {TuvTags::MuteThreshold, 31},
    {TuvTags::TimeToRiseSolo, 32},
    {TuvTags::TimeToFallSolo, 33},
    {TuvTags::ActivityThresholdSolo, 34},
    {TuvTags::GainInactiveMic, 35},
    {TuvTags::ThresholdIncPerMic, 36},
    {TuvTags::AutomixerSolo, 37},
    {TuvTags::Compressor, 38},
    {TuvTags::Threshold, 39},
    {TuvTags::Attack, 40},
    {TuvTags::Release, 41},
    {TuvTags::Hold, 42},
    {TuvTags::Ratio, 43},
    {TuvTags::AutoGainFlag, 44},
    {TuvTags::SettingsLibId, 45},
    {TuvTags::GroupId, 46},
};

// Channel and block kinds of the first generation's parameter bytes.
enum V1Kind : quint8 {
    // Kinds 1 to 3 go into params[0] with the channel's index in params[1]; kinds 5 to 7 go into
    // params[2] with the block's index in params[3].
    V1InputKind = 1,
    V1OutputKind = 2,
    V1OpenMicControlKind = 3,
    V1EqKind = 5,
    V1CompressorKind = 6,
    V1FilterKind = 7,
    // Fills params[3] of a routing command, and the byte of an input or output that the address
    // does not name.
    V1None = 0xFF,
};

// Index fields are one byte wide in both generations; 0 to 255 pass unchanged.
quint8 lowByte(int index)
{
    return quint8(index & 0xFF);
}

// The crosspoint at a "matrix" address; a value that is no crosspoint reads as a zero item.
RoutingItem routingItemAt(const DevicePreset *preset, const TreeItemAddress &address)
{
    QVariant value = preset->readValue(address);
    const int routingItemType = qMetaTypeId<RoutingItem>();
    if (value.userType() == routingItemType)
        return value.value<RoutingItem>();
    // canConvert only says that a conversion between the types exists. convert can still fail on
    // this content, and the zero item below is then the result. It changes the variant in place,
    // so the variant cannot be const.
    if (value.canConvert(routingItemType) && value.convert(routingItemType))
        return value.value<RoutingItem>();
    return RoutingItem();
}

quint16 routingWordAt(const DevicePreset *preset, const TreeItemAddress &address)
{
    // The mapping receives the word by reference, so it starts from a defined zero. Both
    // generations send this same word as the value of a crosspoint.
    quint16 word = 0;
    Shared::mapRoutingItemTo16Bit(word, routingItemAt(preset, address));
    return word;
}

// Logs and throws in one place. Being noreturn, it lets callers use a pointer or an index right
// after their check without an else branch.
[[noreturn]] void refuse(const QString &message)
{
    qWarning().noquote() << message;
    throw QelException(message);
}

// The item's device integer within the field; a refusal is logged like that of any command that cannot be built.
qint64 deviceIntegerOrRefuse(const TreeItem *item, qint64 fieldMin, qint64 fieldMax)
{
    // Only ValueOutOfRange is logged here; any other exception passes through untouched. The bare
    // throw hands on the original exception, so callers can still catch it by its own type.
    try {
        return DeviceValue::convert(item, fieldMin, fieldMax);
    } catch (const ValueOutOfRange &e) {
        qWarning().noquote() << e.message();
        throw;
    }
}

// The item's device integer as the 16-bit value field carries it; a negative one travels as its two's complement.
quint16 v1Value(const TreeItem *item)
{
    // The conversion is given the wide 32-bit range on purpose: the narrower 16-bit check below
    // can then name the device integer that did not fit.
    const qint64 n
        = deviceIntegerOrRefuse(item, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    // The limits join the signed and the unsigned 16-bit range, since the field carries both:
    // -32768 and 65535 pass, -32769 and 65536 are refused.
    if (n < -0x8000 || n > 0xFFFF) {
        const ValueOutOfRange refusal(DeviceValue::itemName(item), item->data(),
                                      QStringLiteral("does not fit 16 bits (device integer %1)").arg(n));
        qWarning().noquote() << refusal.message();
        throw refusal;
    }
    // For example -100 becomes 0xFF9C, which is 65436, while 1000 stays 1000.
    return quint16(n & 0xFFFF);
}

// The item's device integer as the 32-bit value field of a second-generation command carries it; a negative one
// travels as its two's complement.
quint32 v2Value(const TreeItem *item)
{
    // The limits join the signed and the unsigned 32-bit range, so the cast loses no bits: -100
    // travels as 4294967196.
    return quint32(
        deviceIntegerOrRefuse(item, std::numeric_limits<qint32>::min(), std::numeric_limits<quint32>::max()));
}

// Walks the address from the top and fills two pairs of bytes, one for the channel and one for the
// block; levels with other tags leave them alone. With input 2, eq 1 and then a gain, params
// becomes 1, 2, 5, 1, and the gain itself is named by the header's type. If two levels compete for
// a pair, the deeper one wins.
void setV1ChannelAndBlock(tDevParHeader &header, const TreeItemAddress &address)
{
    for (const TreeItemAddress::Level &level : address.levels()) {
        if (level.tag == TuvTags::Input) {
            header.params[0] = V1InputKind;
            header.params[1] = lowByte(level.index);
        } else if (level.tag == TuvTags::Output) {
            header.params[0] = V1OutputKind;
            header.params[1] = lowByte(level.index);
        } else if (level.tag == TuvTags::OpenMicControl) {
            header.params[0] = V1OpenMicControlKind;
            header.params[1] = lowByte(level.index);
        } else if (level.tag == TuvTags::Eq) {
            header.params[2] = V1EqKind;
            header.params[3] = lowByte(level.index);
        } else if (level.tag == TuvTags::Compressor) {
            header.params[2] = V1CompressorKind;
            header.params[3] = lowByte(level.index);
        } else if (level.tag == TuvTags::Filter) {
            header.params[2] = V1FilterKind;
            header.params[3] = lowByte(level.index);
        }
    }
}

// The type 0 is a placeholder that each caller overwrites. Creating a header uses up a sequence
// number, so call this after the steps that can throw.
tDevParHeader newV1LiveHeader()
{
    return tDevParHeader(Qel::Parametertype(0), false, false);
}

// The levels below the first, deepest first: the addressed item in pair 0. The caller checks the depth.
void writeLevelPairs(tV2LiveCommandMsg &msg, const TreeItemAddress &address, quint8 (*code)(const QString &))
{
    const int n = address.levelCount();
    const QVector<TreeItemAddress::Level> &levels = address.levels();
    for (int i = 1; i < n; ++i) {
        // The index runs backwards. For device, input 2, eq 1, gain 0 there are four levels: input
        // goes to pair 2, eq to pair 1 and gain to pair 0. Four levels thus need three pairs, and
        // more than MaxV2AddressLevels would write behind the array.
        tV2LiveCommandMsg::LevelPair &pair = msg.levels[n - 1 - i];
        pair.code = code(levels.at(i).tag);
        pair.index = lowByte(levels.at(i).index);
    }
}

// An absent tag has a negative position, which must not reach lowByte; it becomes 0xFF instead.
quint8 positionByte(const TreeItemAddress &address, QLatin1String tag)
{
    const int position = address.positionOf(tag);
    return position < 0 ? quint8(V1None) : lowByte(position);
}

} // namespace

quint16 v1ParameterType(const QString &tag)
{
    return V1ParameterTypes.value(tag, V1NoParameterType);
}

// The table's codes start at 1, so 0 cannot be mistaken for a real level.
quint8 v2LevelCode(const QString &tag)
{
    return V2LevelCodes.value(tag, 0);
}

QString v2LevelTag(quint8 code)
{
    // The reverse table is built once, on the first call. This works only while every code in
    // V2LevelCodes belongs to a single tag; with a shared code one of the tags would be lost, and
    // addressFromMsg could no longer restore it.
    static const QHash<quint8, QString> tags = [] {
        QHash<quint8, QString> byCode;
        for (auto it = V2LevelCodes.cbegin(); it != V2LevelCodes.cend(); ++it)
            byCode.insert(it.value(), it.key());
        return byCode;
    }();
    return tags.value(code);
}

tDevParHeader buildV1LiveCmd(const TreeItemAddress &address, const DevicePreset *preset)
{
    const QString &firstTag = address.firstTag();
    if (firstTag == TuvTags::Device) {
        // The value is checked before the header takes its sequence number, so a refused command uses none.
        const quint16 value = v1Value(preset->itemForAddress(address));
        tDevParHeader header = newV1LiveHeader();
        // The type names the deepest level only; the channel and block above it are added by
        // setV1ChannelAndBlock.
        header.type = v1ParameterType(address.lastTag());
        header.value = value;
        if (header.type == V1NoParameterType)
            qWarning().noquote() << "Cannot translate item of type" << address.lastTag() << "to v1 live cmd.";
        setV1ChannelAndBlock(header, address);
        return header;
    }
    if (firstTag == RoutingMatrix::Tag) {
        // Read before the header is created for the same reason as the value above: an address the
        // preset lacks throws here, before a sequence number is taken.
        const quint16 word = routingWordAt(preset, address);
        tDevParHeader header = newV1LiveHeader();
        header.type = V1RoutingParameterType;
        header.params[0] = 0;
        header.params[1] = positionByte(address, TuvTags::Input);
        header.params[2] = positionByte(address, TuvTags::Output);
        header.params[3] = V1None;
        header.value = word;
        return header;
    }
    qWarning().noquote() << "Cannot build v1 cmd for addr" << address.toString();
    tDevParHeader header = newV1LiveHeader();
    header.type = 0;
    return header;
}

V2LiveCmd buildV2LiveCmd(const TreeItemAddress &address, const DevicePreset *preset, bool flag)
{
    const int n = address.levelCount();
    // This check has to come before writeLevelPairs, which relies on it to stay inside the
    // message's pairs.
    if (n > MaxV2AddressLevels)
        refuse(QStringLiteral("Cannot build v2 live cmd for addr %1: a message names at most %2 levels.")
                   .arg(address.toString())
                   .arg(MaxV2AddressLevels));

    tV2LiveCommandMsg msg;
    QByteArray payload;
    writeLevelPairs(msg, address, v2LevelCode);

    if (address.firstTag() == RoutingMatrix::Tag) {
        msg.value = routingWordAt(preset, address);
    } else {
        const TreeItem *item = preset->itemForAddress(address);
        if (item->hasBinaryExportValue()) {
            msg.value = v2Value(item);
        } else {
            // Text travels behind the message as Latin-1 with a closing zero byte, and value holds
            // its length including that byte: "Main" gives five bytes and a value of 5. Characters
            // outside Latin-1 do not survive. Even an empty text gives one byte, so an empty
            // payload means a numeric command, which printV2LiveCmd depends on.
            payload = item->data().toString().toLatin1();
            payload.append('\0');
            msg.flags |= tV2LiveCommandMsg::TextPayloadFlag;
            msg.value = quint32(payload.size());
        }
    }
    msg.delayRecompute = flag ? 1 : 0;
    return V2LiveCmd(msg, payload);
}

QString printV2LiveCmd(const V2LiveCmd &cmd)
{
    QString text;
    for (const tV2LiveCommandMsg::LevelPair &pair : cmd.first.levels) {
        // Pairs are filled from pair 0 upwards without gaps, so the first code 0 marks the end of
        // the address. An eq gain prints as "[4, 0][3, 1][1, 2] -> 5", deepest level first.
        if (pair.code == 0)
            break;
        text += QStringLiteral("[%1, %2]").arg(pair.code).arg(pair.index);
    }
    const QByteArray &payload = cmd.second;
    if (payload.isEmpty()) {
        text += QStringLiteral(" -> %1").arg(cmd.first.value);
    } else {
        // The closing zero byte is left out of the text; a payload without one is printed whole.
        const int end = payload.indexOf('\0');
        text += QStringLiteral(" -> %1").arg(QString::fromLatin1(payload.constData(), end < 0 ? payload.size() : end));
    }
    return text;
}

QString printV2LiveCmdGroup(const QVector<V2LiveCmd> &cmds)
{
    // A single command prints like "Cmd[4, 0] -> 5". An empty list takes the other path and prints
    // as a group with nothing between the braces.
    if (cmds.size() == 1)
        return QStringLiteral("Cmd") + printV2LiveCmd(cmds.first());
    QStringList texts;
    texts.reserve(cmds.size());
    for (const V2LiveCmd &cmd : cmds)
        texts.append(printV2LiveCmd(cmd));
    return QStringLiteral("Group { ") + texts.join(QStringLiteral("; ")) + QStringLiteral(" }");
}

SimpleCommandRequest *buildV1LiveRequest(Device *device, const tDevParHeader &header)
{
    // The function runs only when the request builds its commands, possibly long after this call
    // has returned, so it captures the header by value. The generation is checked there too,
    // because the factory is not known earlier.
    return new SimpleCommandRequest(device, [header](const AbstractDeviceCommandFactory *factory) {
        const auto *v1Factory = dynamic_cast<const V1DeviceCommandFactory *>(factory);
        if (!v1Factory)
            refuse(QStringLiteral("Cannot send a v1 live cmd to a device of another protocol generation."));
        return QList<DeviceCommand> {v1Factory->fromDevParHeader(header, QByteArray(), 0)};
    });
}

SimpleCommandRequest *buildV2LiveRequest(Device *device, const QVector<V2LiveCmd> &cmds)
{
    return new SimpleCommandRequest(device, [cmds](const AbstractDeviceCommandFactory *factory) {
        const auto *v2Factory = dynamic_cast<const V2DeviceCommandFactory *>(factory);
        if (!v2Factory)
            refuse(QStringLiteral("Cannot send a v2 live cmd to a device of another protocol generation."));
        // Checked after the factory, so even an empty list is refused for a device of the other
        // generation.
        if (cmds.isEmpty())
            return QList<DeviceCommand>();
        BasicHeader header;
        header.setFlag(BasicHeader::EXP, true);
        header.setComponentId(V2DeviceCommandFactory::WholeDevice);
        // Each text payload must directly follow its own message, as the message's value gives the
        // length of the text behind it. Appending all messages first and the payloads afterwards
        // would break that link.
        for (const V2LiveCmd &cmd : cmds) {
            header.setMsgType(BasicHeader::MsgLiveCommand);
            header.addByteArray(cmd.first.toByteArray());
            header.addByteArray(cmd.second);
        }
        return QList<DeviceCommand> {v2Factory->fromBasicHeader(header, QByteArray())};
    });
}

} // namespace QelComm

namespace Zub {

using namespace TuvTags;

quint8 liveModeLevelCode(const QString &tag)
{
    // Codes 1 to 15 are shared with the wider table and pass unchanged, so order keeps 15; a
    // compressor, 38 there, becomes 0 here.
    const quint8 code = QelComm::v2LevelCode(tag);
    return code <= MaxLiveModeLevelCode ? code : 0;
}

bool isLiveModeRelevant(const TreeItemAddress &address)
{
    const int n = address.levelCount();
    if (n == 0 || n > QelComm::MaxV2AddressLevels)
        return false;
    const QVector<TreeItemAddress::Level> &levels = address.levels();
    // A level without a code would be written as 0, which looks like an unused pair: printing
    // stops at it and addressFromMsg skips it. The first level is not checked because the message
    // does not carry it.
    for (int i = 1; i < n; ++i) {
        if (liveModeLevelCode(levels.at(i).tag) == 0)
            return false;
    }
    return true;
}

tV2LiveCommandMsg buildLiveModeCmd(const TreeItemAddress &address, unsigned value, bool delayRecompute)
{
    // Only the depth is checked here. Whether each level has a code is for isLiveModeRelevant to
    // tell beforehand.
    if (address.levelCount() > QelComm::MaxV2AddressLevels)
        QelComm::refuse(QStringLiteral("Cannot build live cmd for addr %1: a message names at most %2 levels.")
                            .arg(address.toString())
                            .arg(QelComm::MaxV2AddressLevels));
    tV2LiveCommandMsg msg;
    msg.delayRecompute = delayRecompute ? 1 : 0;
    msg.value = quint32(value);
    QelComm::writeLevelPairs(msg, address, liveModeLevelCode);
    return msg;
}

tV2LiveCommandMsg buildLiveModeCmdFromVariant(const PresetDescription *description, const TreeItemAddress &address,
                                              const QVariant &value, bool delayRecompute)
{
    // Values given from outside the preset are by default held to the item's own range, not just
    // to the width of the field.
    return buildLiveModeCmdFromVariant(description, address, value, delayRecompute, DeviceValue::Limits::Item);
}

tV2LiveCommandMsg buildLiveModeCmdFromVariant(const PresetDescription *description, const TreeItemAddress &address,
                                              const QVariant &value, bool delayRecompute, DeviceValue::Limits limits)
{
    // The description is looked up by the last tag alone; the levels above it play no part in how
    // the value is converted.
    const TreeItemDescription *item = description->itemDescriptionByXmlTag(address.lastTag());
    if (!item)
        QelComm::refuse(QStringLiteral("Cannot build live cmd for addr %1: the description has no item %2.")
                            .arg(address.toString(), address.lastTag()));
    // Calls the conversion directly instead of through deviceIntegerOrRefuse, so this function
    // adds no warning when the value is refused. A negative result is turned into its two's
    // complement by the cast below, as in v2Value.
    const qint64 n
        = DeviceValue::convert(item, value, DeviceValue::itemName(address), std::numeric_limits<qint32>::min(),
                               std::numeric_limits<quint32>::max(), limits);
    return buildLiveModeCmd(address, unsigned(n), delayRecompute);
}

tV2LiveCommandMsg buildLiveModeCmdForItem(const TreeItemAddress &address, const DevicePreset *preset,
                                          bool delayRecompute)
{
    // The value is converted first, so a missing item or a value out of range is reported before
    // an address that is too deep. Unlike buildV2LiveCmd there is no text branch: the item must
    // have a device integer.
    return buildLiveModeCmd(address, QelComm::v2Value(preset->itemForAddress(address)), delayRecompute);
}

QString printLiveModeCmd(const tV2LiveCommandMsg &msg)
{
    // The empty payload makes the printer show the value field.
    return QelComm::printV2LiveCmd(QelComm::V2LiveCmd(msg, QByteArray()));
}

QString printLiveModeCmdGroup(const QVector<tV2LiveCommandMsg> &group)
{
    QVector<QelComm::V2LiveCmd> cmds;
    cmds.reserve(group.size());
    for (const tV2LiveCommandMsg &msg : group)
        cmds.append(QelComm::V2LiveCmd(msg, QByteArray()));
    return QelComm::printV2LiveCmdGroup(cmds);
}

TreeItemAddress addressFromMsg(const tV2LiveCommandMsg &msg)
{
    // Undoes writeLevelPairs. The first level is not part of a message, so "device" is assumed.
    // Pairs 0 to 2 holding gain 0, eq 1 and input 2 are read from the end and give device, input
    // 2, eq 1, gain 0. Unused pairs have code 0, which has no tag, and so add nothing.
    TreeItemAddress address {TuvTags::Device};
    // The item itself is in pair 0, the level below "device" in the last pair used.
    for (int i = tV2LiveCommandMsg::NLevelPairs - 1; i >= 0; --i) {
        // The amplifier's codes are the first part of the wider table; a code beyond them names no level here.
        const quint8 code = msg.levels[i].code;
        const QString tag = code <= MaxLiveModeLevelCode ? QelComm::v2LevelTag(code) : QString();
        if (!tag.isEmpty())
            address = address.child(tag, msg.levels[i].index);
    }
    return address;
}

} // namespace Zub
