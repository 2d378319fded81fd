/*
 * Converts a preset tree into an amplifier image and back. For writing, schemerForPreset derives
 * the layout, checkFitsLayout compares the counts with it, and mapPresetToFile then fills the
 * records in tree order and marks the header complete at the end. The EQs and filter sections of a
 * channel share one run of biquad slots, handed out by a running counter: special EQs, special
 * filters, plain EQs, plain filters. Reading sizes the tree from the header's counts and the
 * description, then restores EQs from their slots but filters from their own records.
 */
#include "presetbinaryfilemapper.h"

#include "binary/shared/eqfilterrecords.h"
#include "binary/shared/tbiquad.h"
#include "binary/shared/tfilter.h"
#include "binary/zubbin/filtersections.h"
#include "binary/zubbin/firobfuscation.h"
#include "binary/zubbin/itemfields.h"
#include "binary/zubbin/layoutfit.h"
#include "binary/zubbin/tcrossoverfir.h"
#include "binary/zubbin/thardwareoutput.h"
#include "preset/devicepreset.h"
#include "preset/floatvector.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

#include <QDebug>
#include <QString>
#include <QVariant>

#include <limits>

namespace ZubBin {

using namespace TuvTags;

namespace {

// The crossover type written into every image read back: the image does not say how its filters came about.
constexpr int CustomXoverType = 4;

// Decides the place of an EQ or filter among a channel's biquads: special ones take the lower
// slots, plain ones follow.
bool isSpecial(const TreeItem *item)
{
    return flagValue(item, IsSpecial);
}

// Reading skips the values that the preset's description does not give the item.
void importInteger(TreeItem *item, QLatin1String tag, int value)
{
    if (item->description()->hasChild(tag))
        item->setChildDataFromBinaryImported(tag, value);
}

void importFlag(TreeItem *item, QLatin1String tag, bool value)
{
    if (item->description()->hasChild(tag))
        item->setChildDataFromVariant(tag, value);
}

// Stores an input's values and its EQs in two passes, special ones first. Plain A, special B,
// plain C land as B in slot 0, A in slot 1 and C in slot 2, and reading the image returns them in
// that slot order.
void writeZubInput(const TreeItem *input, InputBlock &block)
{
    // Carried on from the first pass into the second. Nothing here bounds it: checkFitsLayout has
    // already compared the number of EQs with the slots.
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
            // A plain EQ is passed over here without a message and gets its slot in the loop
            // below.
            if (isSpecial(child))
                Shared::writeEQ(child, *block.rawBiquad(slot++));
        } else {
            qDebug().noquote() << "Ignoring item with tag" << tag << "(child of input)";
        }
    }
    for (const TreeItem *eq : input->childrenByXmlTag(Eq)) {
        if (!isSpecial(eq))
            Shared::writeEQ(eq, *block.rawBiquad(slot++));
    }
}

