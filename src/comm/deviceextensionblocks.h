#pragma once

#include "preset/qeltypes.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class DeviceData;

// Blocks of a device-data extension that the application writes to devices. Each block starts with its id and
// its total length (both header bytes included); multi-byte fields are little-endian.
namespace DeviceExtensionBlocks {

constexpr quint8 InputBlockId = 1;
constexpr int InputBlockSize = 4;
constexpr quint8 IdentityBlockId = 2;
constexpr int IdentityBlockSize = 18;
constexpr quint8 MasterGainBlockId = 3;
constexpr int MasterGainBlockSize = 6;
constexpr quint8 ModelBlockId = 4;
constexpr int ModelBlockSize = 50;
constexpr int ModelNameFieldSize = 24;

} // namespace DeviceExtensionBlocks

// The identity block: feature bits at byte 2, device type id at 6, serial number at 8, vendor id at 10, the rest
// zero.
QByteArray makeIdentityBlock(quint32 features, quint16 typeId, quint16 serial, QelTypes::VendorId vendorId);
// The same from the first record of the device data, with the vendor id to be written.
QByteArray makeIdentityBlock(const DeviceData &data, QelTypes::VendorId vendorId);

// The model block: the name in Latin-1 at byte 2, zero-padded to 24 bytes (a longer name is cut to 23 bytes: the
// field's last byte always ends the name), the model id at byte 26, the rest zero.
QByteArray makeModelBlock(const QString &modelName, quint16 modelId);
