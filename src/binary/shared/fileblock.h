#pragma once

#include "binary/shared/structwrapperbase.h"
#include "binary/shared/tfile.h"

#include <QByteArray>
#include <QtGlobal>

class AbstractAddressSchemer;

// The header of an image, at offset 0 of a byte array. Making it gives the array its own bytes first (an array
// that shares its storage, or wraps raw data, is copied), so writes through this block or any wrapper derived from
// it change that array alone. The base address is read once, here, into the PointerCorrection that every wrapper
// of the image inherits. An array shorter than the header is refused with TreeImportFailure before any of it is
// read.
class FileBlock : public StructWrapperBase<tFile>
{
public:
    explicit FileBlock(QByteArray &image);

    // Fills a zeroed header from the schemer.
    void init(const AbstractAddressSchemer &schemer);

    quint32 size() const { return raw()->size; }
    quint32 fileVersion() const { return raw()->fileVersion; }
    void setFileVersion(quint32 version) { raw()->fileVersion = version; }
    quint32 firmwareVersion() const { return raw()->firmwareVersion; }
    quint32 presetTypeId() const { return raw()->presetTypeId; }
    void setPresetTypeId(quint32 id) { raw()->presetTypeId = id; }
    quint8 basePresetIdx() const { return raw()->basePresetIdx; }
    void setBasePresetIdx(quint8 index) { raw()->basePresetIdx = index; }
    quint16 nGroups() const { return raw()->nGroups; }
    quint8 nBiquadsInput() const { return raw()->nBiquadsInput; }
    quint8 nBiquadsOutput() const { return raw()->nBiquadsOutput; }
    quint8 nLimiterInput() const { return raw()->nLimiterInput; }
    quint8 nLimiterOutput() const { return raw()->nLimiterOutput; }
    quint8 nInputs() const { return raw()->nInputs; }
    quint8 nOutputs() const { return raw()->nOutputs; }
    quint8 nUnits() const { return raw()->nUnits; }
    void setNUnits(quint8 n) { raw()->nUnits = n; }
    quint8 nHardwareoutputs() const { return raw()->nHardwareoutputs; }

    // Status flags: a family mapper marks its image complete as the last step of writing.
    bool isComplete() const { return (raw()->statusFlags & tFile::CompleteFlag) != 0; }
    void setComplete() { raw()->statusFlags |= tFile::CompleteFlag; }
    bool isBiquadsCalculated() const { return (raw()->statusFlags & tFile::BiquadsCalculatedFlag) != 0; }

    // The device block. The header knows nothing of the family's record, so it is checked for its first byte;
    // a caller that knows the record's size passes it, and the whole record must then lie inside the image.
    char *deviceBlockPointer(int elementSize = 1) const;
    // Group entry index, 8 bytes each.
    char *groupBlock(int index = 0) const;

    // Throws unless the device, name and group pointers all resolve into the image's body: at or after the header
    // and before byte size.
    void validatePointers(int size) const;
    bool isInRange(const char *p, int size) const;
    quint32 zeroBasedAddress(quint32 address) const;

private:
    explicit FileBlock(const PointerCorrection &correction);
    static PointerCorrection correctionFor(QByteArray &image);
};