// Copies the design parameters of a crossover FIR into its record. Frequency, characteristic and
// order exist once per band, and the child's position among its siblings picks the band.
void writeCrossoverFir(const TreeItem *crossover, tCrossoverFir &record)
{
    for (const TreeItem *child : crossover->childItems()) {
        const QString tag = child->xmlTag();
        const int band = child->position();
        const bool perBand = tag == Frequency || tag == Characteristic || tag == Order;
        // The band indexes fixed arrays of the record, so a surplus child is skipped with a
        // warning instead of being written past their end.
        if (perBand && (band < 0 || band >= tCrossoverFir::NBands)) {
            qWarning().noquote() << "Ignoring unexpected item with tag" << tag << "on crossover-fir";
        } else if (tag == Frequency) {
            record.frequency[band] = deviceInteger<quint16>(child);
        } else if (tag == Characteristic) {
            record.characteristic[band] = deviceInteger<quint8>(child);
        } else if (tag == Order) {
            record.order[band] = deviceInteger<quint8>(child);
        } else if (tag == TargetDelay) {
            record.targetDelay = deviceInteger<quint16>(child);
        } else if (tag == TargetSpl) {
            // The record keeps the low 8 bits of this design parameter, which the amplifier does not run, as images
            // always have; the value itself is still checked against its range.
            record.targetSpl = quint8(deviceInteger(child, 0, std::numeric_limits<qint32>::max()) & 0xFF);
        } else if (tag == SmoothingOctFraction) {
            record.smoothingOctFraction = deviceInteger<quint8>(child);
        } else if (tag == AlgorithmId) {
            record.algorithmId = deviceInteger<quint8>(child);
        } else if (tag == Active) {
            // Each switch owns one bit of the shared flags word, so it is set or cleared without
            // touching the others.
            Shared::setFlag(record.flags, tCrossoverFir::ActiveFlag, child->data().toBool());
        } else if (tag == EqualizeMeasurement) {
            Shared::setFlag(record.flags, tCrossoverFir::EqualizeMeasurementFlag, child->data().toBool());
        } else if (tag == UseOptimizer) {
            Shared::setFlag(record.flags, tCrossoverFir::UseOptimizerFlag, child->data().toBool());
        } else if (tag == LowPassOnly) {
            Shared::setFlag(record.flags, tCrossoverFir::LowPassOnlyFlag, child->data().toBool());
        } else if (tag == IrWindowing) {
            Shared::setFlag(record.flags, tCrossoverFir::IrWindowingFlag, child->data().toBool());
        } else if (tag != Taps) {
            // The number of taps has no field of its own and is left out silently;
            // readCrossoverFir takes it from the number of coefficients.
            qWarning().noquote() << "Ignoring unexpected item with tag" << tag << "on crossover-fir";
        }
    }
}

// Restores the crossover parameters into an existing item. nCoefficients is the length of the
// output's stored FIR and stands for the number of taps.
void readCrossoverFir(TreeItem *crossover, const tCrossoverFir &record, int nCoefficients)
{
    // Without stored coefficients the item keeps the taps it has instead of being set to 0.
    if (nCoefficients > 0)
        importInteger(crossover, Taps, nCoefficients);
    importFlag(crossover, Active, record.flags & tCrossoverFir::ActiveFlag);
    importFlag(crossover, EqualizeMeasurement, record.flags & tCrossoverFir::EqualizeMeasurementFlag);
    importFlag(crossover, UseOptimizer, record.flags & tCrossoverFir::UseOptimizerFlag);
    importFlag(crossover, LowPassOnly, record.flags & tCrossoverFir::LowPassOnlyFlag);
    importFlag(crossover, IrWindowing, record.flags & tCrossoverFir::IrWindowingFlag);
    // Limited by the tree as well as by the record's arrays. The count of characteristics speaks
    // for all three tags, so the item must hold as many orders and frequencies.
    const int nBands = qMin(crossover->childCountByXmlTag(Characteristic), tCrossoverFir::NBands);
    for (int band = 0; band < nBands; ++band) {
        crossover->child(Characteristic, band)->setDataFromBinaryImported(record.characteristic[band]);
        crossover->child(Order, band)->setDataFromBinaryImported(record.order[band]);
        crossover->child(Frequency, band)->setDataFromBinaryImported(quint16(record.frequency[band]));
    }
    importInteger(crossover, TargetDelay, quint16(record.targetDelay));
    importInteger(crossover, SmoothingOctFraction, record.smoothingOctFraction);
    importInteger(crossover, AlgorithmId, record.algorithmId);
    // Only the low byte was stored, so a larger value does not come back whole: 300 is written as
    // 300 & 0xFF = 44 and reads as 44.
    importInteger(crossover, TargetSpl, record.targetSpl);
}

// Compares the text value of the input type. The check and the writer both ask this function, so
// they agree on which outputs have their contents left out.
bool isOff(const TreeItem *output)
{
    return output->getChildData(Inputtype).toString() == QLatin1String("Off");
}

} // namespace

PresetBinaryFileMapper::PresetBinaryFileMapper(const PresetDescription *description)
    : BinaryMapperBase(description)
{
}

PresetBinaryFileMapper::~PresetBinaryFileMapper() = default;

