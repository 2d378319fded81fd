/*
 * Supplies descriptions and presets for tests that turn presets into images and back. Descriptions
 * come from the test data file, from that file with texts replaced, or from bare counts; the last
 * two are written into a directory the caller owns. fillPreset sets up the channels first and then
 * derives every value from the channel index, so that swapped channels or fields show up. snapshot
 * flattens a preset into a map, and two presets are compared by comparing their maps.
 */
#pragma once

// Descriptions and presets of the Sorrelby tests: the family's test description, small descriptions made for one
// layout, and presets with every channel and value set.

#include "preset/devicepreset.h"
#include "preset/presetdescription.h"
#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/treeitemhelper.h"
#include "preset/tuvtags.h"

#include "preset/descriptiondocument.h"

#include "support/testdata.h"

#include <QFile>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace SorrelbyTest {

using namespace TuvTags;

// 24 inputs and outputs, 2 open-mic controllers, 8 EQs per input, 10 per output, a compressor per input, a peak and
// an RMS limiter per output.
inline const PresetDescription &description()
{
    // Loaded on the first call and then shared by all tests of the process, hence the const
    // reference.
    static const PresetDescription d(testDataPath("/binary/sorrelby/sorrelby.xml"));
    return d;
}

constexpr int MaxChannels = 24;
constexpr int InputEqs = 8;
constexpr int OutputEqs = 10;

// The maxima that lay out an image; a count of 0 leaves the child out.
struct Counts
{
    // The order of the fields matters, since tests fill them by position: {2, 2, 1, 2, 3, 1, 1, 1}
    // means 2 EQs per input and 3 per output.
    int inputs = 0;
    int outputs = 0;
    int openMicControllers = 0;
    int inputEqs = 0;
    int outputEqs = 0;
    int compressors = 0;
    int peakLimiters = 0;
    int rmsLimiters = 0;
};

// A description with the counts alone, written into the directory.
inline std::unique_ptr<PresetDescription> countsDescription(const QTemporaryDir &dir, const Counts &counts)
{
    using namespace DescriptionDocument;
    // Joins child entries with minimum 0 and the given maximum. A count of 0 adds no entry at all,
    // so the description does not know that child in this place.
    auto children = [](std::initializer_list<std::pair<const char *, int>> list) {
        QByteArray result;
        for (const auto &entry : list) {
            if (entry.second > 0)
                result += child(entry.first, 0, entry.second);
        }
        return result;
    };
    QByteArray body;
    // Every tag gets its item, even when its count is 0 and no family refers to it.
    for (const char *tag :
         {"device", "input", "output", "open-mic-control", "eq", "compressor", "peaklimiter", "rmslimiter"})
        body += item(tag, tag, "void");
    body += family("configuration", child("device", 1, 1));
    body += family(
        "device",
        children(
            {{"input", counts.inputs}, {"output", counts.outputs}, {"open-mic-control", counts.openMicControllers}}));
    body += family("input", children({{"eq", counts.inputEqs}, {"compressor", counts.compressors}}));
    body += family(
        "output",
        children({{"eq", counts.outputEqs}, {"peaklimiter", counts.peakLimiters}, {"rmslimiter", counts.rmsLimiters}}));
    // The file name is fixed, so a second call with the same directory writes to the same path.
    const QString path = writeFile(dir, QStringLiteral("counts.xml"), document(body));
    return std::make_unique<PresetDescription>(path);
}

