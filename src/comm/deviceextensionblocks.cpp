/*
 * Builds the identity and model blocks of the device-data extension as fixed-size byte arrays.
 * Each builder starts from a zeroed block with its two header bytes set and writes its fields at
 * fixed offsets, so bytes that no field covers stay zero.
 */
#include "comm/deviceextensionblocks.h"

#include "preset/devicedata.h"

#include <cstring>

using namespace DeviceExtensionBlocks;

namespace {
constexpr int IdentityFeaturesOffset = 2;
constexpr int IdentityTypeIdOffset = 6;
constexpr int IdentitySerialOffset = 8;
constexpr int IdentityVendorOffset = 10;
constexpr int ModelNameOffset = 2;
constexpr int ModelIdOffset = 26;

// Little-endian, byte by byte.
void putLittleEndian(QByteArray &block, int offset, quint32 value, int nBytes)
{
    // The lowest byte goes first: 0x1234 with nBytes 2 puts 0x34 at offset and 0x12 at offset + 1.
    // The caller keeps offset + nBytes within the block.
    for (int i = 0; i < nBytes; ++i)
        block[offset + i] = char((value >> (8 * i)) & 0xFF);
}

QByteArray emptyBlock(quint8 id, int size)
{
    QByteArray block(size, '\0');
    block[0] = char(id);
    block[1] = char(size);
    return block;
}
} // namespace

QByteArray makeIdentityBlock(quint32 features, quint16 typeId, quint16 serial, QelTypes::VendorId vendorId)
{
    QByteArray block = emptyBlock(IdentityBlockId, IdentityBlockSize);
    putLittleEndian(block, IdentityFeaturesOffset, features, 4);
    putLittleEndian(block, IdentityTypeIdOffset, typeId, 2);
    putLittleEndian(block, IdentitySerialOffset, serial, 2);
    block[IdentityVendorOffset] = char(quint8(vendorId));
    return block;
}

QByteArray makeIdentityBlock(const DeviceData &data, QelTypes::VendorId vendorId)
{
    return makeIdentityBlock(data.features(), data.typeId(), data.serial(), vendorId);
}

QByteArray makeModelBlock(const QString &modelName, quint16 modelId)
{
    QByteArray block = emptyBlock(ModelBlockId, ModelBlockSize);
    // The device ends the name at the field's last byte: a 24th character would be written but never read back.
    const QByteArray name = modelName.toLatin1().left(ModelNameFieldSize - 1);
    // No terminator is copied, as the block is already zero: 23 characters fill bytes 2 to 24 and
    // byte 25 stays zero, just before the model id.
    std::memcpy(block.data() + ModelNameOffset, name.constData(), size_t(name.size()));
    putLittleEndian(block, ModelIdOffset, modelId, 2);
    return block;
}