// Derives the layout an image needs for this preset. Virtual outputs get no record, so the list of
// FIR lengths also fixes the number of outputs: four outputs with one virtual give three lengths
// and room for three.
AddressSchemer PresetBinaryFileMapper::schemerForPreset(const DevicePreset *preset) const
{
    QList<quint16> firLengths;
    for (int o = 0; o < preset->nOutputs(); ++o) {
        const TreeItem *output = preset->outputItem(o);
        if (flagValue(output, Virtual))
            continue;
        // An output with an empty FIR still adds a length of 0 to the list, because the list must
        // have one entry for each stored output.
        const int length = output->getChildData(Fir).value<FloatVector>().size();
        // A length word of 16 bits would silently drop the rest.
        if (length > int(AddressSchemer::MaxCompleteFirLength))
            throw TreeImportFailure(QStringLiteral("Too many FIR coefficients for %1: %2, at most %3")
                                        .arg(preset->addressForItem(output).toString())
                                        .arg(length)
                                        .arg(AddressSchemer::MaxCompleteFirLength));
        firLengths.append(quint16(length));
    }
    // Counted from the preset, like the inputs and outputs, so the arrays are as long as this
    // preset requires.
    const int nHardwareoutputs = preset->nChildren(deviceAddress(), Hardwareoutput);
    return AddressSchemer(presetDescription(), quint8(nPresetInputs(preset)), quint8(firLengths.size()),
                          quint8(nHardwareoutputs), firLengths);
}

std::unique_ptr<DevicePreset> PresetBinaryFileMapper::createDevicePreset() const
{
    return std::make_unique<DevicePreset>(presetDescription());
}

// Number of biquad slots a filter takes in its output. A special filter with maximum order 8 takes
// 4 even when its own order is 3; a plain active one of order 3 takes 2, a plain inactive one
// none. The check and the writer both use this count, so they must go on sharing it.
int PresetBinaryFileMapper::filterSlots(const TreeItem *filter)
{
    const bool special = isSpecial(filter);
    // Only plain filters give up their slots when inactive; a special one keeps its room so that
    // it can be switched on later.
    if (!special && !flagValue(filter, Active))
        return 0;
    // A user-controllable filter keeps the room of its highest allowed order. Filters without a maximum order
    // (DOLK) keep the room of their own order: read as 0, an active one would never reach the device.
    const bool byMaximum = special && filter->description()->hasChild(MaxOrder);
    return sectionSlotCount(filter->getChildData(byMaximum ? MaxOrder : Order).toInt());
}

// Throws at the first count that exceeds the layout. It has to mirror the writer: whatever takes a
// record or slot there must be counted here, since the writer's counters are not bounded.
void PresetBinaryFileMapper::checkFitsLayout(const DevicePreset *preset, const AddressSchemer &layout) const
{
    using LayoutFit::check;
    const TreeItem *device = preset->deviceItem();
    check(preset, device, QStringLiteral("inputs"), device->childCountByXmlTag(Input), layout.nInputs());
    LayoutFit::checkInputEqs(preset, layout);
    check(preset, device, QStringLiteral("hardware outputs"), device->childCountByXmlTag(Hardwareoutput),
          layout.nHardwareoutputs());

    int nOutputs = 0;
    for (const TreeItem *output : device->childrenByXmlTag(Output)) {
        // Virtual outputs are skipped before counting, just as the writer skips them before taking
        // a record.
        if (flagValue(output, Virtual))
            continue;
        // The counter is raised before the comparison, so with room for four the fifth stored
        // output fails with 5 against 4.
        check(preset, device, QStringLiteral("outputs"), ++nOutputs, layout.nOutputs());
        // For an output that is off only the mute flag and input type are written, so its EQs,
        // filters and limiters cannot overflow anything.
        if (isOff(output))
            continue;
        // EQs and filter sections draw on the same slots and are added up: 5 EQs, a special filter
        // of maximum order 8 and an inactive plain filter need 5 + 4 + 0 = 9.
        int nSlots = output->childCountByXmlTag(Eq);
        const QList<TreeItem *> filters = output->childrenByXmlTag(Filter);
        for (const TreeItem *filter : filters)
            nSlots += filterSlots(filter);
        check(preset, output, QStringLiteral("biquads"), nSlots, layout.nBiquadsOutput());
        check(preset, output, QStringLiteral("filters"), filters.size(), layout.nFiltersPerOutput());
        // The EQ inside a band limiter goes to the limiter's own biquad, so it is no part of the
        // slot count above.
        check(preset, output, QStringLiteral("band peak limiters"), output->childCountByXmlTag(BandPeaklimiter),
              layout.nPeaklimitersPerOutput());
        check(preset, output, QStringLiteral("band RMS limiters"), output->childCountByXmlTag(BandRmslimiter),
              layout.nRmslimitersPerOutput());
    }
}

