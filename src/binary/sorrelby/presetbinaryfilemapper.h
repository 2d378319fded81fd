#pragma once

#include "binary/shared/abstractpresetbinaryfilemapper.h"
#include "binary/shared/binarymapperbase.h"
#include "binary/sorrelby/binaryfile.h"

#include <QtGlobal>

#include <memory>

class FileBlock;
class PresetDescription;
class TreeItem;
struct tOpenMicController;

namespace Sorrelby {

// Turns presets of the Sorrelby family into their images and back. Images are written in file version 5; every
// older version is read, and the fields a version lacks keep the defaults of the new tree.
class PresetBinaryFileMapper : public AbstractPresetBinaryFileMapper<BinaryFile>, public Shared::BinaryMapperBase
{
public:
    static constexpr quint32 FileVersion = 5;

    // The description is not owned and must outlive the mapper.
    explicit PresetBinaryFileMapper(const PresetDescription *description);

    // The layout comes from the description alone; the preset is not looked at.
    AddressSchemer schemerForPreset(const DevicePreset *preset) const override;
    std::unique_ptr<DevicePreset> createDevicePreset() const override;
    // TreeImportFailure "File not valid" for an image not marked complete and "Biquads already calculated" for one
    // whose biquads were computed; the preset is then unchanged.
    void mapFileToPreset(DevicePreset *preset, const BinaryFile &file) const override;
    // A channel, EQ, limiter or controller that has no record in the image is refused with TreeImportFailure rather
    // than written into the record after its own.
    void mapPresetToFile(const DevicePreset *preset, BinaryFile &file) const override;

    // A new device item of the mapper's description filled from the image: present input and output records become
    // the inputs and outputs in record order.
    std::unique_ptr<TreeItem> buildTreeFromFile(const FileBlock &header, const DeviceBlock &device) const;

    // The record must be zeroed: its flags are ORed in.
    static void writeOpenMicController(const TreeItem *item, tOpenMicController &record);
    // A record without its present bit is logged and skipped.
    void readOpenMicController(TreeItem *item, const tOpenMicController &record) const;

private:
    void writeInput(const TreeItem *input, const FileBlock &header, const DeviceBlock &device) const;
    void writeOutput(const TreeItem *output, const FileBlock &header, const DeviceBlock &device) const;
    void readInput(TreeItem *input, const InputBlock &block, quint32 version, int nBiquads) const;
    void readOutput(TreeItem *output, const OutputBlock &block, quint32 version, int nBiquads, int nLimiters) const;
};

} // namespace Sorrelby
