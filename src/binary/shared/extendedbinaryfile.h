#pragma once

#include "binary/shared/genericbinaryfile.h"

#include <QByteArray>

// The image of one device family: its schemer class lays out new images, its device block class (a
// StructWrapperBase over the family's root record, with init(schemer)) is the way into the blocks.
template<typename Schemer, typename DeviceBlock> class ExtendedBinaryFile : public GenericBinaryFile
{
public:
    using SchemerType = Schemer;
    using DeviceBlockType = DeviceBlock;

    // Read path: the bytes as they are.
    explicit ExtendedBinaryFile(const QByteArray &image)
        : GenericBinaryFile(image)
    {
    }

    // Write path: the schemer's size, zero-filled, with the header and the family's pointers filled in.
    explicit ExtendedBinaryFile(const Schemer &schemer)
        : GenericBinaryFile(zeroFilledImage(schemer.totalSize()))
    {
        fileBlock().init(schemer);
        deviceBlock().init(schemer);
    }

    // The whole device record must lie inside the image.
    DeviceBlock deviceBlock() { return deviceBlockFrom(fileBlock()); }
    const DeviceBlock deviceBlock() const { return deviceBlockFrom(fileBlock()); }

private:
    static DeviceBlock deviceBlockFrom(const FileBlock &header)
    {
        using Record = typename DeviceBlock::Record;
        return DeviceBlock(reinterpret_cast<Record *>(header.deviceBlockPointer(int(sizeof(Record)))),
                           header.pointerCorrection());
    }
};