// Fills an image whose pointers and FIR lengths are already laid out, since every block is reached
// through them. The records should be fresh: the type codes are ORed in, and fields or slots
// without a matching item are not cleared. A value refused on the way throws, and the header is
// then never marked complete.
void PresetBinaryFileMapper::mapPresetToFile(const DevicePreset *preset, BinaryFile &file) const
{
    // Everything is counted before the first byte is written: a preset that overflows one block never reaches the
    // next.
    checkFitsLayout(preset, schemerForPreset(preset));

    FileBlock header = file.fileBlock();
    DeviceBlock device = file.deviceBlock();
    const TreeItem *deviceItem = preset->deviceItem();
    device.setName(preset->getName());
    device.setSamplerate(deviceInteger<quint8>(deviceItem, Samplerate));
    device.setAutoPreDelay(flagValue(deviceItem, AutoPreDelay));
    device.setAnalogGain(deviceInteger<quint16>(deviceItem, AnalogGain));
    device.setAesGain(deviceInteger<quint16>(deviceItem, AesGain));
    device.setUltimoGain(deviceInteger<quint16>(deviceItem, UltimoGain));
    device.setXoverType(deviceInteger<quint8>(deviceItem, XoverType));
    device.setFallbackToAes(flagValue(deviceItem, FallbackToAes));
    device.setFallbackToAnalog(flagValue(deviceItem, FallbackToAnalog));

    header.setPresetTypeId(quint32(preset->presetTypeId()));
    header.setFileVersion(FileVersion);

    // The wildcard collects the values of all stereo link children in one list, whose index is the
    // link number.
    const QVector<bool> links
        = readBoolValues(preset, TreeItemBatchAddress {Device, StereoLink, TreeItemBatchAddress::Wildcard {}});
    // The record has bits for links 0 to 7; setStereoLink ignores an index beyond them.
    for (int i = 0; i < links.size(); ++i)
        device.setStereoLink(i, links.at(i));

    // Records are numbered by these counters in tree order, one counter per kind, so inputs and
    // outputs may be mixed among the children.
    int nInputs = 0;
    int nOutputs = 0;
    int nHardwareoutputs = 0;
    for (const TreeItem *child : deviceItem->childItems()) {
        const QString tag = child->xmlTag();
        if (tag == Input) {
            InputBlock block = device.input(nInputs++);
            writeZubInput(child, block);
        } else if (tag == Output) {
            if (flagValue(child, Virtual))
                continue;
            // The counter moves only for stored outputs, so those after a virtual one close up:
            // with output 1 virtual, output 2 of the preset goes to record 1.
            OutputBlock block = device.output(nOutputs++);
            if (isOff(child)) {
                // An output that is off is muted whatever its own mute value says. Its input type
                // is stored too, so reading brings the choice back.
                block.setMute(true);
                block.setInputtype(deviceInteger<quint8>(child, Inputtype));
            } else {
                writeZubOutput(child, block);
            }
        } else if (tag == Hardwareoutput) {
            tHardwareoutput &record = *device.rawHardwareoutput(nHardwareoutputs++);
            // -1 is no output, which the record stores as its own marker.
            const TreeItem *mapItem = firstChild(child, OutputMap);
            // The upper limit is one below the marker, so a real output number can never be
            // mistaken for "no output". Without a map item the record gets 0.
            const int map = mapItem ? deviceInteger(mapItem, -1, tHardwareoutput::NoOutput - 1) : 0;
            record.outputMap = map < 0 ? tHardwareoutput::NoOutput : quint8(map);
            Shared::setFlag(record.flags, tHardwareoutput::PhaseInversionFlag, flagValue(child, PhaseInversion));
        }
    }
    // Comes last, after every step that can throw, so only a fully written image is marked.
    header.setComplete();
}

