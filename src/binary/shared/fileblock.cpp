/*
 * Builds the header wrapper of an image and resolves the block pointers stored in it. Construction
 * runs in a fixed order: correctionFor checks the length, detaches the bytes and reads the base
 * address, and only then is the record pointer taken from the correction's start. Pointers read
 * from the header later go through resolve with that same correction.
 */
#include "fileblock.h"

#include "binary/shared/abstractaddressschemer.h"
#include "preset/qelexception.h"

#include <QString>
#include <QtEndian>

namespace {

constexpr int GroupEntrySize = 8;

} // namespace

FileBlock::FileBlock(QByteArray &image)
    : FileBlock(correctionFor(image))
{
}

FileBlock::FileBlock(const PointerCorrection &correction)
    : StructWrapperBase(reinterpret_cast<tFile *>(correction.begin()), correction)
{
}

PointerCorrection FileBlock::correctionFor(QByteArray &image)
{
    if (image.size() < tFile::Size)
        throw TreeImportFailure(QStringLiteral("Image shorter than its header"));
    // data() detaches shared and raw-data arrays.
    char *begin = image.data();
    // Taken from the first four bytes directly, since the record wrapper does not exist yet at
    // this point.
    return PointerCorrection(begin, image.size(), qFromLittleEndian<quint32>(begin));
}

void FileBlock::init(const AbstractAddressSchemer &schemer)
{
    tFile &header = *raw();
    header.fileVersion = 1;
    header.nInputs = schemer.nInputs();
    header.nOutputs = schemer.nOutputs();
    header.nBiquadsInput = schemer.nBiquadsInput();
    header.nBiquadsOutput = schemer.nBiquadsOutput();
    header.nLimiterInput = schemer.nLimiterInput();
    header.nLimiterOutput = schemer.nLimiterOutput();
    header.nUnits = 1;
    header.nHardwareoutputs = schemer.nHardwareoutputs();
    header.nGroups = quint16(schemer.nGroups());
    // Counts the body alone, without the header, so it is smaller than the byte array by
    // tFile::Size.
    header.size = schemer.totalSize() - quint32(tFile::Size);
    // With base 0 the block positions below are plain offsets from the image start. This matches
    // the correction made earlier, which read 0 from the zeroed header.
    header.baseAddress = 0;
    header.deviceBlock = schemer.posDeviceBlock();
    header.groupBlock = schemer.posGroupBlock();
    header.nameBlock = schemer.posNameBlock();
}

char *FileBlock::deviceBlockPointer(int elementSize) const
{
    return resolve(raw()->deviceBlock, 0, elementSize);
}

char *FileBlock::groupBlock(int index) const
{
    // Index 2 lies 16 bytes after the start of the group block.
    return resolve(raw()->groupBlock, index, GroupEntrySize);
}

void FileBlock::validatePointers(int size) const
{
    const tFile &header = *raw();
    for (const quint32 pointer : {quint32(header.deviceBlock), quint32(header.nameBlock), quint32(header.groupBlock)}) {
        if (!isInRange(resolve(pointer, 0, 1), size))
            throw TreeImportFailure(QStringLiteral("Found erroneous pointers in struct tFile."));
    }
}

bool FileBlock::isInRange(const char *p, int size) const
{
    const qint64 offset = pointerCorrection().offsetOf(p);
    return offset >= tFile::Size && offset < size;
}

quint32 FileBlock::zeroBasedAddress(quint32 address) const
{
    // With base 0x1000, address 0x1040 becomes 0x40. An address below the base wraps around, as
    // the subtraction is unsigned.
    return address - pointerCorrection().baseAddress();
}
