/*
 * Answers questions about a connected amplifier from the features and type id in its device data
 * and from the raw bytes of its extension. Byte access goes through readBlock, which walks the
 * extension and returns a buffer of the size asked for. intactBlock adds a check, so that callers
 * can tell a missing block from one full of zeros. Functions that take a Device accept null and
 * then return a placeholder. Nothing is cached: each call parses the extension afresh.
 */
#include "zubdevicehelper.h"

#include "comm/device.h"
#include "preset/devicedata.h"
#include "preset/devicedataextension.h"
#include "preset/presetdescription.h"
#include "preset/treeitemdescription.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "presetlogic/zubhardwareinput.h"

#include <QCoreApplication>
#include <QDebug>
#include <QtEndian>

namespace Zub {

namespace {

// The blocks of one id found in an extension.
struct BlockRead
{
    QByteArray block; // the last one, cut or zero-padded to the reader's size
    bool found = false;
    bool firstIntact = false; // the first one has a length and lies inside the extension
};

// Walks the blocks by their length bytes; a zero length ends the walk, and so does a block of the wanted id that
// reaches beyond the end (what was read before stays).
BlockRead readBlock(const DeviceDataExtension &extension, quint8 wantedId, int size)
{
    BlockRead result;
    result.block = QByteArray(size, '\0');
    const QByteArray &bytes = extension.bytes();
    const int total = bytes.size();
    // The loop reads an id and a length before it tests anything, so shorter extensions leave here
    // with a zeroed block and found still false.
    if (total < 3)
        return result;
    int offset = 0;
    while (true) {
        const auto id = quint8(bytes.at(offset));
        const int length = quint8(bytes.at(offset + 1));
        const bool inside = offset + length <= total;
        if (id == wantedId) {
            // Judged once, at the first match; a damaged later duplicate leaves it true and the
            // earlier bytes in place.
            if (!result.found)
                result.firstIntact = length != 0 && inside;
            result.found = true;
            if (length == 0 || !inside)
                break;
            // Starting from zeros again keeps a short duplicate from inheriting the tail of a
            // longer earlier one. With size 4, a block of length 3 fills three bytes and leaves
            // the fourth 0, while one of length 6 loses its last two.
            result.block = QByteArray(size, '\0');
            std::copy_n(bytes.constData() + offset, qMin(length, size), result.block.data());
        }
        if (length == 0)
            break;
        const int next = offset + length;
        // At least three bytes must remain at the next offset, which keeps the read at offset + 1
        // in range. With 10 bytes and two blocks of length 4 the walk goes from 0 to 4 and ends at
        // 8, because 8 >= 10 - 2.
        if (next >= total - 2)
            break;
        offset = next;
    }
    return result;
}

// The block of a reader that checks it: empty when it is missing or damaged.
QByteArray intactBlock(const DeviceDataExtension &extension, quint8 wantedId, int size)
{
    const BlockRead read = readBlock(extension, wantedId, size);
    return read.found && read.firstIntact ? read.block : QByteArray();
}

} // namespace

QByteArray inputBlock(quint8 userInput)
{
    // The second byte is the length that readBlock steps by, so it has to match the array size.
    // For input 3 the bytes are 01 04 03 00, and activeInputId reads the 3 back from offset 2.
    const char block[InputBlockSize] = {char(InputBlockId), char(InputBlockSize), char(userInput), '\0'};
    return QByteArray(block, InputBlockSize);
}

QVector<quint8> availableInputIds(const DeviceData &data)
{
    QVector<quint8> ids {UserInputAnalog};
    if (data.hasFeature(DeviceData::AesFeature))
        ids << UserInputAes;
    if (data.hasFeature(DeviceData::DanteFeature))
        ids << UserInputDante12 << UserInputDante34;
    return ids;
}

QString nameForUserInput(UserInputType input)
{
    switch (input) {
    case UserInputOff:
        return QObject::tr("Off");
    case UserInputAnalog:
        return QObject::tr("Analog");
    case UserInputAes:
        return QObject::tr("AES");
    case UserInputDante12:
        return QObject::tr("Dante 1+2");
    case UserInputDante34:
        return QObject::tr("Dante 3+4");
    }
    // Reached for a number outside the enum, which activeInputNameForDevice can pass because it
    // casts the raw byte from the device.
    return QStringLiteral("?");
}

quint8 activeInputId(const DeviceDataExtension &extension)
{
    // Offset 2 exists even for an empty extension, since readBlock returns a full-sized block, and
    // its zero filling reads as Off.
    return quint8(readBlock(extension, InputBlockId, InputBlockSize).block.at(2));
}

quint8 activeInputIdForDevice(const Device *device)
{
    return device ? activeInputId(device->deviceDataExtension()) : quint8(0);
}

QString activeInputNameForDevice(const Device *device)
{
    if (!device)
        return QStringLiteral("...");
    return nameForUserInput(UserInputType(activeInputIdForDevice(device)));
}

QPair<double, bool> gainAndMuteForDevice(const Device *device, const PresetDescription *description)
{
    if (!device)
        return {0.0, false};
    // A zero-filled substitute would be converted as if the device had sent a raw gain of 0, hence
    // the checked reader.
    const QByteArray block = intactBlock(device->deviceDataExtension(), MasterGainBlockId, MasterGainBlockSize);
    if (block.isEmpty()) {
        qWarning() << "Received no Master Gain Extension from device" << device->name() << "Assuming defaults.";
        return {0.0, false};
    }
    const bool mute = (quint8(block.at(4)) & 0x01) != 0;
    const TreeItemDescription *gain
        = description ? description->itemDescriptionByXmlTag(QStringLiteral("gain")) : nullptr;
    // Mute needs no description, so it is still passed on when the gain cannot be converted.
    if (!gain) {
        qWarning() << "No gain description to read the master gain of" << device->name();
        return {0.0, mute};
    }
    // Bytes 2 and 3 are unsigned, low byte first: 34 12 gives 0x1234, or 4660, and FF FF stays
    // 65535 when widened to qint32.
    const quint16 n = qFromLittleEndian<quint16>(block.constData() + 2);
    return {gain->variantFromBinaryValue(qint32(n)).toDouble(), mute};
}

QVector<int> supportedInputTypes(const DeviceData &data)
{
    switch (data.typeId()) {
    case 64:
        return {Analog1, Analog2, AnalogSum, Ultimo1, Ultimo2, UltimoSum12, Ultimo3, Ultimo4, UltimoSum34, Off};
    case 134:
        return {User1};
    default:
        break;
    }
    QVector<int> types {User1, User2, UserSum};
    // Without SrcFeature the list ends at the three user types, even if the AES or Dante feature
    // is set. With SrcFeature, Analog2Feature and AesFeature, but no Dante, the result is 0 to 5
    // and 7 to 9.
    if (!data.hasFeature(DeviceData::SrcFeature))
        return types;
    if (data.hasFeature(DeviceData::Analog2Feature))
        types << Analog1 << Analog2 << AnalogSum;
    else
        types << AnalogDrc;
    if (data.hasFeature(DeviceData::AesFeature))
        types << Aes1 << Aes2 << AesSum;
    if (data.hasFeature(DeviceData::DanteFeature))
        types << Ultimo1 << Ultimo2 << UltimoSum12;
    return types;
}

QString modelName(const DeviceDataExtension &extension)
{
    const QByteArray block = intactBlock(extension, ModelBlockId, ModelBlockSize);
    if (block.isEmpty())
        return QString();
    // Bytes 2 to 24; the last byte of the field always ends the name.
    const QByteArray field = block.mid(2, 23);
    const int end = field.indexOf('\0');
    return QString::fromLatin1(end < 0 ? field : field.left(end));
}

quint16 modelId(const DeviceDataExtension &extension)
{
    const QByteArray block = intactBlock(extension, ModelBlockId, ModelBlockSize);
    if (block.isEmpty())
        return 0xFFFF;
    // An intact block that declares 26 bytes or fewer gives 0 here through the zero padding, not
    // 0xFFFF.
    return qFromLittleEndian<quint16>(block.constData() + 26);
}

QString fullModelId(const Device *device)
{
    if (!device)
        return QStringLiteral("0x??:????:????");
    const DeviceData data = device->deviceData();
    // Zero padding keeps the groups at two, four and four digits: vendor 0x0A, type 134 and no
    // model block give 0x0a:0086:ffff.
    return QStringLiteral("0x%1:%2:%3")
        .arg(quint8(data.vendorId()), 2, 16, QLatin1Char('0'))
        .arg(device->typeId(), 4, 16, QLatin1Char('0'))
        .arg(modelId(device->deviceDataExtension()), 4, 16, QLatin1Char('0'));
}

QString modelNameOrType(const ZUBDeviceConfigRepo *repo, const Device *device)
{
    if (!device)
        return QStringLiteral("?");
    const QString name = modelName(device->deviceDataExtension());
    if (!name.isEmpty())
        return name;
    // The name sent by the device takes precedence; the repo is asked when that name is empty.
    return repo ? repo->deviceNameByTypeId(device->typeId()) : QString();
}

bool inputMisconfigurationPossible(int deviceTypeId)
{
    static const QList<int> fixedInputTypes {128, 129, 130, 131, 133, 134};
    return !fixedInputTypes.contains(deviceTypeId);
}

} // namespace Zub