// Stores one output in several passes. The first writes the plain values, filter records,
// limiters, FIR and special EQs; the later ones add the remaining biquads. One special EQ, a
// special filter of maximum order 4, a plain EQ and an active plain filter of order 3 take slots
// 0, 1 to 2, 3, and 4 to 5.
void PresetBinaryFileMapper::writeZubOutput(const TreeItem *output, OutputBlock &block) const
{
    // The device takes the pre-FIR delay as the rest of the output's delay: there must be one.
    const TreeItem *delay = output->childOrNull(Delay);
    const TreeItem *postFir = output->childOrNull(PostFirDelay);
    // Compared as device integers, and only when both items exist. Equal delays pass and leave a
    // pre-FIR delay of 0; a delay of 100 with a post-FIR delay of 120 is refused before anything
    // of this output is written.
    if (delay && postFir && deviceInteger<quint16>(postFir) > deviceInteger<quint16>(delay))
        throw ValueOutOfRange(
            DeviceValue::itemName(postFir), postFir->data(),
            QStringLiteral("is longer than the output's delay of %1 samples").arg(delay->data().toInt()));
    // slot is shared by all the passes below, while the other three counters each number one kind
    // of record and are used in the first pass only.
    int slot = 0;
    int nFilters = 0;
    int nPeak = 0;
    int nRms = 0;
    for (const TreeItem *child : output->childItems()) {
        const QString tag = child->xmlTag();
        if (tag == Delay) {
            block.setDelay(deviceInteger<quint16>(child));
        } else if (tag == PostFirDelay) {
            block.setPostFirDelay(deviceInteger<quint16>(child));
        } else if (tag == Gain) {
            block.setGain(deviceInteger<quint16>(child));
        } else if (tag == Extgain) {
            block.setExtgain(deviceInteger<quint16>(child));
        } else if (tag == Maxv) {
            block.setMaxv(deviceInteger<quint16>(child));
        } else if (tag == Impedance) {
            block.setImpedance(deviceInteger<quint16>(child));
        } else if (tag == Maxw) {
            block.setMaxw(deviceInteger<quint16>(child));
        } else if (tag == MeasurementId) {
            block.setMeasurementId(deviceInteger<quint16>(child));
        } else if (tag == Inputtype) {
            block.setInputtype(deviceInteger<quint8>(child));
        } else if (tag == Mute) {
            block.setMute(child->data().toBool());
        } else if (tag == PhaseInversion) {
            block.setPhaseInversion(child->data().toBool());
        } else if (tag == Ignoredbypowerlimiter) {
            block.setIgnoredbypowerlimiter(child->data().toBool());
        } else if (tag == IsSpecial) {
            block.setIsSpecial(child->data().toBool());
        } else if (tag == LimiterConfigurable) {
            block.setLimiterConfigurable(child->data().toBool());
        } else if (tag == LimiterType) {
            block.setLimiterType(deviceInteger<quint8>(child));
        } else if (tag == Eq) {
            // Plain EQs have to wait until the special filters have taken their slots.
            if (isSpecial(child))
                Shared::writeEQ(child, *block.rawBiquad(slot++));
        } else if (tag == Filter) {
            // Every filter gets a record, active or not. Reading restores filters from these
            // records, because the biquads hold only the designed sections.
            Shared::writeFilter(child, *block.rawFilter(nFilters++));
        } else if (tag == BandPeaklimiter) {
            // Limiters are numbered in tree order. One without an EQ child leaves its biquad as it
            // was laid out, while missing values are stored as 0.
            BandPeaklimiterBlock limiter = block.bandPeaklimiter(nPeak++);
            if (const TreeItem *eq = firstChild(child, Eq))
                Shared::writeEQ(eq, *limiter.rawBiquad());
            limiter.setAttackRate(deviceInteger<quint16>(child, AttackRate));
            limiter.setReleaseRate(deviceInteger<quint16>(child, ReleaseRate));
            limiter.setPowerthreshold(deviceInteger<quint16>(child, Powerthreshold));
            limiter.setActive(flagValue(child, Active));
            limiter.setLookahead(flagValue(child, Lookahead));
        } else if (tag == BandRmslimiter) {
            // Handled like the peak limiter above, but with a time constant in place of the attack
            // rate and no lookahead.
            BandRmslimiterBlock limiter = block.bandRmslimiter(nRms++);
            if (const TreeItem *eq = firstChild(child, Eq))
                Shared::writeEQ(eq, *limiter.rawBiquad());
            limiter.setTimeconstant(deviceInteger<quint16>(child, Timeconstant));
            limiter.setReleaseRate(deviceInteger<quint16>(child, ReleaseRate));
            limiter.setPowerthreshold(deviceInteger<quint16>(child, Powerthreshold));
            limiter.setActive(flagValue(child, Active));
        } else if (tag == Fir) {
            QVector<float> coefficients = Shared::deviceCoefficients(child);
            if (!coefficients.isEmpty()) {
                // Works in place on the local vector, right before it is stored. readOutput
                // applies the same XOR again to get the values back.
                obfuscate(coefficients);
                block.setFir(coefficients);
            }
        } else if (tag == CrossoverFir) {
            writeCrossoverFir(child, *block.rawCrossoverFir());
        } else if (tag != Active && tag != PreFirDelay && tag != Virtual) {
            // The pre-FIR delay is skipped without a message because it has no field: readOutput
            // recomputes it from the two stored delays.
            qDebug().noquote() << "Ignoring item with tag" << tag << "(child of output)";
        }
    }

    // From here on the order of the loops is the slot order. Moving one of them would shift the
    // biquads of every later group.
    const QList<TreeItem *> filters = output->childrenByXmlTag(Filter);
    for (const TreeItem *filter : filters) {
        if (isSpecial(filter))
            slot += writeFilterBiquads(filter, block, slot);
    }
    for (const TreeItem *eq : output->childrenByXmlTag(Eq)) {
        if (!isSpecial(eq))
            Shared::writeEQ(eq, *block.rawBiquad(slot++));
    }
    for (const TreeItem *filter : filters) {
        if (!isSpecial(filter))
            slot += writeFilterBiquads(filter, block, slot);
    }
}

