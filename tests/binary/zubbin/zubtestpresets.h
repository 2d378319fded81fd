/*
 * Builds a complete device preset through the description-driven item tree, so that an image
 * written from it can be read back and compared value by value. richPreset does the work: for each
 * kind of item it sets the number of children first and then fills them through set, addEq,
 * addFilter and setFir. set passes over tags that a description lacks, which lets one builder
 * serve different descriptions. Many values depend on the channel or band index, so exchanged
 * channels would not compare equal. The 16-bit helpers at the end read and patch raw little-endian
 * bytes.
 */
#pragma once

// Presets of the amplifier family that the image tests write and read: built item by item on the embedded
// descriptions, with every value the images carry set away from its default.

#include "binary/shared/imagebytes.h"
#include "preset/devicepreset.h"
#include "preset/floatvector.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"

#include <QString>
#include <QVariant>
#include <QtEndian>

#include <cmath>
#include <memory>

namespace ZubTestPresets {

using namespace TuvTags;
using ImageBytes::failureOf;
using ImageBytes::putU32;
using ImageBytes::u32At;

// The function-local static is built on the first call and lives until the program ends, so its
// address stays valid for presets built on it.
inline const PresetDescription &amplifier()
{
    static const PresetDescription description(QStringLiteral(":/config"));
    return description;
}

inline const PresetDescription &dolk()
{
    static const PresetDescription description(QStringLiteral(":/dolkconfig"));
    return description;
}

// Sets child index of the tag, when the item's description has such a child.
inline void set(TreeItem *item, QLatin1String tag, const QVariant &value, int index = 0)
{
    // A tag the description lacks is passed over without a message. Where the tag is known, the
    // child must already exist at the index, because the result of child() is dereferenced at
    // once.
    if (item->description()->hasChild(tag))
        item->child(tag, index)->setDataFromVariant(value);
}

// Creates a further Eq child per call instead of changing an existing one, so two calls with the
// same values yield two EQs.
inline TreeItem *addEq(TreeItem *parent, const char *type, double gain, double frequency, double quality, bool active,
                       bool special)
{
    TreeItem *eq = parent->createChild(Eq);
    set(eq, Eqtype, QString::fromLatin1(type));
    set(eq, Gain, gain);
    set(eq, Frequency, frequency);
    set(eq, Quality, quality);
    set(eq, Active, active);
    set(eq, IsSpecial, special);
    return eq;
}

// order and maxOrder come in as numbers but are stored as text, 4 as "4". Leaving out the last two
// arguments gives an ordinary filter with a maximum order of 4.
inline TreeItem *addFilter(TreeItem *output, const char *type, const char *characteristic, int order, double frequency,
                           bool active, bool special = false, int maxOrder = 4)
{
    TreeItem *filter = output->createChild(Filter);
    set(filter, Filtertype, QString::fromLatin1(type));
    set(filter, Characteristic, QString::fromLatin1(characteristic));
    set(filter, Order, QString::number(order));
    set(filter, Frequency, frequency);
    set(filter, Active, active);
    set(filter, IsSpecial, special);
    set(filter, MaxOrder, QString::number(maxOrder));
    return filter;
}

// Coefficients with signs, magnitudes from large to denormal, and a different pattern per seed.
inline FloatVector coefficients(int n, int seed)
{
    FloatVector fir(n);
    // The exponent runs from 0 down to -39 and starts over at i = 40. For seed 0 the first value
    // is sin(0.37), about 0.36; at i = 38 and 39 the factors 1e-38 and 1e-39 lie below the
    // smallest normal float, about 1.18e-38, which gives the denormals. With n = 0 the loop does
    // not run and the vector stays empty.
    for (int i = 0; i < n; ++i)
        fir[i] = float(std::sin(0.37 * (i + 1) * (seed + 1)) * std::pow(10.0, -(i % 40)));
    return fir;
}

inline void setFir(TreeItem *output, const FloatVector &fir)
{
    // Goes to the child directly instead of through set, so the output's description must have a
    // Fir child.
    output->child(Fir, 0)->setDataFromVariant(QVariant::fromValue(fir));
}

// A preset with every carried value set: the given inputs and outputs, each output with a FIR of the given length,
// special and ordinary EQs, a special, an active and an inactive filter, band limiters and a crossover record, and
// as many hardware outputs as the description allows up to the outputs.
inline std::unique_ptr<DevicePreset> richPreset(const PresetDescription &description, int presetTypeId, int nInputs,
                                                int nOutputs, int nTaps)
{
    auto preset = std::make_unique<DevicePreset>(&description);
    preset->setPresetTypeId(presetTypeId);
    preset->setName(QStringLiteral("Rich preset %1").arg(presetTypeId));
    TreeItem *device = preset->deviceItem();
    set(device, Samplerate, QStringLiteral("96000"));
    set(device, AutoPreDelay, true);
    set(device, AnalogGain, 6.5);
    set(device, AesGain, -3.0);
    set(device, UltimoGain, -10.0);
    set(device, FallbackToAes, true);
    set(device, FallbackToAnalog, false);
    // Not carried: the image's gain field stays 0 (-80 dB) and reads back as "Custom".
    set(device, Gain, -80.0);
    set(device, XoverType, QStringLiteral("Custom"));

    preset->setNChildren(deviceAddress(), Input, nInputs);
    if (device->description()->hasChild(StereoLink)) {
        // One link fewer than inputs, capped at what the description allows: 4 inputs give up to 3
        // links, set on, off, on.
        const int nLinks = qMin(nInputs - 1, device->description()->connectionTo(StereoLink).maxCount);
        preset->setNChildren(deviceAddress(), StereoLink, nLinks);
        for (int l = 0; l < nLinks; ++l)
            set(device, StereoLink, l % 2 == 0, l);
    }
    for (int i = 0; i < nInputs; ++i) {
        // The values follow the index: input 0 gets delay 3 and gain 0, input 1 gets 13 and -2.5.
        // Input 1 is both muted and inverted, while input 3 is only muted, so the two flags can be
        // told apart from four inputs on.
        TreeItem *input = preset->inputItem(i);
        set(input, Delay, 10 * i + 3);
        set(input, Gain, -2.5 * i);
        set(input, Mute, i % 2 == 1);
        set(input, PhaseInversion, i == 1);
        set(input, Inputtype, QStringLiteral("Analog2"));
        // Special EQs first: reading gives them back in slot order.
        addEq(input, "Bell", -6.0, 1000.0 + i, 1.41, true, true);
        // Active and special vary independently. This one is special but inactive; the inactive
        // ordinary case comes with the outputs' "Low Pass 12".
        addEq(input, "Low Shelf 12", 3.5, 80.0, 0.7, false, true);
        addEq(input, "Allpass 6", 0.0, 12000.0, 2.0, true, false);
        addEq(input, "High Pass 12", 12.0, 25.0, 0.5, true, false);
    }

    // The outputs must exist before outputItem can hand them out in the loop below.
    preset->setNOutputs(nOutputs);
    for (int o = 0; o < nOutputs; ++o) {
        // Mute and phase inversion are opposites here: output 0 is muted and not inverted, output
        // 1 inverted and not muted. A reader that mixes up the two flags is noticed on any output.
        TreeItem *output = preset->outputItem(o);
        set(output, Delay, 200 + o);
        set(output, PostFirDelay, 50 + o);
        set(output, PreFirDelay, 150);
        set(output, Gain, -1.5 * o);
        set(output, Extgain, 12.5);
        set(output, Maxv, 45.5);
        set(output, Maxw, 800.0 + o);
        set(output, Impedance, 8.0);
        set(output, MeasurementId, 7 + o);
        set(output, Inputtype, QStringLiteral("Aes1"));
        set(output, Mute, o % 2 == 0);
        set(output, PhaseInversion, o % 2 == 1);
        set(output, Ignoredbypowerlimiter, true);
        set(output, IsSpecial, o == 0);
        set(output, LimiterConfigurable, true);
        set(output, LimiterType, QStringLiteral("2 Band"));
        // The output index is the seed, so the outputs carry different coefficients. With nTaps =
        // 0 the FIR is set to an empty vector.
        setFir(output, coefficients(nTaps, o));

        addEq(output, "Bell", 4.0, 250.0 * (o + 1), 3.0, true, true);
        addEq(output, "High Shelf 6", -4.5, 8000.0, 0.9, true, false);
        addEq(output, "Low Pass 12", 0.0, 18000.0, 0.7, false, false);
        addFilter(output, "High Pass", "Linkwitz-Riley", 4, 80.0, true, true, 4);
        addFilter(output, "Low Pass", "Butterworth", 3, 2500.0, true);
        addFilter(output, "Low Pass", "Bessel", 2, 600.0, false);

        // The limiter bands are not created here: the loop runs over those the output already has,
        // and does nothing if there are none. Band 0 is active without lookahead, band 1 has
        // lookahead but is inactive.
        for (int j = 0; j < output->childCountByXmlTag(BandPeaklimiter); ++j) {
            TreeItem *limiter = output->child(BandPeaklimiter, j);
            TreeItem *eq = limiter->child(Eq, 0);
            set(eq, Eqtype, QStringLiteral("Low Pass 12"));
            set(eq, Frequency, 120.0 + j);
            set(eq, Quality, 0.7);
            set(eq, Active, true);
            set(limiter, AttackRate, 300.0 + j);
            set(limiter, ReleaseRate, 12.25);
            set(limiter, Powerthreshold, 400.0 + o);
            set(limiter, Active, j == 0);
            set(limiter, Lookahead, j == 1);
        }
        // Here the limiter's own Active is set on each band, while its EQ is active on band 1
        // only, which keeps the two flags distinguishable.
        for (int j = 0; j < output->childCountByXmlTag(BandRmslimiter); ++j) {
            TreeItem *limiter = output->child(BandRmslimiter, j);
            TreeItem *eq = limiter->child(Eq, 0);
            set(eq, Eqtype, QStringLiteral("High Pass 12"));
            set(eq, Frequency, 3000.0 + j);
            set(eq, Active, j == 1);
            set(limiter, Timeconstant, 20 + j);
            set(limiter, ReleaseRate, 3.5);
            set(limiter, Powerthreshold, 150.0);
            set(limiter, Active, true);
        }

        // Characteristic, Order and Frequency occur twice in the record. Index 0 gets Butterworth,
        // "2" and 90, index 1 gets Linkwitz-Riley, "8" and 1200 + o, so swapped entries would
        // show.
        TreeItem *crossover = output->child(CrossoverFir, 0);
        set(crossover, Active, true);
        set(crossover, LowPassOnly, o == 1);
        set(crossover, Characteristic, QStringLiteral("Butterworth"), 0);
        set(crossover, Characteristic, QStringLiteral("Linkwitz-Riley"), 1);
        set(crossover, Order, QStringLiteral("2"), 0);
        set(crossover, Order, QStringLiteral("8"), 1);
        set(crossover, Frequency, 90.0, 0);
        set(crossover, Frequency, 1200.0 + o, 1);
        set(crossover, TargetDelay, 7.5);
        // Without coefficients the image has no taps to give back.
        if (nTaps > 0)
            set(crossover, Taps, nTaps);
        set(crossover, SmoothingOctFraction, 6);
        set(crossover, EqualizeMeasurement, false);
        set(crossover, TargetSpl, 20.0);
        set(crossover, IrWindowing, false);
        set(crossover, UseOptimizer, true);
        set(crossover, AlgorithmId, 3);
    }

    if (device->description()->hasChild(Hardwareoutput)) {
        const int nHardwareoutputs = qMin(nOutputs, device->description()->connectionTo(Hardwareoutput).maxCount);
        preset->setNChildren(deviceAddress(), Hardwareoutput, nHardwareoutputs);
        for (int i = 0; i < nHardwareoutputs; ++i) {
            TreeItem *hardwareoutput = device->child(Hardwareoutput, i);
            set(hardwareoutput, OutputMap, i == 0 ? -1 : nOutputs - i);
            set(hardwareoutput, PhaseInversion, i % 2 == 1);
        }
    }
    return preset;
}

// The offset is not checked: two bytes must be present from there on. The offset need not be even.
inline quint16 u16At(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint16>(bytes.constData() + offset);
}

// Overwrites two existing bytes and does not grow the array. data() detaches first, so other
// copies sharing the same buffer keep their contents.
inline void putU16(QByteArray &bytes, int offset, quint16 value)
{
    qToLittleEndian<quint16>(value, bytes.data() + offset);
}

} // namespace ZubTestPresets
