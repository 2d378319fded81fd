/*
 * Translates between a preset's item tree and a Ryn image, in both directions. Writing sends each
 * child of the device item by its tag to the record at the child's position and marks the header
 * complete at the end. Reading accepts only images with that mark, builds a whole new device item
 * from the records and then swaps it into the preset. As the image has room for the largest
 * preset, present flags on inputs, outputs and beams tell the used records from the spare ones.
 */
#include "presetbinaryfilemapper.h"

#include "binary/shared/eqfilterrecords.h"
#include "binary/shared/fileblock.h"
#include "binary/shared/flagfield.h"
#include "binary/shared/inputoutputwriters.h"
#include "binary/shared/itemvalues.h"
#include "binary/shared/limiterrecords.h"
#include "preset/devicepreset.h"
#include "preset/floatvector.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

#include <QDebug>
#include <QVariant>

namespace Ryn {

namespace {

using namespace TuvTags;

using Shared::flagValue;
using Shared::nthChildOrNew;
using Shared::setFlag;

using Shared::deviceInteger;

// Records are reached by index: an index past the image's records would land in the block after them.
void checkFits(const char *what, int position, int count)
{
    // Positions count from 0 but the message counts from 1: position 8 with a count of 8 reports
    // number 9 and "8 at most".
    if (position < 0 || position >= count) {
        throw TreeImportFailure(QStringLiteral("%1 %2 does not fit into the image (%3 at most)")
                                    .arg(QLatin1String(what))
                                    .arg(position + 1)
                                    .arg(count));
    }
}

} // namespace

PresetBinaryFileMapper::PresetBinaryFileMapper(const PresetDescription *description)
    : BinaryMapperBase(description)
{
}

PresetBinaryFileMapper::~PresetBinaryFileMapper() = default;

// The preset plays no part in the layout, so all presets of one description share the same
// offsets.
AddressSchemer PresetBinaryFileMapper::schemerForPreset(const DevicePreset *preset) const
{
    Q_UNUSED(preset)
    return AddressSchemer(presetDescription());
}

std::unique_ptr<DevicePreset> PresetBinaryFileMapper::createDevicePreset() const
{
    return std::make_unique<DevicePreset>(presetDescription());
}

// Expects an image whose header counts and record offsets are already set: the counts bound the
// positions here, and the offsets lead to the records. An exception can leave part of the preset
// written, but then the image is not marked complete by this call.
void PresetBinaryFileMapper::mapPresetToFile(const DevicePreset *preset, BinaryFile &file) const
{
    FileBlock header = file.fileBlock();
    header.setPresetTypeId(quint32(preset->presetTypeId()));
    // The version controls reading: band limiters are read from version 1 on, the pilot fields
    // from version 2 on.
    header.setFileVersion(FileVersion);
    DeviceBlock device = file.deviceBlock();
    for (const TreeItem *child : preset->deviceItem()->childItems()) {
        const QString tag = child->xmlTag();
        if (tag == Input) {
            checkFits("Input", child->position(), header.nInputs());
            InputBlock block = device.input(child->position());
            // The callback handles the child tags specific to a Ryn input and returns whether it
            // took the tag.
            Shared::writeInput(
                child, block, header.nBiquadsInput(),
                [&](const QString &childTag, const TreeItem *item) { return writeInputChild(childTag, item, block); });
        } else if (tag == Output) {
            checkFits("Output", child->position(), header.nOutputs());
            OutputBlock block = device.output(child->position());
            // Starts at 0 for each output and is shared by both limiter kinds, since an output has
            // one row of band limiter records for peak and RMS together.
            int limiterCounter = 0;
            Shared::writeOutput(child, block, header.nBiquadsOutput(),
                                [&](const QString &childTag, const TreeItem *item) {
                                    return writeOutputChild(childTag, item, block, limiterCounter, header, device);
                                });
        } else if (tag == BeamParameter) {
            checkFits("Beam parameter", child->position(), device.nBeams());
            writeBeam(child, *device.beamParameter(child->position()));
        } else if (tag == Xhardwareinput) {
            checkFits("Hardware input", child->position(), device.nHardwareInputs());
            writeHardwareInput(child, *device.hardwareInput(child->position()));
        } else if (tag == Sls) {
            device.setSlsType(deviceInteger<quint8>(child));
        } else if (tag == Samplerate) {
            device.setSampleRate(deviceInteger<quint8>(child));
        } else if (tag == AlgorithmId) {
            device.setAlgorithmId(deviceInteger<quint8>(child));
        } else if (tag == Name) {
            device.setName(Shared::deviceName(child));
        } else if (tag == Powerlimiter) {
            Shared::writeLimiter(child, *device.rawLimiter());
        } else if (tag == NUnits) {
            header.setNUnits(deviceInteger<quint8>(child));
        } else {
            // An unknown tag is not an error: the item is left out of the image and the rest is
            // still written.
            qDebug().noquote() << "Ignoring item with tag" << tag << "(child of device)";
        }
    }
    // Must stay the last step, because mapFileToPreset takes this mark as proof that the whole
    // preset was written.
    header.setComplete();
}

// Returns false only for tags it does not know. Input limiters count as handled although nothing
// is stored for them, so they end in a warning and not in an unknown tag.
bool PresetBinaryFileMapper::writeInputChild(const QString &tag, const TreeItem *child, InputBlock &block) const
{
    if (tag == Fir) {
        block.setFir(Shared::deviceCoefficients(child));
    } else if (tag == Peaklimiter || tag == Rmslimiter) {
        // The inputs' limiter pointer designates the first band limiters: writing there would overwrite them.
        qWarning().noquote() << "Ignoring input limiter with tag" << tag << "(the image has no room for it)";
    } else if (tag == PilotActive) {
        block.setFlag(tInput::PilotActiveFlag, child->data().toBool());
    } else if (tag == PilotFrequency) {
        block.setPilotFrequency(deviceInteger<quint16>(child));
    } else if (tag == PilotThreshold) {
        block.setPilotThreshold(deviceInteger<quint8>(child));
    } else {
        return false;
    }
    return true;
}

// Writes the children specific to a Ryn output. limiterCounter belongs to the caller and carries
// the next free band limiter record from one call to the next, so the order of the limiter items
// decides which record each gets.
bool PresetBinaryFileMapper::writeOutputChild(const QString &tag, const TreeItem *child, OutputBlock &block,
                                              int &limiterCounter, const FileBlock &header,
                                              const DeviceBlock &device) const
{
    if (tag == Fir) {
        block.setFir(Shared::deviceCoefficients(child));
    } else if (tag == BandRmslimiter || tag == BandPeaklimiter) {
        // With room for 4 band limiters, the counter is 4 when a fifth item arrives, and the
        // import stops before the next output's records are touched.
        checkFits("Band limiter", limiterCounter, header.nLimiterOutput());
        Shared::writeBandLimiter(child, block.bandLimiter(limiterCounter), device.nBiquadsBandLimiterOutput());
        ++limiterCounter;
    } else {
        return false;
    }
    return true;
}

// Stores one beam in its record. Values are taken from the beam's children by tag.
void PresetBinaryFileMapper::writeBeam(const TreeItem *beam, tBeamParameter &record)
{
    // readBeams skips records without this flag, so a beam stored without it would be lost on
    // reading.
    record.flags |= tBeamParameter::PresentFlag;
    setFlag(record.flags, tBeamParameter::MuteFlag, flagValue(beam, Mute));
    record.beamWidth = deviceInteger<quint16>(beam, BeamWidth);
    record.beamTilt = deviceInteger<qint16>(beam, BeamTilt);
    // Both kinds of focus share one field. The image does not say which one it holds; readBeams
    // chooses by the same hasChild test, so the two places must agree.
    record.beamFocus
        = deviceInteger<quint16>(beam, beam->hasChild(BeamReciprocalFocus) ? BeamReciprocalFocus : BeamFocus);
    record.beamAc = deviceInteger<quint8>(beam, BeamAc);
    record.gain = deviceInteger<quint16>(beam, Gain);
}

// Stores one hardware input. There is no present flag here, and readHardwareInputs makes an item
// of every record.
void PresetBinaryFileMapper::writeHardwareInput(const TreeItem *hardwareInput, tHardwareInput &record)
{
    setFlag(record.flags, tHardwareInput::ActiveFlag, flagValue(hardwareInput, Active));
    setFlag(record.flags, tHardwareInput::AesSpdifFlag, flagValue(hardwareInput, Aesspdifswitch));
    // Channel 1 or 2 becomes a flag of its own, and another value sets neither, which reads back
    // as 0. The bits are only set here, not cleared, so the record must come with both of them
    // clear.
    switch (deviceInteger<quint8>(hardwareInput, StereoChannel)) {
    case 1:
        record.flags |= tHardwareInput::StereoChannel1Flag;
        break;
    case 2:
        record.flags |= tHardwareInput::StereoChannel2Flag;
        break;
    default:
        break;
    }
    record.gain = deviceInteger<quint16>(hardwareInput, Gain);
    record.inputType = deviceInteger<quint8>(hardwareInput, Inputtype);
}

// Both header checks and the building of the new tree come before the first change to the preset.
// If one of them throws, the preset keeps its old device item and type id.
void PresetBinaryFileMapper::mapFileToPreset(DevicePreset *preset, const BinaryFile &file) const
{
    const FileBlock header = file.fileBlock();
    if (!header.isComplete())
        throw TreeImportFailure(QStringLiteral("File not valid"));
    // The EQ items are rebuilt from the biquad records, so only images whose biquads are still
    // marked as not calculated are accepted.
    if (header.isBiquadsCalculated())
        throw TreeImportFailure(QStringLiteral("Biquads already calculated"));
    preset->replaceDeviceItem(buildTreeFromFile(header, file.deviceBlock()));
    preset->setPresetTypeId(int(header.presetTypeId()));
}

// Builds a new device item and passes its ownership to the caller. An exception on the way frees
// the partly built tree through the unique_ptr.
std::unique_ptr<TreeItem> PresetBinaryFileMapper::buildTreeFromFile(const FileBlock &header,
                                                                    const DeviceBlock &device) const
{
    qDebug().noquote() << "Reading binary file version" << header.fileVersion() << "...";
    const TreeItemDescription *deviceDescription = presetDescription()->itemDescriptionByXmlTag(Device);
    // Without a description of the device no item can be created, so this ends the import before
    // any record is read.
    if (!deviceDescription)
        throw ChildNotFoundError(presetDescription()->rootTag(), Device);
    std::unique_ptr<TreeItem> item(new TreeItem(deviceDescription, true));

    item->setChildDataFromBinaryImported(Samplerate, device.sampleRate());
    item->setChildDataFromBinaryImported(Sls, device.slsType());
    item->setChildDataFromBinaryImported(AlgorithmId, device.algorithmId());
    item->setChildDataFromVariant(Name, device.name());
    // Not every device item has this child; where it is absent, the header's unit count is
    // ignored.
    if (item->hasChild(NUnits))
        item->setChildDataFromBinaryImported(NUnits, header.nUnits());
    readLimiter(item->child(Powerlimiter, 0), *device.rawLimiter());

    readBeams(item.get(), device);
    readHardwareInputs(item.get(), device);

    // The item's own inputs are removed first, so that the number of inputs comes from the image
    // alone. Records 0 and 2 present give two Input items.
    item->removeAllChildrenWithTag(Input);
    for (int i = 0; i < header.nInputs(); ++i) {
        const InputBlock block = device.input(i);
        if (block.hasFlag(Shared::ChannelFlag::Present))
            readInput(item->createChild(Input), block, header);
    }
    item->removeAllChildrenWithTag(Output);
    for (int o = 0; o < header.nOutputs(); ++o) {
        // The present flag is tested before anything else of the output is read, so the name field
        // of a spare record need not be valid.
        const OutputBlock block = device.output(o);
        if (block.hasFlag(Shared::ChannelFlag::Present))
            readOutput(item->createChild(Output), block, header, device);
    }
    return item;
}

// Replaces the beams of the device item by one item for each record marked present.
void PresetBinaryFileMapper::readBeams(TreeItem *deviceItem, const DeviceBlock &device) const
{
    deviceItem->removeAllChildrenWithTag(BeamParameter);
    for (int i = 0; i < device.nBeams(); ++i) {
        const tBeamParameter &record = *device.beamParameter(i);
        if (!(record.flags & tBeamParameter::PresentFlag))
            continue;
        TreeItem *beam = deviceItem->createChild(BeamParameter);
        // The number comes from the record, not from a count of the items made: with records 0 and
        // 2 present, the beams get the numbers 1 and 3.
        beam->setChildDataFromVariant(Nr, i + 1);
        beam->setChildDataFromBinaryImported(BeamWidth, quint16(record.beamWidth));
        // The tilt is signed here and in writeBeam; the width and focus are unsigned.
        beam->setChildDataFromBinaryImported(BeamTilt, qint16(record.beamTilt));
        beam->setChildDataFromBinaryImported(beam->hasChild(BeamReciprocalFocus) ? BeamReciprocalFocus : BeamFocus,
                                             quint16(record.beamFocus));
        beam->setChildDataFromBinaryImported(BeamAc, record.beamAc);
        beam->setChildDataFromBinaryImported(Gain, quint16(record.gain));
        beam->setChildDataFromVariant(Mute, (record.flags & tBeamParameter::MuteFlag) != 0);
    }
}

// Makes one item for each hardware input the device record counts, including those whose active
// flag is off.
void PresetBinaryFileMapper::readHardwareInputs(TreeItem *deviceItem, const DeviceBlock &device) const
{
    deviceItem->removeAllChildrenWithTag(Xhardwareinput);
    for (int i = 0; i < device.nHardwareInputs(); ++i) {
        const tHardwareInput &record = *device.hardwareInput(i);
        const quint16 flags = record.flags;
        TreeItem *hardwareInput = deviceItem->createChild(Xhardwareinput);
        hardwareInput->setChildDataFromBinaryImported(Gain, quint16(record.gain));
        hardwareInput->setChildDataFromBinaryImported(Inputtype, record.inputType);
        hardwareInput->setChildDataFromVariant(Active, (flags & tHardwareInput::ActiveFlag) != 0);
        hardwareInput->setChildDataFromVariant(Aesspdifswitch, (flags & tHardwareInput::AesSpdifFlag) != 0);
        // Channel 2 is tested first, so it wins if both flags are set. With neither flag the
        // channel is 0.
        const int stereoChannel = (flags & tHardwareInput::StereoChannel2Flag) ? 2
            : (flags & tHardwareInput::StereoChannel1Flag)                     ? 1
                                                                               : 0;
        hardwareInput->setChildDataFromBinaryImported(StereoChannel, stereoChannel);
    }
}

// Fills a newly created input item from its record. The caller has already checked that the record
// is present.
void PresetBinaryFileMapper::readInput(TreeItem *input, const InputBlock &block, const FileBlock &header) const
{
    using namespace Shared;
    input->setChildDataFromBinaryImported(Delay, block.delay());
    input->setChildDataFromBinaryImported(Gain, block.gain());
    input->setChildDataFromVariant(Mute, block.hasFlag(ChannelFlag::Mute));
    input->setChildDataFromVariant(PhaseInversion, block.hasFlag(ChannelFlag::PhaseInversion));
    input->setChildDataFromVariant(Attenuate, block.hasFlag(ChannelFlag::Attenuate));
    input->setChildDataFromVariant(AutoRange, block.hasFlag(ChannelFlag::AutoRange));
    input->setChildDataFromBinaryImported(Sensitivity, block.analogInputSensitivity());
    input->setChildDataFromBinaryImported(SensitivityMin, block.analogInputSenseMin());
    input->setChildDataFromBinaryImported(SensitivityMax, block.analogInputSenseMax());
    // The tree receives all 1024 values of the block, even if fewer coefficients were written into
    // it.
    input->setChildDataFromVariant(Fir, QVariant::fromValue(block.fir()));
    // For images older than version 2 the pilot fields are not read, and the item keeps the values
    // it was created with.
    if (header.fileVersion() >= 2) {
        input->setChildDataFromVariant(PilotActive, block.hasFlag(tInput::PilotActiveFlag));
        input->setChildDataFromBinaryImported(PilotFrequency, block.pilotFrequency());
        input->setChildDataFromBinaryImported(PilotThreshold, block.pilotThreshold());
    }
    // Eq items are made only for slots that hold an EQ, so with slots 0 and 3 in use the input
    // gets two of them.
    input->removeAllChildrenWithTag(Eq);
    for (int slot = 0; slot < header.nBiquadsInput(); ++slot) {
        const tBiquad &biquad = *block.rawBiquad(slot);
        if (biquad.isEqSlot())
            readEQ(input->createChild(Eq), biquad);
    }
}

// Fills a newly created output item from its record. The device is needed for the number of
// biquads per band limiter, which is kept in its record.
void PresetBinaryFileMapper::readOutput(TreeItem *output, const OutputBlock &block, const FileBlock &header,
                                        const DeviceBlock &device) const
{
    using namespace Shared;
    // Throws if the field has no closing NUL, which ends the whole import.
    output->setChildDataFromVariant(Name, block.name());
    output->setChildDataFromBinaryImported(Delay, block.delay());
    output->setChildDataFromBinaryImported(Gain, block.gain());
    output->setChildDataFromBinaryImported(Maxw, block.maxW());
    output->setChildDataFromBinaryImported(Maxv, block.maxV());
    output->setChildDataFromBinaryImported(Impedance, block.impedance());
    output->setChildDataFromVariant(Mute, block.hasFlag(ChannelFlag::Mute));
    output->setChildDataFromVariant(PhaseInversion, block.hasFlag(ChannelFlag::PhaseInversion));
    output->setChildDataFromVariant(Fir, QVariant::fromValue(block.fir()));
    // For version 0 the output keeps the band limiters it was created with.
    if (header.fileVersion() == 0)
        return;
    // Each kind fills the output's band limiters of its tag in record order, beyond a new output's children as far
    // as the description allows.
    int peakLimiters = 0;
    // Each kind has its own counter, because the tree numbers children per tag while the image
    // mixes both kinds. Records of peak, RMS, peak become peak limiter 0, RMS limiter 0 and peak
    // limiter 1.
    int rmsLimiters = 0;
    for (int l = 0; l < header.nLimiterOutput(); ++l) {
        const BandLimiterBlock limiter = block.bandLimiter(l);
        QString tag;
        int n = 0;
        switch (limiter.limiterType()) {
        case BandLimiterBlock::PeakLimiter:
            tag = BandPeaklimiter;
            n = peakLimiters++;
            break;
        case BandLimiterBlock::RmsLimiter:
            tag = BandRmslimiter;
            n = rmsLimiters++;
            break;
        default:
            qWarning() << "Could not identify type of limiter! I will skip this outputItem!";
            // Skips just this record: neither counter moves, and the output's next band limiter
            // record is read as usual.
            continue;
        }
        // Uses an existing child while there is one and otherwise creates it. A null result means
        // that the output cannot take another limiter of this tag, and the import fails rather
        // than dropping the record.
        TreeItem *item = nthChildOrNew(output, tag, n);
        if (!item)
            throw ChildNotFoundError(output->descriptionName(), tag);
        readBandLimiter(item, limiter, device.nBiquadsBandLimiterOutput());
    }
}

} // namespace Ryn