// Writes the sections of one filter from firstSlot on and returns how many slots it took, by which
// the caller advances its counter. The count comes from filterSlots and not from the design, so
// the slots used match those that were checked.
int PresetBinaryFileMapper::writeFilterBiquads(const TreeItem *filter, const OutputBlock &block, int firstSlot) const
{
    const bool special = isSpecial(filter);
    const bool active = flagValue(filter, Active);
    const int count = filterSlots(filter);
    // An active filter goes on even when it has no slots, so that designFilter can still refuse
    // parameters it cannot build.
    if (count == 0 && !active)
        return 0;
    std::unique_ptr<QelAlgo::IirFilter> design;
    // An inactive filter is not designed at all, so parameters without a valid design do not stop
    // the export while it is switched off.
    if (active)
        design = designFilter(filter);
    // Without a design there are no sections, and every reserved slot ends up in the inactive
    // branch below.
    const int nSections = design ? int(design->sections().size()) : 0;
    const TreeItemDescription *frequency = presetDescription()->itemDescriptionByXmlTag(Frequency);
    const TreeItemDescription *quality = presetDescription()->itemDescriptionByXmlTag(Quality);
    for (int i = 0; i < count; ++i) {
        tBiquad &slot = *block.rawBiquad(firstSlot + i);
        // Set for reserved slots too: the slot belongs to this filter even while no section runs
        // in it.
        slot.flags |= tBiquad::UsedFlag;
        Shared::setFlag(slot.flags, tBiquad::SpecialFlag, special);
        // Sections fill the first slots and the remaining room is switched off. With 4 slots and 2
        // sections, slots 0 and 1 become active while 2 and 3 stay used but inactive.
        if (active && i < nSections)
            writeSection(filter, i, *design->sections()[size_t(i)], slot, frequency, quality);
        else
            Shared::setFlag(slot.flags, tBiquad::ActiveFlag, false);
    }
    return count;
}