// The family's test description with each text of the list replaced by its counterpart, written into the directory.
inline std::unique_ptr<PresetDescription> changedDescription(const QTemporaryDir &dir,
                                                             const QList<QPair<QByteArray, QByteArray>> &changes)
{
    QFile file(testDataPath("/binary/sorrelby/sorrelby.xml"));
    // ADD_FAILURE marks the test as failed but does not leave the function, so the code goes on
    // with an empty text.
    if (!file.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read the Sorrelby test description";
    QByteArray text = file.readAll();
    for (const auto &change : changes) {
        // A text that is not found would leave the description unchanged and the test would check
        // nothing new, so it counts as a failure. Changes apply in list order, each to the result
        // of the one before, and replace every occurrence.
        if (!text.contains(change.first))
            ADD_FAILURE() << "not in the description: " << change.first.constData();
        text.replace(change.first, change.second);
    }
    const QString path = DescriptionDocument::writeFile(dir, QStringLiteral("changed.xml"), text);
    return std::make_unique<PresetDescription>(path);
}

inline void setChannels(DevicePreset &preset, int nInputs, int nOutputs)
{
    preset.setNChildren(deviceAddress(), Input, nInputs);
    // Also fits the matrix to both counts.
    preset.setNOutputs(nOutputs);
}

inline TreeItem *addEq(TreeItem *channel, int k)
{
    // All values follow from k, so different k give different EQs. For k = 3: High Shelf 12, gain
    // -9.5, frequency 850.5, quality 1.25 and inactive, because 3 is divisible by 3. The gain
    // repeats after 30 steps and stays between -12.5 and 16.5.
    TreeItem *eq = channel->createChild(Eq);
    eq->setChildDataFromVariant(Eqtype, k % 2 ? QStringLiteral("High Shelf 12") : QStringLiteral("Bell"));
    // Within the -80 to 20 dB of the description.
    eq->setChildDataFromVariant(Gain, -12.5 + k % 30);
    eq->setChildDataFromVariant(Frequency, 100.5 + 250 * k);
    eq->setChildDataFromVariant(Quality, 0.5 + 0.25 * k);
    eq->setChildDataFromVariant(Active, k % 3 != 0);
    return eq;
}

// Every channel the description allows, every value away from its default and different between channels, and
// every crosspoint of the matrix set.
inline void fillPreset(DevicePreset &preset)
{
    // Has to come first: the loops below fetch inputs and outputs by index and expect all 24 to
    // exist.
    setChannels(preset, MaxChannels, MaxChannels);
    preset.setName(QStringLiteral("Round trip"));
    preset.setPresetTypeId(0x2A05);
    TreeItem *device = preset.deviceItem();
    device->setChildDataFromVariant(Samplerate, 96000);
    for (int i = 0; i < MaxChannels; ++i) {
        TreeItem *in = preset.inputItem(i);
        in->setChildDataFromVariant(Name, QStringLiteral("Mic %1").arg(i + 1));
        in->setChildDataFromVariant(Gain, -20.5 + i);
        in->setChildDataFromVariant(Delay, 10 * i);
        // The flags use different divisors, so their patterns differ over the channels and a flag
        // stored in the place of another is noticed.
        in->setChildDataFromVariant(Mute, i % 2 == 0);
        in->setChildDataFromVariant(PhaseInversion, i % 3 == 0);
        in->setChildDataFromVariant(PhantomPower, i % 4 == 0);
        in->setChildDataFromVariant(Highpass, i % 5 == 0);
        in->setChildDataFromVariant(Attenuate, i % 2 == 1);
        in->setChildDataFromVariant(AutoRange, i % 3 == 1);
        in->setChildDataFromVariant(Hardwareinput, i);
        in->setChildDataFromVariant(Sensitivity, -10 + 0.5 * i);
        // The limits stay on either side of the sensitivity: the minimum lies between -19.5 and
        // -18, the maximum between 18 and 19.5, and the sensitivity runs from -10 to 1.5.
        in->setChildDataFromVariant(SensitivityMin, -19.5 + 0.5 * (i % 4));
        in->setChildDataFromVariant(SensitivityMax, 19.5 - 0.5 * (i % 4));
        // Runs through 0 to 15, the values that fit into 4 bits.
        in->setChildDataFromVariant(Automixer, i % 16);
        in->setChildDataFromVariant(AutomixerSolo, i % 4 == 2);
        in->setChildDataFromVariant(Installed, i % 5 != 4);
        // 40000 and more exceeds a signed 16-bit number but fits an unsigned one; the controllers
        // below use 65000 and 65001 in the same way.
        in->setChildDataFromVariant(SettingsLibId, 40000 + i);
        in->setChildDataFromVariant(GroupId, i % 5);
        // The number of EQs runs from 0 to 8 and starts again: input 8 has all 8, input 9 none.
        // Adding i to k gives neighbouring inputs different first EQs.
        for (int k = 0; k < i % (InputEqs + 1); ++k)
            addEq(in, k + i);
        // Fetched, not created: this relies on the description giving each input a compressor from
        // the start, as it does for the limiters of the outputs.
        TreeItem *compressor = in->child(Compressor, 0);
        compressor->setChildDataFromVariant(Attack, 5 + i);
        compressor->setChildDataFromVariant(Release, 300 + 7 * i);
        compressor->setChildDataFromVariant(Threshold, -30.5 + i);
        compressor->setChildDataFromVariant(Active, i % 2 == 1);
        compressor->setChildDataFromVariant(AutoGainFlag, i % 3 == 2);
        compressor->setChildDataFromVariant(Ratio, 2 + i % 10);
    }
    for (int o = 0; o < MaxChannels; ++o) {
        TreeItem *out = preset.outputItem(o);
        out->setChildDataFromVariant(Name, QStringLiteral("Zone %1").arg(o + 1));
        out->setChildDataFromVariant(Gain, -40 + o * 1.5);
        out->setChildDataFromVariant(Delay, 1000 + o);
        out->setChildDataFromVariant(Impedance, 4 + o * 0.25);
        out->setChildDataFromVariant(Maxw, 100 * (o + 1));
        out->setChildDataFromVariant(Mute, o % 3 == 0);
        out->setChildDataFromVariant(PhaseInversion, o % 2 == 0);
        // Shifted by 5, so that no output is assigned to its own index: output 0 gets 5 and output
        // 23 gets 28.
        out->setChildDataFromVariant(Hardwareoutput, (o + 5) % 32);
        out->setChildDataFromVariant(Installed, o % 4 != 3);
        out->setChildDataFromVariant(SettingsLibId, 100 + o);
        // Counts down from 8 to 0, against the direction of the inputs, so both ends of the range
        // occur.
        out->setChildDataFromVariant(GroupId, 8 - o % 9);
        // 0 to 10 EQs, so output 10 fills all its slots and output 11 has none. The step of 2
        // gives only even k on even outputs and odd k on odd ones, so each output has a single EQ
        // type.
        for (int k = 0; k < o % (OutputEqs + 1); ++k)
            addEq(out, 2 * k + o);
        TreeItem *peak = out->child(Peaklimiter, 0);
        peak->setChildDataFromVariant(AttackRate, 30 + o);
        peak->setChildDataFromVariant(ReleaseRate, 1.25 + o);
        peak->setChildDataFromVariant(Powerthreshold, 200 + 10 * o);
        peak->setChildDataFromVariant(Lookahead, o % 2 == 0);
        peak->setChildDataFromVariant(Active, o % 3 != 0);
        TreeItem *rms = out->child(Rmslimiter, 0);
        rms->setChildDataFromVariant(Timeconstant, 2 + o);
        rms->setChildDataFromVariant(ReleaseRate, 3.5 + o);
        rms->setChildDataFromVariant(Powerthreshold, 150 + 10 * o);
        rms->setChildDataFromVariant(Active, o % 2 == 1);
    }
    for (int c = 0; c < 2; ++c) {
        TreeItem *control = device->child(OpenMicControl, c);
        control->setChildDataFromVariant(Nr, 3 + c);
        control->setChildDataFromVariant(Active, c == 0);
        control->setChildDataFromVariant(AutoMute, c == 1);
        control->setChildDataFromVariant(ActivityDiscriminator, true);
        control->setChildDataFromVariant(TimeToRise, 20 + c);
        control->setChildDataFromVariant(TimeToFall, 800 + c);
        control->setChildDataFromVariant(TimeToRiseSolo, 7 + c);
        control->setChildDataFromVariant(TimeToFallSolo, 1500 + c);
        control->setChildDataFromVariant(ActivityThreshold, -45 + c);
        control->setChildDataFromVariant(MuteThreshold, -70 + c);
        control->setChildDataFromVariant(GainInactiveMic, -20 + c);
        control->setChildDataFromVariant(ThresholdIncPerMic, 6 + c);
        control->setChildDataFromVariant(ActivityThresholdSolo, -35 + c);
        control->setChildDataFromVariant(SettingsLibId, 65000 + c);
    }
    RoutingMatrix *matrix = preset.routingMatrix();
    for (int i = 0; i < MaxChannels; ++i) {
        for (int o = 0; o < MaxChannels; ++o) {
            // Input 1 and output 3 give 3 and are excluded, with 0.0 as the fourth argument. Input
            // 1 and output 2 are not: they get -5, (31 + 34) / 1000 = 0.065 and false, since 1 + 2
            // is divisible by 3. The fourth argument stays at or below 0.51.
            const bool excluded = (i * o) % 7 == 3;
            matrix->setData(i, o, -double((i + 2 * o) % 64), excluded ? 0.0 : ((i * 31 + o * 17) % 511) / 1000.0,
                            (i + o) % 3 != 0, excluded);
        }
    }
}

// Tags that the image carries one way only: written, never read back.
inline bool isWrittenOnly(const QString &tag)
{
    return tag == Extgain || tag == Maxv || tag == Ignoredbypowerlimiter;
}

// Every leaf value of the tree by address text: numbers and enumerations as their device integers, so that values
// that only changed type (an integer read back as a double) compare equal.
inline QMap<QString, QString> snapshot(const DevicePreset &preset, bool withWrittenOnly = true)
{
    // Keyed by address, so an item that is missing or extra makes two maps differ just as a
    // changed value does.
    QMap<QString, QString> values;
    const QList<TreeItem *> leaves = TreeItemHelper::filterSubtree(
        preset.rootItem(), [](const TreeItem *item) { return item->description()->isLeaf(); });
    for (const TreeItem *leaf : leaves) {
        // To be left out when a preset read back is compared with its source, as these values
        // cannot return from the image.
        if (!withWrittenOnly && isWrittenOnly(leaf->xmlTag()))
            continue;
        values.insert(preset.addressForItem(leaf).toString(),
                      leaf->hasBinaryExportValue() ? QString::number(leaf->binaryExportValue())
                                                   : leaf->data().toString());
    }
    return values;
}

} // namespace SorrelbyTest
