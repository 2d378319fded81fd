#pragma once

#include "binary/shared/abstractpresetbinaryfilemapper.h"
#include "binary/shared/binarymapperbase.h"
#include "binary/zubbin/binaryfile.h"

#include <QtGlobal>

#include <memory>

class DevicePreset;
class PresetDescription;
class TreeItem;
class TreeItemAddress;

namespace ZubBin {

// User presets (a small parameter set laid over a factory preset stored on the amplifier, its base preset) to and
// from the amplifier image. The image carries no FIR coefficients, one peak and one RMS limiter per output, and, in
// the output's biquad slots after its EQs, the sections of the base preset's special crossover filters designed
// from the user's filter settings. The base preset comes from the preset's context;
// without one, those slots are left as the layout makes them.
//
// A preset that does not fit the layout is refused with TreeImportFailure before anything is written: more EQs
// than an input's slots, more filters than an output's records, or more EQs and special-filter sections than an
// output's 32 slots.
class UserPresetBinaryFileMapper : public AbstractPresetBinaryFileMapper<BinaryFile>, public Shared::BinaryMapperBase
{
public:
    static constexpr quint32 FileVersion = 0;

    // The user-preset description; not owned.
    explicit UserPresetBinaryFileMapper(const PresetDescription *description);
    ~UserPresetBinaryFileMapper() override;

    AddressSchemer schemerForPreset(const DevicePreset *preset) const override;
    std::unique_ptr<DevicePreset> createDevicePreset() const override;
    // TreeImportFailure "Unsupported number of limiters in User Preset: %1" unless the image has 0 or 2 limiters per
    // output.
    void mapFileToPreset(DevicePreset *preset, const BinaryFile &file) const override;
    void mapPresetToFile(const DevicePreset *preset, BinaryFile &file) const override;

    // Fills one output block from the output at the address: its values, EQs and filter records, then the sections
    // of the base output's special filters, the k-th special base filter designed from the k-th user filter.
    void writeZubOutput(const DevicePreset *preset, const TreeItemAddress &outputAddress, OutputBlock &block) const;
    // The slots of one special base filter from slot firstSlot on, as many as its maximum order needs: the sections
    // of the user filter's design while it is active, the rest marked used and inactive. A missing user filter (the
    // base has more special filters than the user output has filters) counts as inactive. Returns the slot count.
    int writeFilterBiquads(const TreeItem *userFilter, const TreeItem *baseFilter, const OutputBlock &block,
                           int firstSlot) const;

    // The base preset a user preset's context gives; none without context or base preset.
    static const DevicePreset *basePresetOf(const DevicePreset *preset);

private:
    void checkFitsLayout(const DevicePreset *preset, const AddressSchemer &layout) const;
    void readOutput(TreeItem *output, const OutputBlock &block, int nBiquads, int nLimiters) const;
};

} // namespace ZubBin