// Fills an existing preset from an image. Counts of inputs, outputs and hardware outputs come from
// the header, and the tree is resized before its children are fetched. Values the preset's
// description lacks are skipped by the import helpers.
void PresetBinaryFileMapper::mapFileToPreset(DevicePreset *preset, const BinaryFile &file) const
{
    const FileBlock header = file.fileBlock();
    const DeviceBlock device = file.deviceBlock();
    preset->setPresetTypeId(int(header.presetTypeId()));

    TreeItem *deviceItem = preset->deviceItem();
    // Throws when the stored name has no closing zero byte, before any other value of the device
    // item is touched.
    deviceItem->setChildDataFromVariant(Name, device.name());
    importInteger(deviceItem, Samplerate, device.samplerate());
    importFlag(deviceItem, AutoPreDelay, device.isAutoPreDelay());
    importFlag(deviceItem, FallbackToAes, device.isFallbackToAes());
    importFlag(deviceItem, FallbackToAnalog, device.isFallbackToAnalog());
    importInteger(deviceItem, Gain, device.gain());
    importInteger(deviceItem, AnalogGain, device.analogGain());
    importInteger(deviceItem, AesGain, device.aesGain());
    importInteger(deviceItem, UltimoGain, device.ultimoGain());

    // One link between each pair of neighbouring inputs, as many as the description has room for.
    const int nInputs = header.nInputs();
    if (deviceItem->description()->hasChild(StereoLink)) {
        // Four inputs with room for eight links give three. Without inputs the wish is -1, which
        // qBound raises to 0.
        const int nLinks = qBound(0, nInputs - 1, maxChildren(deviceItem, StereoLink));
        preset->setNChildren(deviceAddress(), StereoLink, nLinks);
        for (int l = 0; l < nLinks; ++l)
            preset->writeValue(TreeItemAddress {Device, StereoLink, l}, device.stereoLink(l));
    }
    importInteger(deviceItem, XoverType, CustomXoverType);

    // Resized first and listed afterwards, so the list holds the children that exist after the
    // change.
    preset->setNChildren(deviceAddress(), Input, nInputs);
    const QList<TreeItem *> inputs = deviceItem->childrenByXmlTag(Input);
    for (int l = 0; l < inputs.size(); ++l) {
        TreeItem *input = inputs.at(l);
        const InputBlock block = device.input(l);
        importInteger(input, Delay, block.delay());
        importInteger(input, Gain, block.gain());
        importFlag(input, Mute, block.isMute());
        importFlag(input, PhaseInversion, block.isPhaseInversion());
        importInteger(input, Inputtype, block.inputtype());
        // The slot count comes from the header of this image, not from the description, since it
        // says how many slots the input's block has.
        readEqs(input, block, header.nBiquadsInput());
    }

    // Virtual outputs were never stored, so only the real ones come back, numbered without gaps.
    preset->setNOutputs(header.nOutputs());
    const QList<TreeItem *> outputs = deviceItem->childrenByXmlTag(Output);
    for (int o = 0; o < outputs.size(); ++o)
        readOutput(outputs.at(o), device.output(o), header.nBiquadsOutput());

    const int nHardwareoutputs = header.nHardwareoutputs();
    // An image without hardware outputs leaves those of the preset as they are instead of removing
    // them.
    if (nHardwareoutputs != 0) {
        preset->setNChildren(deviceAddress(), Hardwareoutput, nHardwareoutputs);
        const QList<TreeItem *> hardwareoutputs = deviceItem->childrenByXmlTag(Hardwareoutput);
        for (int i = 0; i < hardwareoutputs.size(); ++i) {
            const tHardwareoutput &record = *device.rawHardwareoutput(i);
            TreeItem *item = hardwareoutputs.at(i);
            // Turns the marker back into -1, the reverse of the step in mapPresetToFile.
            importInteger(item, OutputMap, record.outputMap == tHardwareoutput::NoOutput ? -1 : record.outputMap);
            importFlag(item, PhaseInversion, record.flags & tHardwareoutput::PhaseInversionFlag);
        }
    }
}

