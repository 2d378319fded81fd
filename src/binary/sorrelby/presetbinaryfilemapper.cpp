/*
 * Converts between a preset tree and a Sorrelby binary image. Writing walks the children of the
 * device item, puts each channel or controller into the record of its position, adds the routing
 * words and marks the image complete at the end. Reading checks the header, builds a detached
 * device tree and a list of crosspoints, and changes the preset only when both are ready. Records
 * without a present flag are left out, so record indexes and tree positions can differ, and
 * treePositions translates between them. The file version decides which fields are read.
 */
#include "presetbinaryfilemapper.h"

#include "binary/shared/eqfilterrecords.h"
#include "binary/shared/fileblock.h"
#include "binary/shared/inputoutputwriters.h"
#include "binary/shared/itemvalues.h"
#include "binary/shared/limiterrecords.h"
#include "binary/shared/tbiquad.h"
#include "binary/shared/tlimiter.h"
#include "binary/sorrelby/routingword.h"
#include "binary/sorrelby/topenmiccontroller.h"
#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include <QDebug>
#include <QString>
#include <QVector>

namespace Sorrelby {

namespace {

using namespace TuvTags;
namespace Flag = Shared::ChannelFlag;

// Fields that images of older file versions do not carry.
constexpr quint32 InstalledVersion = 2; // "installed", "settings-lib-id", "hardwareoutput"
// Inputs from older images keep the compressor state they were created with, as the record's
// compressor is not read.
constexpr quint32 CompressorVersion = 3;
// Passed on to the decoding of routing words, so that a word from an older image is not searched
// for a marker.
constexpr quint32 ExclusionMarkerVersion = 4;
// Channels from older images keep the "group-id" state they were created with.
constexpr quint32 GroupIdVersion = 5;

using Shared::deviceInteger;
using Shared::nthChildOrNew;

// A record index at or beyond the count of its array would land in the record after the array.
void checkRecord(int index, int count, const QString &what)
{
    // With 16 records, index 15 passes and index 16 is refused. The message counts from one and
    // would name record 17.
    if (index < 0 || index >= count) {
        throw TreeImportFailure(
            QStringLiteral("%1 %2 has no record in the image, which holds %3").arg(what).arg(index + 1).arg(count));
    }
}

// Replaces the channel's EQs by those in the record. Biquads that are not EQ slots leave no gap:
// slots 0 and 2 become the EQ children 0 and 1.
template<typename Block> void readEqs(TreeItem *channel, const Block &block, int nBiquads)
{
    channel->removeAllChildrenWithTag(Eq);
    for (int k = 0; k < nBiquads; ++k) {
        const tBiquad &biquad = *block.rawBiquad(k);
        if (biquad.isEqSlot())
            Shared::readEQ(channel->createChild(Eq), biquad);
    }
}

// The tree position of every record of an array: the present records in record order, -1 for the absent ones.
template<typename IsPresent> QVector<int> treePositions(int count, const IsPresent &isPresent)
{
    // For present, absent, present the result is 0, -1, 1.
    QVector<int> positions(count, -1);
    int next = 0;
    for (int k = 0; k < count; ++k) {
        if (isPresent(k))
            positions[k] = next++;
    }
    return positions;
}

// A decoded routing word waiting to be written to the matrix. input and output are positions in
// the new tree, not record indexes.
struct Crosspoint
{
    int input;
    int output;
    RoutingItem item;
};

} // namespace

PresetBinaryFileMapper::PresetBinaryFileMapper(const PresetDescription *description)
    : BinaryMapperBase(description)
{
}

// The description alone determines the schemer; the preset's contents have no influence on it.
AddressSchemer PresetBinaryFileMapper::schemerForPreset(const DevicePreset *preset) const
{
    Q_UNUSED(preset)
    return AddressSchemer(presetDescription());
}

std::unique_ptr<DevicePreset> PresetBinaryFileMapper::createDevicePreset() const
{
    return std::make_unique<DevicePreset>(presetDescription());
}

// Needs an image that is already laid out, because record counts and pointers are read from it. It
// should also be a fresh one, since automixer ids and open-mic flags are ORed into what the
// records hold.
void PresetBinaryFileMapper::mapPresetToFile(const DevicePreset *preset, BinaryFile &file) const
{
    FileBlock header = file.fileBlock();
    DeviceBlock device = file.deviceBlock();
    const TreeItem *deviceItem = preset->deviceItem();
    const TreeItem *nameItem = deviceItem->childOrNull(Name);
    // A preset without a name item gets an empty name field.
    device.setName(nameItem ? Shared::deviceName(nameItem) : QString());
    device.setSampleRate(deviceInteger<quint8>(deviceItem, Samplerate));
    header.setPresetTypeId(quint32(preset->presetTypeId()));
    header.setFileVersion(FileVersion);

    const QList<TreeItem *> children = deviceItem->childItems();
    // One pass serves all three kinds of child; children with other tags are passed over here.
    for (const TreeItem *child : children) {
        const QString tag = child->xmlTag();
        if (tag == Input) {
            writeInput(child, header, device);
        } else if (tag == Output) {
            writeOutput(child, header, device);
        } else if (tag == OpenMicControl) {
            // The position in the tree is the record index, so the controller count in the image
            // limits how many can be written.
            const int c = child->position();
            checkRecord(c, device.nOpenMicControllers(), QStringLiteral("Open-mic controller"));
            writeOpenMicController(child, device.openMicController(c));
        }
    }

    // Crosspoints that the preset's matrix lacks stay zero words.
    const RoutingMatrix *matrix = preset->routingMatrix();
    // Counts come from the image and may differ from the matrix. The smaller of each pair bounds
    // the loops, which keeps both the matrix access and the word index in range.
    const int nInputs = header.nInputs();
    const int nOutputs = header.nOutputs();
    const int nMatrixInputs = qMin(nInputs, matrix->inputCount());
    const int nMatrixOutputs = qMin(nOutputs, matrix->outputCount());
    for (int i = 0; i < nMatrixInputs; ++i) {
        for (int o = 0; o < nMatrixOutputs; ++o) {
            quint16 word = 0;
            Shared::mapRoutingItemTo16Bit(word, matrix->routingItem(i, o));
            // Rows are as long as the image's output count, even if the matrix has fewer outputs.
            // With 24 outputs in the image, input 1 and output 2 share word 26.
            device.routingMatrix(o + i * nOutputs) = word;
        }
    }
    // Must stay the last step: if a check above throws, this call has not marked the image
    // complete, and mapFileToPreset refuses an image without that mark.
    header.setComplete();
}

// Shared::writeInput is given the record and a callback for the fields specific to this format.
// The callback stores the tags it knows and returns true; for any other tag it returns false.
void PresetBinaryFileMapper::writeInput(const TreeItem *input, const FileBlock &header, const DeviceBlock &device) const
{
    const int i = input->position();
    checkRecord(i, header.nInputs(), QStringLiteral("Input"));
    InputBlock block = device.input(i);
    // Captured by reference, so the count lasts across all callback calls for this input.
    int compressors = 0;
    Shared::writeInput(input, block, header.nBiquadsInput(), [&](const QString &tag, const TreeItem *child) {
        if (tag == Installed) {
            block.setFlag(tInput::InstalledFlag, child->data().toBool());
        } else if (tag == Compressor) {
            // One record per input, whatever the description allows: a second would overwrite the first.
            checkRecord(compressors++, 1, QStringLiteral("Input %1 compressor").arg(i + 1));
            Shared::writeCompressor(child, block.compressor());
        } else if (tag == SettingsLibId) {
            block.setSettingsLibId(deviceInteger<quint16>(child));
        } else if (tag == AutomixerSolo) {
            block.setFlag(tInput::AutomixerSoloFlag, child->data().toBool());
        } else if (tag == Name) {
            block.setName(Shared::deviceName(child));
        } else if (tag == Automixer) {
            // The id shares the flags word with the flag bits and is limited to its mask. It is
            // ORed in, so an old id must not be there: 1 written over 2 would read back as 3.
            block.setAutomixerId(quint8(deviceInteger(child, 0, tInput::AutomixerMask)));
        } else if (tag == GroupId) {
            block.setGroupNo(deviceInteger<quint8>(child));
        } else {
            return false;
        }
        return true;
    });
}

// Works like writeInput, with a callback for the output's own tags, but an output may have several
// limiters.
void PresetBinaryFileMapper::writeOutput(const TreeItem *output, const FileBlock &header,
                                         const DeviceBlock &device) const
{
    const int o = output->position();
    checkRecord(o, header.nOutputs(), QStringLiteral("Output"));
    OutputBlock block = device.output(o);
    const int nLimiters = header.nLimiterOutput();
    // The next free limiter record, counted over both kinds: peak, RMS, peak fill records 0, 1 and
    // 2. Each record's kind is what lets readOutput sort them apart again.
    int limiter = 0;
    Shared::writeOutput(output, block, header.nBiquadsOutput(), [&](const QString &tag, const TreeItem *child) {
        if (tag == Peaklimiter || tag == Rmslimiter) {
            // Peak and RMS limiters share the output's records, in tree order.
            checkRecord(limiter, nLimiters, QStringLiteral("Output %1 limiter").arg(o + 1));
            Shared::writeLimiter(child, block.limiter(limiter++));
        } else if (tag == Hardwareoutput) {
            block.setHardwareoutput(deviceInteger<quint8>(child));
        } else if (tag == Installed) {
            block.setFlag(tOutput::InstalledFlag, child->data().toBool());
        } else if (tag == SettingsLibId) {
            block.setSettingsLibId(deviceInteger<quint16>(child));
        } else if (tag == GroupId) {
            block.setGroupNo(deviceInteger<quint8>(child));
        } else {
            return false;
        }
        return true;
    });
}

// Copies the children that exist into the record; a field whose child is missing keeps its
// content. Flags are only ever set here and never cleared, so a child with value 0 relies on its
// bit being clear already.
void PresetBinaryFileMapper::writeOpenMicController(const TreeItem *item, tOpenMicController &record)
{
    for (const TreeItem *child : item->childItems()) {
        const QString tag = child->xmlTag();
        if (tag == TimeToRise)
            record.timeToRise = deviceInteger<quint16>(child);
        else if (tag == TimeToFall)
            record.timeToFall = deviceInteger<quint16>(child);
        else if (tag == TimeToRiseSolo)
            record.timeToRiseSolo = deviceInteger<quint16>(child);
        else if (tag == TimeToFallSolo)
            record.timeToFallSolo = deviceInteger<quint16>(child);
        else if (tag == SettingsLibId)
            record.settingsLibId = deviceInteger<quint16>(child);
        else if (tag == ActivityThreshold)
            record.activityThreshold = deviceInteger<qint8>(child);
        else if (tag == MuteThreshold)
            record.muteThreshold = deviceInteger<qint8>(child);
        else if (tag == GainInactiveMic)
            record.gainInactiveMic = deviceInteger<qint8>(child);
        else if (tag == ThresholdIncPerMic)
            record.thresholdIncPerMic = deviceInteger<qint8>(child);
        else if (tag == ActivityThresholdSolo)
            record.activityThresholdSolo = deviceInteger<qint8>(child);
        else if (tag == Active && child->binaryExportValue() != 0)
            record.flags |= tOpenMicController::ActiveFlag;
        else if (tag == AutoMute && child->binaryExportValue() != 0)
            record.flags |= tOpenMicController::AutoMuteFlag;
        else if (tag == ActivityDiscriminator && child->binaryExportValue() != 0)
            record.flags |= tOpenMicController::ActivityDiscriminatorFlag;
        else if (tag == Nr)
            record.flags |= quint16(deviceInteger(child, 0, tOpenMicController::NumberMask));
    }
    // Set even for an item without children, because reading skips a controller record that lacks
    // this flag.
    record.flags |= tOpenMicController::PresentFlag;
}

// Loads the image in two phases. Everything that decodes the image runs first, and an exception
// there leaves the preset as it was; then the device item, type id and matrix are replaced.
void PresetBinaryFileMapper::mapFileToPreset(DevicePreset *preset, const BinaryFile &file) const
{
    const FileBlock header = file.fileBlock();
    const quint32 version = header.fileVersion();
    qDebug().nospace() << "Reading binary preset (version " << version << ")";
    // An image whose writing stopped before setComplete ends up here.
    if (!header.isComplete())
        throw TreeImportFailure(QStringLiteral("File not valid"));
    if (header.isBiquadsCalculated())
        throw TreeImportFailure(QStringLiteral("Biquads already calculated"));

    const DeviceBlock device = file.deviceBlock();
    // The tree is not yet part of the preset; this function owns it until replaceDeviceItem takes
    // it over.
    std::unique_ptr<TreeItem> deviceItem = buildTreeFromFile(header, device);

    // Everything is read before the preset changes. A crosspoint belongs to the tree channels that its input and
    // output records became.
    const int nInputs = header.nInputs();
    const int nOutputs = header.nOutputs();
    // The test for presence must match the one in buildTreeFromFile, or crosspoints would land on
    // the wrong channels. If input record 1 is absent, record 2 becomes tree input 1.
    const QVector<int> inputs
        = treePositions(nInputs, [&device](int i) { return device.input(i).hasFlag(Flag::Present); });
    const QVector<int> outputs
        = treePositions(nOutputs, [&device](int o) { return device.output(o).hasFlag(Flag::Present); });
    const bool hasExclusionMarker = version >= ExclusionMarkerVersion;
    QVector<Crosspoint> crosspoints;
    for (int i = 0; i < nInputs; ++i) {
        for (int o = 0; o < nOutputs; ++o) {
            // A crosspoint needs both its channels; words of absent records are dropped.
            if (inputs.at(i) < 0 || outputs.at(o) < 0)
                continue;
            // The word is looked up by record indexes, while the entry below stores tree
            // positions.
            const quint16 word = device.routingMatrix(o + i * nOutputs);
            crosspoints.append({inputs.at(i), outputs.at(o), Shared::routingItemFrom16Bit(word, hasExclusionMarker)});
        }
    }

    // The replacement has to come before the matrix is filled, as the crosspoints refer to
    // channels of the new tree.
    preset->replaceDeviceItem(std::move(deviceItem));
    preset->setPresetTypeId(int(header.presetTypeId()));
    RoutingMatrix *matrix = preset->routingMatrix();
    for (const Crosspoint &c : qAsConst(crosspoints)) {
        matrix->setData(c.input, c.output, c.item.gain(), c.item.delay(), c.item.onOffState(),
                        c.item.excludeFromDelay());
    }
}

// Builds a device item from the image without touching any preset and hands ownership to the
// caller. If it throws halfway, the unfinished tree is freed with its unique_ptr.
std::unique_ptr<TreeItem> PresetBinaryFileMapper::buildTreeFromFile(const FileBlock &header,
                                                                    const DeviceBlock &device) const
{
    const TreeItemDescription *deviceDescription = presetDescription()->itemDescriptionByXmlTag(Device);
    if (!deviceDescription)
        throw ChildNotFoundError(presetDescription()->name(), Device);
    auto item = std::make_unique<TreeItem>(deviceDescription, true);
    const quint32 version = header.fileVersion();

    item->setChildDataFromBinaryImported(Samplerate, device.sampleRate());
    item->setChildDataFromVariant(Name, device.name());

    // Controllers beyond a new device's children are made as far as the description allows.
    for (int c = 0; c < device.nOpenMicControllers(); ++c) {
        // Controllers keep their record index, unlike channels: when record 0 is absent, record 1
        // still goes to child 1 and child 0 stays as created.
        const tOpenMicController &record = device.openMicController(c);
        if (!record.isPresent())
            continue;
        TreeItem *control = nthChildOrNew(item.get(), OpenMicControl, c);
        // A controller that finds no place stops the whole import, whereas readOutput only warns
        // about a surplus limiter.
        if (!control)
            throw ChildNotFoundError(item->descriptionName(), OpenMicControl);
        readOpenMicController(control, record);
    }

    // Removes any inputs the new item came with, so that the inputs are exactly the present
    // records, in record order. The outputs below are treated the same way.
    item->removeAllChildrenWithTag(Input);
    for (int i = 0; i < header.nInputs(); ++i) {
        const InputBlock block = device.input(i);
        if (block.hasFlag(Flag::Present))
            readInput(item->createChild(Input), block, version, header.nBiquadsInput());
    }

    item->removeAllChildrenWithTag(Output);
    for (int o = 0; o < header.nOutputs(); ++o) {
        const OutputBlock block = device.output(o);
        if (block.hasFlag(Flag::Present))
            readOutput(item->createChild(Output), block, version, header.nBiquadsOutput(), header.nLimiterOutput());
    }
    return item;
}

// Fills a newly created input from its record. Raw device numbers go in through
// setChildDataFromBinaryImported, while names, switches and the settings id are passed as plain
// values.
void PresetBinaryFileMapper::readInput(TreeItem *input, const InputBlock &block, quint32 version, int nBiquads) const
{
    input->setChildDataFromVariant(Name, block.name());
    input->setChildDataFromBinaryImported(Delay, block.delay());
    input->setChildDataFromBinaryImported(Gain, block.gain());
    input->setChildDataFromVariant(Mute, block.hasFlag(Flag::Mute));
    input->setChildDataFromVariant(PhaseInversion, block.hasFlag(Flag::PhaseInversion));
    input->setChildDataFromVariant(PhantomPower, block.hasFlag(Flag::PhantomPower));
    input->setChildDataFromVariant(Highpass, block.hasFlag(Flag::Highpass));
    input->setChildDataFromVariant(Attenuate, block.hasFlag(Flag::Attenuate));
    input->setChildDataFromVariant(AutoRange, block.hasFlag(Flag::AutoRange));
    input->setChildDataFromBinaryImported(Hardwareinput, block.hardwareinput());
    input->setChildDataFromBinaryImported(Sensitivity, block.analogInputSensitivity());
    input->setChildDataFromBinaryImported(SensitivityMin, block.analogInputSenseMin());
    input->setChildDataFromBinaryImported(SensitivityMax, block.analogInputSenseMax());
    input->setChildDataFromBinaryImported(Automixer, block.automixerId());
    input->setChildDataFromVariant(AutomixerSolo, block.hasFlag(tInput::AutomixerSoloFlag));
    // For a version 1 image both values are left alone, so a missing "installed" is not mistaken
    // for one that is off.
    if (version >= InstalledVersion) {
        input->setChildDataFromVariant(Installed, block.hasFlag(tInput::InstalledFlag));
        input->setChildDataFromVariant(SettingsLibId, int(block.settingsLibId()));
    }
    readEqs(input, block, nBiquads);
    if (version >= CompressorVersion) {
        // Every input record carries a compressor; an input whose description may hold one gets it.
        if (TreeItem *compressor = nthChildOrNew(input, Compressor, 0))
            Shared::readCompressor(compressor, block.compressor());
    }
    if (version >= GroupIdVersion)
        input->setChildDataFromBinaryImported(GroupId, block.groupNo());
}

// Fills a newly created output from its record, as readInput does for inputs, then distributes the
// limiter records over the two limiter tags.
void PresetBinaryFileMapper::readOutput(TreeItem *output, const OutputBlock &block, quint32 version, int nBiquads,
                                        int nLimiters) const
{
    output->setChildDataFromVariant(Name, block.name());
    output->setChildDataFromBinaryImported(Delay, block.delay());
    output->setChildDataFromBinaryImported(Gain, block.gain());
    output->setChildDataFromBinaryImported(Maxw, block.maxW());
    output->setChildDataFromBinaryImported(Impedance, block.impedance());
    output->setChildDataFromVariant(Mute, block.hasFlag(Flag::Mute));
    output->setChildDataFromVariant(PhaseInversion, block.hasFlag(Flag::PhaseInversion));
    // The hardware number belongs to this version step for outputs, whereas readInput takes it
    // from images of any version.
    if (version >= InstalledVersion) {
        output->setChildDataFromBinaryImported(Hardwareoutput, block.hardwareoutput());
        output->setChildDataFromVariant(Installed, block.hasFlag(tOutput::InstalledFlag));
        output->setChildDataFromVariant(SettingsLibId, int(block.settingsLibId()));
    }
    readEqs(output, block, nBiquads);
    if (version >= GroupIdVersion)
        output->setChildDataFromBinaryImported(GroupId, block.groupNo());

    // Each kind fills the output's limiters of its tag in record order.
    int nPeak = 0;
    // Separate counters turn record order into a position within each kind: peak, RMS, peak become
    // peak 0, RMS 0 and peak 1.
    int nRms = 0;
    for (int k = 0; k < nLimiters; ++k) {
        const tLimiter &record = block.limiter(k);
        if (!record.isPresent())
            continue;
        QString tag;
        int n = 0;
        if (record.kind() == tLimiter::RmsLimiter) {
            tag = Rmslimiter;
            n = nRms++;
        } else if (record.kind() == tLimiter::PeakLimiter) {
            tag = Peaklimiter;
            n = nPeak++;
        } else {
            qWarning() << "Could not identify type of limiter! I will skip this outputItem!";
            // Only this limiter record is passed over. Neither counter moves, so the next known
            // record takes the position it would have had anyway.
            continue;
        }
        // The child is null when the output has no room for another limiter of this tag; the
        // import then goes on without it.
        if (TreeItem *limiter = nthChildOrNew(output, tag, n))
            readLimiter(limiter, record);
        else
            qWarning().noquote() << "Ignoring item with tag" << tag << "(child of output)";
    }
}

// Reverses writeOpenMicController: the number and the switches come out of the shared flags word,
// the rest from fields of their own.
void PresetBinaryFileMapper::readOpenMicController(TreeItem *item, const tOpenMicController &record) const
{
    // buildTreeFromFile already skips such records; here the item is left unchanged if another
    // caller passes one.
    if (!record.isPresent()) {
        qWarning() << "OpenMicController is not valid!";
        return;
    }
    const quint16 flags = record.flags;
    // The mask strips the switch bits, which share the word with the controller number.
    item->setChildDataFromBinaryImported(Nr, flags & tOpenMicController::NumberMask);
    item->setChildDataFromBinaryImported(TimeToRise, quint16(record.timeToRise));
    item->setChildDataFromBinaryImported(TimeToFall, quint16(record.timeToFall));
    item->setChildDataFromBinaryImported(TimeToRiseSolo, quint16(record.timeToRiseSolo));
    item->setChildDataFromBinaryImported(TimeToFallSolo, quint16(record.timeToFallSolo));
    item->setChildDataFromBinaryImported(ActivityThreshold, record.activityThreshold);
    item->setChildDataFromBinaryImported(ActivityThresholdSolo, record.activityThresholdSolo);
    item->setChildDataFromBinaryImported(MuteThreshold, record.muteThreshold);
    item->setChildDataFromBinaryImported(GainInactiveMic, record.gainInactiveMic);
    item->setChildDataFromBinaryImported(ThresholdIncPerMic, record.thresholdIncPerMic);
    // The comparison with zero gives a real boolean; the bare mask result would be stored as a
    // number such as the bit's value.
    item->setChildDataFromVariant(Active, (flags & tOpenMicController::ActiveFlag) != 0);
    item->setChildDataFromVariant(AutoMute, (flags & tOpenMicController::AutoMuteFlag) != 0);
    item->setChildDataFromVariant(ActivityDiscriminator, (flags & tOpenMicController::ActivityDiscriminatorFlag) != 0);
    item->setChildDataFromVariant(SettingsLibId, int(quint16(record.settingsLibId)));
}

} // namespace Sorrelby
