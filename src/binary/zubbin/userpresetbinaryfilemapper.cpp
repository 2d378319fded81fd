/*
 * Converts user presets to and from amplifier images. Writing first checks the preset against its
 * layout, then fills the header, the stereo links and, in one walk over the device's children, the
 * inputs and outputs; the header is marked complete last. An output's biquad slots hold its EQs
 * first and then room for the special filters of the base preset, which is reached through the
 * preset's context. Reading sizes the tree from the header's counts and then copies the blocks
 * into it, rebuilding filters from their records and not from biquads.
 */
#include "userpresetbinaryfilemapper.h"

#include "binary/shared/eqfilterrecords.h"
#include "binary/shared/tbiquad.h"
#include "binary/shared/tfilter.h"
#include "binary/zubbin/filtersections.h"
#include "binary/zubbin/itemfields.h"
#include "binary/zubbin/layoutfit.h"
#include "preset/devicepreset.h"
#include "preset/presetcontext.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

#include <QDebug>
#include <QString>
#include <QVariant>

namespace ZubBin {

using namespace TuvTags;

namespace {

// Limiters per output of a user image: one peak and one RMS limiter.
constexpr int UserLimitersPerOutput = 2;

// The item's child with the tag, made when it has none yet.
TreeItem *childOrNew(TreeItem *item, QLatin1String tag)
{
    const TreeItem *existing = firstChild(item, tag);
    return existing ? const_cast<TreeItem *>(existing) : item->createChild(tag);
}

// The filters of the base output with the same index that the base marks special, in order.
QList<const TreeItem *> specialBaseFilters(const DevicePreset *base, int output)
{
    // Stays empty without a base preset, so an output then gets filter records but no filter
    // biquads.
    QList<const TreeItem *> special;
    if (!base)
        return special;
    const QList<TreeItem *> filters = base->itemsForAddress(
        TreeItemBatchAddress {Device, Output, output, Filter, TreeItemBatchAddress::Wildcard {}});
    for (const TreeItem *filter : filters) {
        if (flagValue(filter, IsSpecial))
            special.append(filter);
    }
    return special;
}

// Biquad slots kept for a base filter, taken from its maximum order and not its current one, so
// the number stays the same whatever order the user picks.
int baseSlots(const TreeItem *baseFilter)
{
    return sectionSlotCount(baseFilter->getChildData(MaxOrder).toInt());
}

// Gives the Eq children slots 0, 1, 2 and so on in tree order. Their count is held to the layout
// beforehand by checkFitsLayout, not here.
void writeZubInput(const TreeItem *input, InputBlock &block)
{
    int slot = 0;
    for (const TreeItem *child : input->childItems()) {
        const QString tag = child->xmlTag();
        if (tag == Delay) {
            block.setDelay(deviceInteger<quint16>(child));
        } else if (tag == Gain) {
            block.setGain(deviceInteger<quint16>(child));
        } else if (tag == Mute) {
            block.setMute(child->data().toBool());
        } else if (tag == PhaseInversion) {
            block.setPhaseInversion(child->data().toBool());
        } else if (tag == Inputtype) {
            block.setInputtype(deviceInteger<quint8>(child));
        } else if (tag == Eq) {
            Shared::writeEQ(child, *block.rawBiquad(slot++));
        } else {
            qDebug().noquote() << "Ignoring item with tag" << tag << "(child of input)";
        }
    }
}

} // namespace

UserPresetBinaryFileMapper::UserPresetBinaryFileMapper(const PresetDescription *description)
    : BinaryMapperBase(description)
{
}

UserPresetBinaryFileMapper::~UserPresetBinaryFileMapper() = default;

const DevicePreset *UserPresetBinaryFileMapper::basePresetOf(const DevicePreset *preset)
{
    return preset->context() ? preset->context()->basePreset() : nullptr;
}

AddressSchemer UserPresetBinaryFileMapper::schemerForPreset(const DevicePreset *preset) const
{
    const int nOutputs = nPresetOutputs(preset);
    // A user image carries no coefficients.
    QList<quint16> firLengths;
    for (int o = 0; o < nOutputs; ++o)
        firLengths.append(0);
    const int nHardwareoutputs = preset->nChildren(deviceAddress(), Hardwareoutput);
    return AddressSchemer(presetDescription(), quint8(nPresetInputs(preset)), quint8(nOutputs),
                          quint8(nHardwareoutputs), firLengths);
}

std::unique_ptr<DevicePreset> UserPresetBinaryFileMapper::createDevicePreset() const
{
    return std::make_unique<DevicePreset>(presetDescription());
}

// Must count slots by the same rule the writers use, because those advance their indexes without a
// test of their own. If the two rules drift apart, an accepted preset could write past its run.
void UserPresetBinaryFileMapper::checkFitsLayout(const DevicePreset *preset, const AddressSchemer &layout) const
{
    using LayoutFit::check;
    LayoutFit::checkInputEqs(preset, layout);
    const TreeItem *device = preset->deviceItem();
    const DevicePreset *base = basePresetOf(preset);
    const QList<TreeItem *> outputs = device->childrenByXmlTag(Output);
    for (int o = 0; o < outputs.size(); ++o) {
        const TreeItem *output = outputs.at(o);
        check(preset, output, QStringLiteral("filters"), output->childCountByXmlTag(Filter),
              layout.nFiltersPerOutput());
        int nSlots = output->childCountByXmlTag(Eq);
        // Each special base filter counts, even one with no user filter to match, since
        // writeFilterBiquads takes its slots regardless. Six EQs and two base filters of 4 slots
        // each need 6 + 2 * 4 = 14.
        for (const TreeItem *baseFilter : specialBaseFilters(base, o))
            nSlots += baseSlots(baseFilter);
        check(preset, output, QStringLiteral("biquads"), nSlots, layout.nBiquadsOutput());
    }
}

// The file must have been laid out for the same counts as this preset: the check uses a layout
// made afresh from the preset, not one read from the file.
void UserPresetBinaryFileMapper::mapPresetToFile(const DevicePreset *preset, BinaryFile &file) const
{
    // Counted before the first byte is written: slots past an output's run would land in the next output's.
    checkFitsLayout(preset, schemerForPreset(preset));

    FileBlock header = file.fileBlock();
    DeviceBlock device = file.deviceBlock();
    device.setName(preset->getName());

    header.setPresetTypeId(quint32(preset->presetTypeId()));
    header.setFileVersion(FileVersion);
    // Optional: without this item the header's base index is left as it was.
    const TreeItemAddress presetIdx {Device, Base, PresetIdx};
    if (preset->hasAddress(presetIdx))
        header.setBasePresetIdx(deviceInteger<quint8>(preset->itemForAddress(presetIdx)));

    const QVector<bool> links
        = readBoolValues(preset, TreeItemBatchAddress {Device, StereoLink, TreeItemBatchAddress::Wildcard {}});
    for (int i = 0; i < links.size(); ++i)
        device.setStereoLink(i, links.at(i));

    // Blocks are numbered by kind and not by child position, so a child list of Input, Output,
    // Input fills input 0, output 0 and input 1.
    int nInputs = 0;
    int nOutputs = 0;
    for (const TreeItem *child : preset->deviceItem()->childItems()) {
        const QString tag = child->xmlTag();
        if (tag == Input) {
            InputBlock block = device.input(nInputs++);
            writeZubInput(child, block);
        } else if (tag == Output) {
            OutputBlock block = device.output(nOutputs);
            writeZubOutput(preset, outputAddress(nOutputs), block);
            ++nOutputs;
        }
    }
    // Kept last: an exception thrown on the way leaves this call unmade, so a half-written file
    // does not get marked here.
    header.setComplete();
}

// Works in two passes. The first copies the children and gives each Eq the next slot; the second
// places the filters' biquads, which can start only when all EQs are counted, because an Eq may
// follow a Filter among the children. With 5 EQs and base filters of 4 and 2 slots, the EQs take
// slots 0 to 4 and the filters 5 to 8 and 9 to 10.
void UserPresetBinaryFileMapper::writeZubOutput(const DevicePreset *preset, const TreeItemAddress &address,
                                                OutputBlock &block) const
{
    const TreeItem *output = preset->itemForAddress(address);
    int slot = 0;
    int nFilters = 0;
    for (const TreeItem *child : output->childItems()) {
        const QString tag = child->xmlTag();
        if (tag == PostFirDelay) {
            block.setPostFirDelay(deviceInteger<quint16>(child));
        } else if (tag == Gain) {
            block.setGain(deviceInteger<quint16>(child));
        } else if (tag == Extgain) {
            block.setExtgain(deviceInteger<quint16>(child));
        } else if (tag == Impedance) {
            block.setImpedance(deviceInteger<quint16>(child));
        } else if (tag == Maxw) {
            block.setMaxw(deviceInteger<quint16>(child));
        } else if (tag == Mute) {
            block.setMute(child->data().toBool());
        } else if (tag == PhaseInversion) {
            block.setPhaseInversion(child->data().toBool());
        } else if (tag == Eq) {
            Shared::writeEQ(child, *block.rawBiquad(slot++));
        } else if (tag == Filter) {
            Shared::writeFilter(child, *block.rawFilter(nFilters++));
        } else if (tag == Peaklimiter) {
            BandPeaklimiterBlock limiter = block.bandPeaklimiter(0);
            limiter.setPowerthreshold(deviceInteger<quint16>(child, Powerthreshold));
            limiter.setActive(flagValue(child, Active));
        } else if (tag == Rmslimiter) {
            BandRmslimiterBlock limiter = block.bandRmslimiter(0);
            limiter.setTimeconstant(deviceInteger<quint16>(child, Timeconstant));
            limiter.setReleaseRate(deviceInteger<quint16>(child, ReleaseRate));
            limiter.setPowerthreshold(deviceInteger<quint16>(child, Powerthreshold));
            limiter.setActive(flagValue(child, Active));
        } else if (tag != Active) {
            // Active is exempt from this message: it is skipped silently and its value is not
            // written by this method.
            qDebug().noquote() << "Ignoring item with tag" << tag << "(child of output)";
        }
    }

    const QList<TreeItem *> userFilters = output->childrenByXmlTag(Filter);
    const QList<const TreeItem *> baseFilters = specialBaseFilters(basePresetOf(preset), address.positionOf(Output));
    for (int k = 0; k < baseFilters.size(); ++k) {
        // Paired by position: user filter k fills the place of the base's special filter k. When
        // the user has fewer, null goes in and the slots are still taken.
        const TreeItem *userFilter = k < userFilters.size() ? userFilters.at(k) : nullptr;
        slot += writeFilterBiquads(userFilter, baseFilters.at(k), block, slot);
    }
}

// Fills the slots of one base filter and returns how many it took. The count comes from the base
// filter alone, so switching a user filter off does not move the biquads of the filters after it.
int UserPresetBinaryFileMapper::writeFilterBiquads(const TreeItem *userFilter, const TreeItem *baseFilter,
                                                   const OutputBlock &block, int firstSlot) const
{
    const bool active = userFilter && flagValue(userFilter, Active);
    const TreeItemDescription *frequency = presetDescription()->itemDescriptionByXmlTag(Frequency);
    const TreeItemDescription *quality = presetDescription()->itemDescriptionByXmlTag(Quality);
    const int count = baseSlots(baseFilter);
    if (count == 0)
        return 0;
    // Stays null for a missing or inactive filter, which makes nSections 0 and sends each slot
    // down the inactive path.
    std::unique_ptr<QelAlgo::IirFilter> design;
    if (active)
        design = designFilter(userFilter);
    const int nSections = design ? int(design->sections().size()) : 0;
    for (int i = 0; i < count; ++i) {
        tBiquad &slot = *block.rawBiquad(firstSlot + i);
        // Slots beyond the design are marked used but not active: with 4 slots and 2 sections, the
        // first two carry sections and the last two only get ActiveFlag cleared.
        slot.flags |= tBiquad::UsedFlag;
        if (i < nSections)
            writeSection(userFilter, i, *design->sections()[size_t(i)], slot, frequency, quality);
        else
            Shared::setFlag(slot.flags, tBiquad::ActiveFlag, false);
    }
    return count;
}

void UserPresetBinaryFileMapper::mapFileToPreset(DevicePreset *preset, const BinaryFile &file) const
{
    const FileBlock header = file.fileBlock();
    const DeviceBlock device = file.deviceBlock();
    // Only 0 and 2 pass. With 0 the limiters are not read at all, and another number throws before
    // the preset is changed.
    const int nLimiters = header.nLimiterOutput();
    if (nLimiters != 0 && nLimiters != UserLimitersPerOutput)
        throw TreeImportFailure(QStringLiteral("Unsupported number of limiters in User Preset: %1").arg(nLimiters));

    preset->setPresetTypeId(int(header.presetTypeId()));
    TreeItem *deviceItem = preset->deviceItem();
    deviceItem->setChildDataFromVariant(Name, device.name());
    deviceItem->child(Base, 0)->setChildDataFromBinaryImported(PresetIdx, header.basePresetIdx());

    const int nInputs = header.nInputs();
    // Links are one fewer than the inputs: 4 inputs give 3. qMax keeps an image with no inputs
    // from asking for -1 children.
    preset->setNChildren(deviceAddress(), StereoLink, qMax(0, nInputs - 1));
    for (int l = 0; l < nInputs - 1; ++l)
        preset->writeValue(TreeItemAddress {Device, StereoLink, l}, device.stereoLink(l));

    preset->setNChildren(deviceAddress(), Input, nInputs);
    const QList<TreeItem *> inputs = deviceItem->childrenByXmlTag(Input);
    for (int l = 0; l < inputs.size(); ++l) {
        TreeItem *input = inputs.at(l);
        const InputBlock block = device.input(l);
        input->setChildDataFromBinaryImported(Delay, block.delay());
        input->setChildDataFromBinaryImported(Gain, block.gain());
        input->setChildDataFromVariant(Mute, block.isMute());
        readEqs(input, block, header.nBiquadsInput());
    }

    preset->setNOutputs(header.nOutputs());
    const QList<TreeItem *> outputs = deviceItem->childrenByXmlTag(Output);
    for (int o = 0; o < outputs.size(); ++o)
        readOutput(outputs.at(o), device.output(o), header.nBiquadsOutput(), nLimiters);
}

void UserPresetBinaryFileMapper::readOutput(TreeItem *output, const OutputBlock &block, int nBiquads,
                                            int nLimiters) const
{
    output->setChildDataFromBinaryImported(PostFirDelay, block.postFirDelay());
    output->setChildDataFromBinaryImported(Gain, block.gain());
    output->setChildDataFromVariant(Mute, block.isMute());
    output->setChildDataFromVariant(PhaseInversion, block.isPhaseInversion());

    readEqs(output, block, nBiquads);

    // Old filters go first, because the loop below only adds; otherwise reading into the same
    // preset twice would double them.
    output->removeAllChildrenWithTag(Filter);
    const int nFilters = maxChildren(output, Filter);
    for (int m = 0; m < nFilters; ++m) {
        const tFilter &record = *block.rawFilter(m);
        // Absent records are skipped and leave no gap: records 0 and 2 alone become filters 0 and
        // 1.
        if (record.isPresent())
            Shared::readFilter(output->createChild(Filter), record);
    }

    childOrNew(output, Extgain)->setDataFromBinaryImported(block.extgain());
    childOrNew(output, Maxw)->setDataFromBinaryImported(block.maxw());
    childOrNew(output, Impedance)->setDataFromBinaryImported(block.impedance());

    if (nLimiters == UserLimitersPerOutput) {
        // A limiter record of zeros is one the writer left alone for an output without that limiter: read as one,
        // its threshold of 0 W would be a value that no limiter may have and that could not be sent back.
        const BandPeaklimiterBlock peak = block.bandPeaklimiter(0);
        // Either test is enough: an active limiter with a threshold of 0 is still read, and so is
        // an inactive one with a threshold set.
        if (peak.powerthreshold() != 0 || peak.isActive()) {
            TreeItem *peaklimiter = childOrNew(output, Peaklimiter);
            peaklimiter->setChildDataFromBinaryImported(Powerthreshold, peak.powerthreshold());
            peaklimiter->setChildDataFromVariant(Active, peak.isActive());
        }
        const BandRmslimiterBlock rms = block.bandRmslimiter(0);
        // All four values must be zero or off for the record to count as unused; a release rate of
        // 1 alone is enough to have it read.
        if (rms.powerthreshold() != 0 || rms.timeconstant() != 0 || rms.releaseRate() != 0 || rms.isActive()) {
            TreeItem *rmslimiter = childOrNew(output, Rmslimiter);
            rmslimiter->setChildDataFromBinaryImported(Timeconstant, rms.timeconstant());
            rmslimiter->setChildDataFromBinaryImported(ReleaseRate, rms.releaseRate());
            rmslimiter->setChildDataFromBinaryImported(Powerthreshold, rms.powerthreshold());
            rmslimiter->setChildDataFromVariant(Active, rms.isActive());
        }
    }
}

} // namespace ZubBin