// Restores one output. nBiquads is the header's number of slots per output, while filters and
// limiters are counted by the item's description.
void PresetBinaryFileMapper::readOutput(TreeItem *output, const OutputBlock &block, int nBiquads) const
{
    // Read before the item is changed: a FIR that does not lie within the image throws here and
    // leaves this output untouched.
    QVector<float> coefficients = block.fir();
    deobfuscate(coefficients);

    importInteger(output, Delay, block.delay());
    importInteger(output, PostFirDelay, block.postFirDelay());
    // Not stored but derived: a delay of 480 and a post-FIR delay of 120 give 360.
    importInteger(output, PreFirDelay, int(block.delay()) - int(block.postFirDelay()));
    importInteger(output, Gain, block.gain());
    importFlag(output, Mute, block.isMute());
    importFlag(output, PhaseInversion, block.isPhaseInversion());
    importFlag(output, IsSpecial, block.isIsSpecial());
    importFlag(output, LimiterConfigurable, block.isLimiterConfigurable());
    importInteger(output, Extgain, block.extgain());
    importInteger(output, Maxv, block.maxv());
    importInteger(output, Maxw, block.maxw());
    importInteger(output, Impedance, block.impedance());
    importFlag(output, Ignoredbypowerlimiter, block.isIgnoredbypowerlimiter());
    importInteger(output, MeasurementId, block.measurementId());
    if (output->description()->hasChild(Fir))
        output->setChildDataFromVariant(Fir, QVariant::fromValue(FloatVector(coefficients)));
    importInteger(output, LimiterType, block.limiterType());
    importInteger(output, Inputtype, block.inputtype());

    // Slots that hold filter sections are not marked as EQs and are passed over; the filters come
    // from their own records below.
    readEqs(output, block, nBiquads);

    // The old filters are removed first, since the loop appends a new child for each record found.
    output->removeAllChildrenWithTag(Filter);
    const int nFilters = maxChildren(output, Filter);
    for (int j = 0; j < nFilters; ++j) {
        const tFilter &record = *block.rawFilter(j);
        // An empty record does not end the search, but it leaves no gap in the tree either:
        // records 0 and 2 become filters 0 and 1.
        if (record.isPresent())
            Shared::readFilter(output->createChild(Filter), record);
    }

    const int nPeak = maxChildren(output, BandPeaklimiter);
    // Unlike filters, limiters are not created here: the item must already hold as many as its
    // description allows, each with an EQ child.
    for (int j = 0; j < nPeak; ++j) {
        TreeItem *limiter = output->child(BandPeaklimiter, j);
        const BandPeaklimiterBlock record = block.bandPeaklimiter(j);
        Shared::readEQ(limiter->child(Eq, 0), *record.rawBiquad());
        importInteger(limiter, AttackRate, record.attackRate());
        importInteger(limiter, ReleaseRate, record.releaseRate());
        importInteger(limiter, Powerthreshold, record.powerthreshold());
        importFlag(limiter, Active, record.isActive());
        importFlag(limiter, Lookahead, record.isLookahead());
    }
    // Same rule as for the peak limiters: existing children are filled by index, and every record
    // is read whether active or not.
    const int nRms = maxChildren(output, BandRmslimiter);
    for (int j = 0; j < nRms; ++j) {
        TreeItem *limiter = output->child(BandRmslimiter, j);
        const BandRmslimiterBlock record = block.bandRmslimiter(j);
        Shared::readEQ(limiter->child(Eq, 0), *record.rawBiquad());
        importInteger(limiter, Timeconstant, record.timeconstant());
        importInteger(limiter, ReleaseRate, record.releaseRate());
        importInteger(limiter, Powerthreshold, record.powerthreshold());
        importFlag(limiter, Active, record.isActive());
    }

    // The number of coefficients read above is passed along to become the crossover's taps.
    if (output->description()->hasChild(CrossoverFir))
        readCrossoverFir(output->child(CrossoverFir, 0), *block.rawCrossoverFir(), coefficients.size());
}

} // namespace ZubBin
