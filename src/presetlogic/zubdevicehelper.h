#pragma once

#include "comm/deviceextensionblocks.h"

#include <QByteArray>
#include <QPair>
#include <QString>
#include <QVector>
#include <QtGlobal>

class Device;
class DeviceData;
class DeviceDataExtension;
class PresetDescription;
class ZUBDeviceConfigRepo;

// Facts about a connected amplifier that are not part of any preset: its inputs, master gain and mute, the input
// types its presets may select, and its model. They come from the device data and the blocks of its device-data
// extension; a missing device or a missing or damaged block gives the defaults below.
namespace Zub {

// The input the user selects on the device (input block of the extension).
enum UserInputType : quint8 {
    UserInputOff = 0,
    UserInputAnalog = 1,
    UserInputAes = 2,
    UserInputDante12 = 3,
    UserInputDante34 = 4,
};

// Extension blocks: id, total length including the two header bytes, payload.
using namespace DeviceExtensionBlocks;

// The input block that selects an input: 0x01, 0x04, the input, 0x00.
QByteArray inputBlock(quint8 userInput);

QVector<quint8> availableInputIds(const DeviceData &data);
QString nameForUserInput(UserInputType input);
// 0 (Off) without an input block.
quint8 activeInputId(const DeviceDataExtension &extension);
quint8 activeInputIdForDevice(const Device *device);
QString activeInputNameForDevice(const Device *device);

// Master gain in dB, converted by the "gain" item of the description, and mute; (0, false) without a block.
QPair<double, bool> gainAndMuteForDevice(const Device *device, const PresetDescription *description);

// The input type ids (positions of the input-name table) the presets of this device may select.
QVector<int> supportedInputTypes(const DeviceData &data);

// Empty without a model block.
QString modelName(const DeviceDataExtension &extension);
// 0xFFFF without a model block.
quint16 modelId(const DeviceDataExtension &extension);
// "0x<vendor>:<device type>:<model id>" in lower-case hexadecimal.
QString fullModelId(const Device *device);
QString modelNameOrType(const ZUBDeviceConfigRepo *repo, const Device *device);

// Whether a preset for this device type may select more inputs than the device has: false for the amplifier types
// 128 to 134 except 132.
bool inputMisconfigurationPossible(int deviceTypeId);

} // namespace Zub
