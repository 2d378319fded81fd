/*
 * Checks that writing the crossover type of a preset or the limiter type of an output adapts the
 * values that depend on it. The tests put a preset into a known state, write the type through
 * writeValue and read the results back, often with batch addresses that collect a value from each
 * output or filter. A change shows only where the starting state differs from the expected one, so
 * mixed flags and unequal targets are set up first. The limiter test runs over a table of types.
 */
#include "zubtestproject.h"

#include "support/logcapture.h"

#include "preset/qelexception.h"

#include <gtest/gtest.h>

namespace test_zubtypeadaptation {

namespace {

using namespace TuvTags;
// The tag: the class Device may be declared too where this file is compiled with its neighbours.
using TuvTags::Device;
using Wildcard = TreeItemBatchAddress::Wildcard;
using ZubTestPresets::empty;
using ZubTestPresets::setDirect;

TreeItemBatchAddress everyFir(QLatin1String tag)
{
    return TreeItemBatchAddress {Device, Output, Wildcard {}, CrossoverFir, tag};
}

const TreeItemBatchAddress everyFilterActive {Device, Output, Wildcard {}, Filter, Wildcard {}, Active};
const TreeItemAddress xoverType {Device, XoverType};

// Four outputs with two IIR filters each (the first active), crossover FIRs off, different target values and
// user-configurable IIRs.
std::unique_ptr<DevicePreset> fourWay()
{
    std::unique_ptr<DevicePreset> preset = empty(6500);
    preset->setNOutputs(4);
    // Unequal, like the delays 3, 4, 5 and 6 below, so that tying the outputs together shows: all
    // of them end up with output 0's 100 and 3.
    const QList<double> spls {100, 95, 90, 92};
    for (int k = 0; k < 4; ++k) {
        const TreeItemAddress output = outputAddress(k);
        preset->setNChildren(output, Filter, 2);
        preset->setNChildren(output, Eq, 1);
        setDirect(preset.get(), output.child(QStringLiteral("filter/active")), true);
        setDirect(preset.get(), output.child(CrossoverFir).child(TargetSpl), spls.at(k));
        setDirect(preset.get(), output.child(CrossoverFir).child(TargetDelay), 3.0 + k);
        preset->writeValue(output.child(IsSpecial), true);
        preset->writeValue(output.child(IirsConfigurable), true);
    }
    return preset;
}

QVector<bool> bools(const DevicePreset *preset, const TreeItemBatchAddress &address)
{
    return readBoolValues(preset, address);
}

TEST(ZubXoverTypeAdaptation, FirWithSpeakerCompensationTiesTheTargetsAndTakesOverFromTheIirs)
{
    const auto preset = fourWay();
    preset->writeValue(xoverType, Zub::XoverFirWithCompensation);

    EXPECT_EQ(preset->readValue(xoverType).toInt(), 2);
    EXPECT_EQ(readValues(preset.get(), everyFir(TargetSpl)), QVariantList({100.0, 100.0, 100.0, 100.0}));
    EXPECT_EQ(readValues(preset.get(), everyFir(TargetDelay)), QVariantList({3.0, 3.0, 3.0, 3.0}));
    EXPECT_TRUE(preset->readValue(TreeItemAddress {Device, SplLocked}).toBool());
    EXPECT_TRUE(preset->readValue(TreeItemAddress {Device, DelayLocked}).toBool());
    EXPECT_EQ(bools(preset.get(), everyFir(Active)), QVector<bool>(4, true));
    EXPECT_EQ(bools(preset.get(), everyFir(IrWindowing)), QVector<bool>(4, true));
    EXPECT_EQ(bools(preset.get(), everyFir(EqualizeMeasurement)), QVector<bool>(4, true));
    // The crossover moves to the FIRs, so the four filters that fourWay switched on have to be off
    // as well.
    EXPECT_EQ(bools(preset.get(), everyFilterActive), QVector<bool>(8, false));
    // IIRs no longer configurable, and so no EQ or filter is special.
    EXPECT_EQ(bools(preset.get(), {Device, Output, Wildcard {}, IirsConfigurable}), QVector<bool>(4, false));
    EXPECT_EQ(bools(preset.get(), {Device, Output, Wildcard {}, Eq, Wildcard {}, IsSpecial}), QVector<bool>(4, false));
    EXPECT_EQ(bools(preset.get(), {Device, Output, Wildcard {}, Filter, Wildcard {}, IsSpecial}),
              QVector<bool>(8, false));
}

TEST(ZubXoverTypeAdaptation, FirWithoutSpeakerCompensationDoesNotEqualiseTheMeasurement)
{
    const auto preset = fourWay();
    // Switched on for one output first, so that the check below sees the flag being cleared and
    // not merely left off.
    setDirect(preset.get(), TreeItemAddress {Device, Output, 2, CrossoverFir, EqualizeMeasurement}, true);
    // The type can be written by its text as well as by its enumerator; it reads back as a number,
    // here 1.
    preset->writeValue(xoverType, QStringLiteral("FIR (no Speaker Compensation)"));
    EXPECT_EQ(preset->readValue(xoverType).toInt(), 1);
    EXPECT_EQ(bools(preset.get(), everyFir(EqualizeMeasurement)), QVector<bool>(4, false));
    EXPECT_EQ(bools(preset.get(), everyFir(Active)), QVector<bool>(4, true));
    EXPECT_EQ(readValues(preset.get(), everyFir(TargetSpl)), QVariantList({100.0, 100.0, 100.0, 100.0}));
}

TEST(ZubXoverTypeAdaptation, IirAndOffSwitchTheCrossoverFirsOff)
{
    for (const QVariant &type : {QVariant(Zub::XoverIir), QVariant(QStringLiteral("IIR"))}) {
        const auto preset = fourWay();
        // Goes through the FIR type first, because fourWay starts with the crossover FIRs off and
        // there would be nothing to switch off. This also turns all eight filters off.
        preset->writeValue(xoverType, Zub::XoverFirWithCompensation);
        // Makes one of the eight filter flags differ, so that the comparison after the write
        // notices both a filter switched on and one switched off.
        setDirect(preset.get(), TreeItemAddress {Device, Output, 1, Filter, 1, Active}, true);
        const QVector<bool> filters = bools(preset.get(), everyFilterActive);
        preset->writeValue(xoverType, type);
        EXPECT_EQ(bools(preset.get(), everyFir(Active)), QVector<bool>(4, false));
        EXPECT_EQ(bools(preset.get(), everyFilterActive), filters);
    }

    const auto preset = fourWay();
    preset->writeValue(xoverType, Zub::XoverIir);
    // The type is IIR at this point, yet a single FIR can be switched on by hand. Off has to clear
    // that one too, along with the four filters still active from fourWay.
    preset->writeValue(TreeItemAddress {Device, Output, 0, CrossoverFir, Active}, true);
    preset->writeValue(xoverType, Zub::XoverOff);
    EXPECT_EQ(bools(preset.get(), everyFir(Active)), QVector<bool>(4, false));
    EXPECT_EQ(bools(preset.get(), everyFilterActive), QVector<bool>(8, false));
    EXPECT_EQ(bools(preset.get(), {Device, Output, Wildcard {}, IirsConfigurable}), QVector<bool>(4, false));
}

TEST(ZubXoverTypeAdaptation, CustomChangesNothingButTheType)
{
    const auto preset = fourWay();
    const std::unique_ptr<DevicePreset> before(preset->clone());
    preset->writeValue(xoverType, Zub::XoverCustom);
    EXPECT_EQ(preset->readValue(xoverType).toInt(), 4);
    // These are values that the FIR type with compensation settles, so a custom type that ran the
    // same adaptation would be noticed here.
    for (const TreeItemBatchAddress &values :
         {everyFir(Active), everyFir(TargetSpl), everyFir(TargetDelay), everyFir(IrWindowing), everyFilterActive,
          TreeItemBatchAddress {Device, Output, Wildcard {}, IirsConfigurable},
          TreeItemBatchAddress {Device, Output, Wildcard {}, Filter, Wildcard {}, IsSpecial},
          TreeItemBatchAddress {Device, DelayLocked}, TreeItemBatchAddress {Device, SplLocked}}) {
        EXPECT_EQ(readValues(preset.get(), values), readValues(before.get(), values));
    }
}

TEST(ZubXoverTypeAdaptation, WorksOnPresetsWithoutIirsOrConfigurability)
{
    // The DSP module's outputs have no IIR filters and no configurability flags.
    const auto preset = empty(2000);
    preset->setNOutputs(3);
    // Only output 1 gets a target delay here. The others keep 5.0 from the empty preset, and
    // output 0's 5.0 wins over the 8.0, so the shared value is not the largest.
    setDirect(preset.get(), TreeItemAddress {Device, Output, 1, CrossoverFir, TargetDelay}, 8.0);
    preset->writeValue(xoverType, Zub::XoverFirWithCompensation);
    EXPECT_EQ(bools(preset.get(), everyFir(Active)), QVector<bool>(3, true));
    EXPECT_EQ(readValues(preset.get(), everyFir(TargetDelay)), QVariantList({5.0, 5.0, 5.0}));
    // Off also switches IIR filters off; with none present the write still has to go through.
    preset->writeValue(xoverType, Zub::XoverOff);
    EXPECT_EQ(bools(preset.get(), everyFir(Active)), QVector<bool>(3, false));
}

struct LimiterCase
{
    int type;
    // Active flags of peak 0, peak 0's band, peak 1, peak 1's band, RMS 0, its band, RMS 1, its band.
    QVector<bool> active;
    // Expected LimiterConfigurable after the write; it is true before each one.
    bool configurable;
};

class ZubLimiterTypeAdaptation : public testing::TestWithParam<LimiterCase>
{
};

// Returns the eight flags in the order of LimiterCase::active: peak limiters before RMS limiters,
// and for each limiter its own flag before that of its band filter. The band of RMS 0, for
// example, is at index 5.
QVector<bool> limiterFlags(const DevicePreset *preset, int output)
{
    QVector<bool> flags;
    for (QLatin1String kind : {BandPeaklimiter, BandRmslimiter}) {
        for (int i = 0; i < 2; ++i) {
            const TreeItemAddress limiter = outputAddress(output).child(kind, i);
            flags << preset->readValue(limiter.child(Active)).toBool()
                  << preset->readValue(limiter.child(QStringLiteral("eq/active"))).toBool();
        }
    }
    return flags;
}

TEST_P(ZubLimiterTypeAdaptation, SwitchesTheBandLimitersForTheType)
{
    const LimiterCase c = GetParam();
    const auto preset = empty(6500);
    preset->setNOutputs(2);
    // Band filters on and off alternately, so that what stays and what changes both show.
    const QVector<bool> start {false, true, true, false, false, true, true, false};
    for (int k = 0; k < 2; ++k) {
        int i = 0;
        for (QLatin1String kind : {BandPeaklimiter, BandRmslimiter}) {
            // The index i moves on by two per limiter and runs on across both kinds: peak 0 takes
            // flags 0 and 1, peak 1 takes 2 and 3, RMS 0 starts at 4.
            for (int n = 0; n < 2; ++n, i += 2) {
                const TreeItemAddress limiter = outputAddress(k).child(kind, n);
                setDirect(preset.get(), limiter.child(Active), start.at(i));
                setDirect(preset.get(), limiter.child(QStringLiteral("eq/active")), start.at(i + 1));
            }
        }
        setDirect(preset.get(), outputAddress(k).child(LimiterConfigurable), true);
    }

    // Has to exist before the write, since the adaptation message is logged during it.
    LogCapture log;
    // Type 7 makes writeValue throw, but the checks below still apply: the message is logged, and
    // the flags and LimiterConfigurable stay as they were.
    if (c.type == 7)
        EXPECT_THROW(preset->writeValue(outputAddress(1).child(LimiterType), c.type), IllegalItemData);
    else
        preset->writeValue(outputAddress(1).child(LimiterType), c.type);

    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Adapting preset to limiter type %1").arg(c.type)));
    EXPECT_EQ(limiterFlags(preset.get(), 1), c.active);
    EXPECT_EQ(preset->readValue(outputAddress(1).child(LimiterConfigurable)).toBool(), c.configurable);
    // The other output is left alone.
    EXPECT_EQ(limiterFlags(preset.get(), 0), start);
    EXPECT_TRUE(preset->readValue(outputAddress(0).child(LimiterConfigurable)).toBool());
}

// Type 0 leaves just the first peak and the first RMS limiter on, with the band filters off; type
// 1 switches everything on. Type 3 turns the limiters off and leaves the band filters as they
// started. Types 2 and 7 both end with the starting flags and differ in LimiterConfigurable, which
// 2 clears and 7 keeps.
INSTANTIATE_TEST_SUITE_P(ZubLimiterTypeAdaptation, ZubLimiterTypeAdaptation,
                         testing::Values(LimiterCase {0, {true, false, false, false, true, false, false, false}, true},
                                         LimiterCase {1, QVector<bool>(8, true), false},
                                         LimiterCase {2, {false, true, true, false, false, true, true, false}, false},
                                         LimiterCase {3, {false, true, false, false, false, true, false, false}, false},
                                         // Not a limiter type: logged, and the write itself is refused.
                                         LimiterCase {7, {false, true, true, false, false, true, true, false}, true}));

} // namespace

} // namespace test_zubtypeadaptation
