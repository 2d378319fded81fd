/*
 * Computes a layout, writes it into the device record as addresses, and moves EQs between that
 * image and a preset. AddressSchemer fixes every position in its constructor, DeviceBlock copies
 * the positions into the record and later follows them from there, and Mapper works through
 * DeviceBlock alone. Reading therefore trusts the addresses and the count found in the image, not
 * the schemer, and each access passes through the bounds check of resolve.
 */
#pragma once

// A small image family of the tests' own, built on the framework the way the device families are: a device record
// that points at an array of biquad slots, a name block and a group block. Its mapper carries the EQs of the first
// input of an amplifier preset.

#include "binary/shared/abstractaddressschemer.h"
#include "binary/shared/abstractpresetbinaryfilemapper.h"
#include "binary/shared/binarymapperbase.h"
#include "binary/shared/eqfilterrecords.h"
#include "binary/shared/extendedbinaryfile.h"
#include "binary/shared/lefield.h"
#include "binary/shared/structwrapperbase.h"
#include "binary/shared/tbiquad.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include <QPointer>
#include <QString>

#include <cstring>

#include <memory>

namespace TestFamily {

struct tDevice
{
    LeUInt32 name;
    LeUInt32 biquads;
    quint8 nBiquads;
    // Fills the record up to 12 bytes: two addresses of 4, the count of 1 and these 3.
    quint8 reserved[3];
};
static_assert(sizeof(tDevice) == 12, "tDevice is 12 bytes");

constexpr int NameSize = 24;
constexpr int GroupEntrySize = 8;

// Header, device record, biquad slots, name, group entries.
class AddressSchemer : public AbstractAddressSchemer
{
public:
    explicit AddressSchemer(quint8 nBiquads, quint8 nGroups = 2)
        : m_nBiquads(nBiquads)
        , m_nGroups(nGroups)
    {
        // The running total has to include the header already, since posDeviceBlock places this
        // record at tFile::Size. Each position is taken before its own block is added, so the
        // order of these statements is the order in the image.
        m_totalSize += sizeof(tDevice);
        m_biquads = m_totalSize;
        m_totalSize += nBiquads * tBiquad::Size;
        m_name = m_totalSize;
        m_totalSize += NameSize;
        // Without groups the position is 0, which stands for an absent block, and the total does
        // not grow.
        m_group = nGroups ? m_totalSize : 0;
        m_totalSize += nGroups * GroupEntrySize;
    }

    quint8 nInputs() const override { return 1; }
    quint8 nOutputs() const override { return 0; }
    quint8 nGroups() const override { return m_nGroups; }
    quint8 nHardwareoutputs() const override { return 0; }
    quint8 nBiquadsInput() const override { return m_nBiquads; }
    quint8 nBiquadsOutput() const override { return 0; }
    quint8 nLimiterInput() const override { return 0; }
    quint8 nLimiterOutput() const override { return 0; }
    quint32 posDeviceBlock() const override { return tFile::Size; }
    quint32 posNameBlock() const override { return m_name; }
    quint32 posGroupBlock() const override { return m_group; }
    quint32 posInputBiquadBlock(quint8 input) const override { return input == 0 ? m_biquads : 0; }
    quint32 posInputLimiterBlock(quint8) const override { return 0; }
    quint32 posInputName(quint8) const override { return 0; }
    quint32 posInputFirBlock(quint8) const override { return 0; }

private:
    quint8 m_nBiquads;
    quint8 m_nGroups;
    quint32 m_biquads = 0;
    quint32 m_name = 0;
    quint32 m_group = 0;
};

class DeviceBlock : public StructWrapperBase<tDevice>
{
public:
    using StructWrapperBase::StructWrapperBase;

    // Has to run before rawBiquad or rawName is used on a fresh image, because both follow the
    // addresses stored here.
    void init(const AddressSchemer &schemer)
    {
        raw()->name = schemer.posNameBlock();
        raw()->biquads = schemer.posInputBiquadBlock(0);
        raw()->nBiquads = schemer.nBiquadsInput();
    }

    quint8 nBiquads() const { return raw()->nBiquads; }
    // The index is checked against the end of the image, not against nBiquads.
    tBiquad *rawBiquad(int i) const { return resolve<tBiquad>(raw()->biquads, i); }
    char *rawName() const { return resolve(raw()->name, 0, NameSize); }
    // Latin-1, the last byte zero, as the families write their names.
    void setName(const QString &name) const
    {
        // Cut to 23 characters, so that at least the last of the 24 bytes keeps the zero from the
        // memset below.
        const QByteArray latin1 = name.toLatin1().left(NameSize - 1);
        std::memset(rawName(), 0, NameSize);
        std::memcpy(rawName(), latin1.constData(), size_t(latin1.size()));
    }
};

using Binary = ExtendedBinaryFile<AddressSchemer, DeviceBlock>;

class Mapper : public AbstractPresetBinaryFileMapper<Binary>, public Shared::BinaryMapperBase
{
public:
    static constexpr quint32 FileVersion = 7;

    explicit Mapper(const PresetDescription *description)
        : BinaryMapperBase(description)
    {
    }

    AddressSchemer schemerForPreset(const DevicePreset *preset) const override
    {
        // The slot count comes from the description's maximum, so every preset of one description
        // gets the same layout, however many EQs it holds.
        Q_UNUSED(preset)
        return AddressSchemer(quint8(presetDescription()->nMaxChildren(TuvTags::Input, TuvTags::Eq)));
    }

    std::unique_ptr<DevicePreset> createDevicePreset() const override
    {
        auto preset = std::make_unique<DevicePreset>(presetDescription());
        // Lets a test look at the preset after ownership has gone to the caller; the QPointer
        // neither owns it nor dangles.
        lastCreated = preset.get();
        return preset;
    }

    // The slot count comes from the image, so a damaged count walks off its array.
    void mapFileToPreset(DevicePreset *preset, const Binary &file) const override
    {
        preset->setPresetTypeId(int(file.fileBlock().presetTypeId()));
        const DeviceBlock device = file.deviceBlock();
        TreeItem *input = preset->inputItem(0);
        // The EQs of the image replace those of the preset; without this they would be added to
        // the ones already there.
        input->removeAllChildrenWithTag(TuvTags::Eq);
        for (int slot = 0; slot < device.nBiquads(); ++slot) {
            const tBiquad &biquad = *device.rawBiquad(slot);
            // Slots that hold no EQ are skipped, so the EQs after a gap move up in the preset.
            if (biquad.isEqSlot())
                Shared::readEQ(input->createChild(TuvTags::Eq), biquad);
        }
    }

    void mapPresetToFile(const DevicePreset *preset, Binary &file) const override
    {
        FileBlock header = file.fileBlock();
        header.setPresetTypeId(quint32(preset->presetTypeId()));
        header.setFileVersion(FileVersion);
        const DeviceBlock device = file.deviceBlock();
        // EQs fill the slots from the first one on, without gaps, and slots beyond the last EQ are
        // not touched.
        int slot = 0;
        for (const TreeItem *eq : preset->inputItem(0)->childrenByXmlTag(TuvTags::Eq))
            Shared::writeEQ(eq, *device.rawBiquad(slot++));
        // Comes last, so an exception from a slot access above leaves the header without the
        // completion mark.
        header.setComplete();
    }

    // The preset most recently made by createDevicePreset; null once it is deleted.
    mutable QPointer<DevicePreset> lastCreated;
};

} // namespace TestFamily
