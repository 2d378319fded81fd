#pragma once

#include "binary/shared/abstractpresetbinaryfilemapper.h"
#include "binary/shared/binarymapperbase.h"
#include "binary/zubbin/binaryfile.h"

#include <QtGlobal>

#include <memory>

class DevicePreset;
class PresetDescription;
class TreeItem;

namespace ZubBin {

// Full presets of the amplifier family (factory presets) to and from amplifier images, FIR coefficients included.
// Writing takes every value the device needs from the tree and runs the crossover filters as biquad sections;
// reading rebuilds the tree. Values of the tree that the description does not have (the DOLK description lacks some
// of the amplifier's) are left out in both directions.
//
// A preset that does not fit the layout is refused with TreeImportFailure before anything is written: more EQs than
// an input's slots, more EQs and filter sections than an output's 32 slots, more filters or band limiters than the
// output's records, 65536 or more FIR coefficients, or a filter whose design cannot be built.
class PresetBinaryFileMapper : public AbstractPresetBinaryFileMapper<BinaryFile>, public Shared::BinaryMapperBase
{
public:
    static constexpr quint32 FileVersion = 3;

    // The description of the mapper's preset type; not owned.
    explicit PresetBinaryFileMapper(const PresetDescription *description);
    ~PresetBinaryFileMapper() override;

    // Virtual outputs take no block.
    AddressSchemer schemerForPreset(const DevicePreset *preset) const override;
    std::unique_ptr<DevicePreset> createDevicePreset() const override;
    void mapFileToPreset(DevicePreset *preset, const BinaryFile &file) const override;
    void mapPresetToFile(const DevicePreset *preset, BinaryFile &file) const override;

    // Fills one output block from an output item, its biquad slots in the order: special EQs, sections of special
    // filters, other EQs, sections of other filters.
    void writeZubOutput(const TreeItem *output, OutputBlock &block) const;
    // The sections of a filter from slot firstSlot of the output on; the number of slots it takes (filterSlots).
    int writeFilterBiquads(const TreeItem *filter, const OutputBlock &block, int firstSlot) const;

    // Slots a filter takes: none when it is neither active nor special; otherwise the sections of its order, or of
    // its maximum order when it is special (the device keeps room for the largest design).
    static int filterSlots(const TreeItem *filter);

private:
    void checkFitsLayout(const DevicePreset *preset, const AddressSchemer &layout) const;
    void readOutput(TreeItem *output, const OutputBlock &block, int nBiquads) const;
};

} // namespace ZubBin
