#pragma once

#include "binary/ryn/binaryfile.h"
#include "binary/shared/abstractpresetbinaryfilemapper.h"
#include "binary/shared/binarymapperbase.h"

#include <QString>
#include <QtGlobal>

#include <memory>

class FileBlock;
class TreeItem;
struct tBeamParameter;
struct tHardwareInput;

namespace Ryn {

// Converts between a Ryn preset tree and its image. Writing walks the children of the "device" item and fills the
// matching records; reading rebuilds a complete "device" item from the image and installs it in the preset.
class PresetBinaryFileMapper : public AbstractPresetBinaryFileMapper<BinaryFile>, public Shared::BinaryMapperBase
{
public:
    // Reading takes the band limiters from version 1 on and the pilot tone from version 2 on.
    static constexpr quint32 FileVersion = 2;

    // The description of the Ryn preset type, not owned.
    explicit PresetBinaryFileMapper(const PresetDescription *description);
    ~PresetBinaryFileMapper() override;

    // From the mapper's description alone; the preset is not looked at.
    AddressSchemer schemerForPreset(const DevicePreset *preset) const override;
    std::unique_ptr<DevicePreset> createDevicePreset() const override;
    // TreeImportFailure "File not valid" for an image not marked complete, "Biquads already calculated" for one
    // whose biquads were computed, before anything is read.
    void mapFileToPreset(DevicePreset *preset, const BinaryFile &file) const override;
    // An input, output, beam, hardware input or band limiter beyond the image's records, or more EQs than a
    // channel's biquad slots, is refused with TreeImportFailure: none may spill into the records after it. Input
    // limiters have no records in this image; they are skipped with a warning.
    void mapPresetToFile(const DevicePreset *preset, BinaryFile &file) const override;

    // A new "device" item built from the image, owned by the caller.
    std::unique_ptr<TreeItem> buildTreeFromFile(const FileBlock &header, const DeviceBlock &device) const;

    static void writeBeam(const TreeItem *beam, tBeamParameter &record);
    static void writeHardwareInput(const TreeItem *hardwareInput, tHardwareInput &record);

private:
    // The callbacks of Shared::writeInput and Shared::writeOutput for the children only this family has.
    bool writeInputChild(const QString &tag, const TreeItem *child, InputBlock &block) const;
    bool writeOutputChild(const QString &tag, const TreeItem *child, OutputBlock &block, int &limiterCounter,
                          const FileBlock &header, const DeviceBlock &device) const;

    void readBeams(TreeItem *deviceItem, const DeviceBlock &device) const;
    void readHardwareInputs(TreeItem *deviceItem, const DeviceBlock &device) const;
    void readInput(TreeItem *input, const InputBlock &block, const FileBlock &header) const;
    void readOutput(TreeItem *output, const OutputBlock &block, const FileBlock &header,
                    const DeviceBlock &device) const;
};

} // namespace Ryn
