/*
 * Checks the figures an AmplifierCharacteristic gives for a device type and bridging mode: power
 * into a load, gains, converter levels, maximum voltage and the routing of the hardware outputs.
 * Most tests go through selected(), which builds a fresh object on the shared application
 * repository and then picks the module, so no selection carries over between cases. Three
 * parameterised suites run tables of cases, and the plain tests cover the start state, fallbacks,
 * missing entries and bad input. The expected numbers are literals, so a change to the amplifier
 * data has to be matched here.
 */
#include "applicationrepository.h"

#include "presetlogic/amplifiercharacteristic.h"

#include <QVariant>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using ApplicationRepository::repository;

// The callers pass plain ints as mode, so Zub::BridgingMode has to stay convertible from int. A
// pair without an entry does not fail here; it falls back to single ended or ends with no outputs.
AmplifierCharacteristic selected(int deviceType, Zub::BridgingMode mode)
{
    AmplifierCharacteristic characteristic(&repository());
    characteristic.setModuleType(deviceType, mode);
    return characteristic;
}

TEST(AmplifierCharacteristic, StartsWithTheFirstAmplifierSingleEnded)
{
    const AmplifierCharacteristic characteristic(&repository());
    EXPECT_EQ(characteristic.nOutputs(), 2);
    EXPECT_DOUBLE_EQ(characteristic.minImpedance(0), 2.0);
    EXPECT_DOUBLE_EQ(characteristic.voltageGain_dB(1), 26.0);
    EXPECT_DOUBLE_EQ(characteristic.power(0, 8), 245.0);
    EXPECT_FALSE(characteristic.isUserAmp());
    EXPECT_FALSE(characteristic.isUserDac());
}

struct PowerCase
{
    int deviceType;
    int mode;
    // Counted from zero after bridging, not by hardware position: type 137 in mode 2 has outputs 0
    // to 2 but six routing positions.
    int output;
    double impedance;
    double watts;
};

class AmplifierCharacteristicPower : public testing::TestWithParam<PowerCase>
{
};

TEST_P(AmplifierCharacteristicPower, FollowsThePowerPointsLinearInConductance)
{
    const PowerCase c = GetParam();
    // The tolerance is tight enough to tell the segments apart: for type 136 at 3 ohms, extending
    // the segment above 4 ohms gives 653.33 W, while interpolating between 2.7 and 4 ohms would
    // give about 652.69 W.
    EXPECT_NEAR(selected(c.deviceType, c.mode).power(c.output, c.impedance), c.watts, 0.005)
        << c.deviceType << "/" << c.mode << " at " << c.impedance << " ohms";
}

// Power is a straight line over 1/impedance. Type 128 in mode 1 has 1050 W at 4 ohms (0.25 S) and
// 900 W at 8 ohms (0.125 S), a slope of 1200 W per siemens, so 2 ohms (0.5 S) gives 1050 + 0.25 *
// 1200 = 1350 W. Above the last point the voltage is held, so 16 ohms takes half of 900 W.
INSTANTIATE_TEST_SUITE_P(
    AmplifierCharacteristic, AmplifierCharacteristicPower,
    testing::Values(
        // Three points: at a point, between the first two (from the segment above), below, between, above.
        PowerCase {136, 0, 0, 2.7, 725.0}, PowerCase {136, 0, 0, 4, 490.0}, PowerCase {136, 0, 0, 3, 653.3333},
        PowerCase {136, 0, 0, 2, 978.0769}, PowerCase {136, 0, 0, 6, 326.6667}, PowerCase {136, 0, 3, 16, 122.5},
        // Two points: the segment extended below the table, constant voltage above it.
        PowerCase {128, 1, 0, 4, 1050.0}, PowerCase {128, 1, 0, 8, 900.0}, PowerCase {128, 1, 0, 2, 1350.0},
        PowerCase {128, 1, 0, 16, 450.0}, PowerCase {129, 0, 0, 6, 533.3333}, PowerCase {129, 0, 1, 3, 1066.6667},
        PowerCase {129, 0, 0, 16, 200.0}, PowerCase {138, 0, 1, 4, 420.0}, PowerCase {138, 0, 1, 12, 153.3333},
        PowerCase {138, 0, 1, 32, 60.0},
        // One point: constant voltage on both sides.
        PowerCase {129, 1, 0, 4, 2800.0}, PowerCase {129, 1, 0, 16, 700.0}, PowerCase {137, 2, 1, 8, 5000.0}));

TEST(AmplifierCharacteristic, PowerHasNoInfinityOrNaNToGive)
{
    const AmplifierCharacteristic characteristic = selected(128, 0);
    // Zero, negative and NaN impedances have no usable conductance, and infinity has a conductance
    // of zero, so the result has to be exactly 0 for these four.
    for (double impedance :
         {0.0, -4.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(characteristic.power(0, impedance), 0.0) << impedance;
    // Outside the outputs, and for a user amplifier.
    EXPECT_EQ(characteristic.power(2, 8), 0.0);
    EXPECT_EQ(characteristic.power(-1, 8), 0.0);
    EXPECT_EQ(selected(134, 0).power(0, 8), 0.0);
}

struct EntryCase
{
    int deviceType;
    int mode;
    // The voltage gains of the outputs, one per output.
    std::vector<double> gains;
    // Has to be as long as gains, and so does dacLevels: only the length of gains is compared with
    // nOutputs(), and at() throws on a shorter list.
    std::vector<double> minImpedances;
    std::vector<double> dacLevels;
};

class AmplifierCharacteristicEntries : public testing::TestWithParam<EntryCase>
{
};

TEST_P(AmplifierCharacteristicEntries, ListTheOutputsOfTheConfiguration)
{
    const EntryCase c = GetParam();
    const AmplifierCharacteristic characteristic = selected(c.deviceType, c.mode);
    ASSERT_EQ(characteristic.nOutputs(), int(c.gains.size()));
    EXPECT_TRUE(characteristic.isBridgingModeSupportedForDevice(c.deviceType, c.mode));
    for (int i = 0; i < characteristic.nOutputs(); ++i) {
        EXPECT_DOUBLE_EQ(characteristic.voltageGain_dB(i), c.gains.at(size_t(i))) << i;
        EXPECT_DOUBLE_EQ(characteristic.minImpedance(i), c.minImpedances.at(size_t(i))) << i;
        EXPECT_DOUBLE_EQ(characteristic.dacOut_dBu(i), c.dacLevels.at(size_t(i))) << i;
    }
}

// Bridging joins two outputs into one with twice the voltage. Type 132 has gains of 32, 26 and 26
// dB in mode 0; in mode 1 the last two become one output of 32 dB, 6 dB more, and its minimum
// impedance rises from 4 to 8 ohms.
INSTANTIATE_TEST_SUITE_P(AmplifierCharacteristic, AmplifierCharacteristicEntries,
                         testing::Values(EntryCase {150, 1, {32}, {4}, {10.85}},
                                         EntryCase {132, 0, {32, 26, 26}, {4, 4, 4}, {12.06, 12.06, 12.06}},
                                         EntryCase {132, 1, {32, 32}, {4, 8}, {12.06, 12.06}},
                                         EntryCase {153, 1, {32, 26, 26}, {4, 2, 2}, {10.85, 10.85, 10.85}},
                                         EntryCase {145, 2, {26, 26, 32}, {2, 2, 4}, {10.85, 10.85, 10.85}},
                                         EntryCase {136, 3, {32, 32}, {4, 4}, {10.85, 10.85}},
                                         EntryCase {137, 2, {32, 29.5, 29.5}, {8, 8, 8}, {12.06, 12.06, 12.06}},
                                         EntryCase {147, 0, {26, 26}, {4, 8}, {11.34, 11.34}},
                                         EntryCase {146, 0, {26}, {4}, {11.34}},
                                         EntryCase {148, 0, {26, 26, 26}, {4, 8, 2}, {11.34, 11.34, 10.85}},
                                         EntryCase {149, 1, {26, 26, 32}, {4, 8, 4}, {11.34, 11.34, 10.85}},
                                         EntryCase {151, 1, {32, 26}, {4, 2}, {10.85, 10.85}},
                                         EntryCase {134, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {18.02, 18.02, 18.02, 18.02}},
                                         EntryCase {154, 0, {0, 0, 0, 0}, {0, 0, 0, 0}, {11.25, 11.25, 11.25, 11.25}}));

TEST(AmplifierCharacteristic, KnowsExactlyTheTabledModes)
{
    const AmplifierCharacteristic characteristic(nullptr);
    int entries = 0;
    for (int type = 0; type < 256; ++type) {
        for (int mode = 0; mode < 5; ++mode)
            entries += characteristic.isBridgingModeSupportedForDevice(type, mode) ? 1 : 0;
    }
    // The total catches an entry added or removed anywhere in the scanned range, which the single
    // checks after it could miss. A new device or mode has to raise it.
    EXPECT_EQ(entries, 50);
    EXPECT_TRUE(characteristic.isBridgingModeSupportedForDevice(130, 0));
    EXPECT_FALSE(characteristic.isBridgingModeSupportedForDevice(130, 1));
    EXPECT_FALSE(characteristic.isBridgingModeSupportedForDevice(135, 0));
    EXPECT_FALSE(characteristic.isBridgingModeSupportedForDevice(64, 0));
    EXPECT_TRUE(characteristic.isBridgingModeSupportedForDevice(136, 3));
}

TEST(AmplifierCharacteristic, AModeTheDeviceLacksFallsBackToSingleEnded)
{
    // Type 130 lacks mode 1, so the object takes the one-output entry of mode 0 instead of
    // becoming an empty user amplifier, as a device without entries does.
    const AmplifierCharacteristic characteristic = selected(130, 1);
    EXPECT_EQ(characteristic.nOutputs(), 1);
    EXPECT_DOUBLE_EQ(characteristic.power(0, 4), 2000.0);
    EXPECT_EQ(characteristic.hwOutRouting(), QVector<HwOutRoute>({{0, false}}));
    // The fallback is the plain routing, not the bridged one of the asked mode.
    EXPECT_EQ(selected(129, 3).hwOutRouting(), QVector<HwOutRoute>({{0, false}, {1, false}}));
}

TEST(AmplifierCharacteristic, ADeviceWithoutEntryIsAUserAmplifierAndConverter)
{
    for (const auto &key : {std::pair<int, int> {135, 2}, {0, 0}, {64, 0}, {999, 1}}) {
        const AmplifierCharacteristic characteristic = selected(key.first, key.second);
        EXPECT_EQ(characteristic.nOutputs(), 0) << key.first;
        EXPECT_TRUE(characteristic.isUserAmp());
        EXPECT_TRUE(characteristic.isUserDac());
        EXPECT_EQ(characteristic.minImpedance(0), 0.0);
        EXPECT_EQ(characteristic.voltageGain_dB(0), 0.0);
        EXPECT_EQ(characteristic.dacOut_dBu(0), 0.0);
        EXPECT_EQ(characteristic.maxV(0), 0.0);
        EXPECT_TRUE(characteristic.hwOutRouting().isEmpty());
    }
    // The converter input level is looked up apart from the amplifier entry: types 135 and 0 give
    // 22.88 dBu although they have no outputs, while 64 has neither and gives 0.
    EXPECT_DOUBLE_EQ(selected(135, 2).adcIn_dBu(), 22.88);
    EXPECT_DOUBLE_EQ(selected(0, 0).adcIn_dBu(), 22.88);
    EXPECT_DOUBLE_EQ(selected(64, 0).adcIn_dBu(), 0.0);
    // The correction follows the repository's preset type, tabled or not.
    EXPECT_DOUBLE_EQ(selected(135, 0).maxVCorrection(), 1.1817);
    EXPECT_DOUBLE_EQ(selected(64, 0).maxVCorrection(), 1.0);
    EXPECT_DOUBLE_EQ(selected(0, 0).maxVCorrection(), 1.0);
}

TEST(AmplifierCharacteristic, TheDspModuleHasConverterLevelsButNoAmplifier)
{
    const AmplifierCharacteristic characteristic = selected(134, 0);
    EXPECT_EQ(characteristic.nOutputs(), 4);
    EXPECT_TRUE(characteristic.isUserAmp());
    EXPECT_FALSE(characteristic.isUserDac());
    EXPECT_DOUBLE_EQ(characteristic.dacOut_dBu(3), 18.02);
    EXPECT_EQ(characteristic.minImpedance(0), 0.0);
    EXPECT_DOUBLE_EQ(characteristic.adcIn_dBu(), 28.47);
    EXPECT_DOUBLE_EQ(characteristic.maxVCorrection(), 1.0);
    EXPECT_NEAR(characteristic.maxV(0), 6.1671, 0.0001);
    EXPECT_TRUE(characteristic.hwOutRouting().isEmpty());
}

TEST(AmplifierCharacteristic, MaxVoltageIsTheConverterLevelCorrectedForAmplifierPresets)
{
    const AmplifierCharacteristic characteristic = selected(128, 0);
    EXPECT_DOUBLE_EQ(characteristic.maxVCorrection(), 1.1817);
    // The level in dBu becomes volts through the 0.7746 V reference and is then divided by the
    // correction: 3.487 * 0.7746 / 1.1817 is about 2.286 V.
    EXPECT_DOUBLE_EQ(characteristic.maxV(0), std::pow(10.0, 10.85 / 20) * 0.7746 / 1.1817);
    EXPECT_NEAR(characteristic.maxV(0), 2.2860, 0.0001);
    EXPECT_EQ(characteristic.maxV(2), 0.0);
    // Without a repository nothing is corrected.
    AmplifierCharacteristic bare(nullptr);
    EXPECT_DOUBLE_EQ(bare.maxVCorrection(), 1.0);
    EXPECT_FALSE(bare.isUserAmp());
}

struct RoutingCase
{
    int deviceType;
    int mode;
    // Indexed by hardware position; each entry names the output that feeds the position and
    // whether its polarity is inverted. Empty for types without an amplifier.
    QVector<HwOutRoute> routes;
};

class AmplifierCharacteristicRouting : public testing::TestWithParam<RoutingCase>
{
};

TEST_P(AmplifierCharacteristicRouting, RoutesTheHardwareOutputs)
{
    const RoutingCase c = GetParam();
    EXPECT_EQ(selected(c.deviceType, c.mode).hwOutRouting(), c.routes) << c.deviceType << "/" << c.mode;
}

constexpr HwOutRoute out(int output)
{
    return {output, false};
}
constexpr HwOutRoute inverted(int output)
{
    return {output, true};
}
// Marks a position that no output feeds; -1 keeps it apart from output 0.
constexpr HwOutRoute none {-1, false};

// Positions need not follow the output order: for type 137 in mode 2, output 0 feeds positions 0
// and 1 and, inverted, position 2; position 3 stays empty, and output 2 comes before output 1.
INSTANTIATE_TEST_SUITE_P(
    AmplifierCharacteristic, AmplifierCharacteristicRouting,
    testing::Values(RoutingCase {128, 0, {out(0), out(1)}}, RoutingCase {128, 1, {out(0), inverted(0)}},
                    RoutingCase {140, 0, {out(0)}}, RoutingCase {132, 1, {out(0), out(1), inverted(1)}},
                    RoutingCase {137, 0, {out(0), out(1), out(2)}}, RoutingCase {137, 1, {out(0), out(1), inverted(1)}},
                    RoutingCase {137, 2, {out(0), out(0), inverted(0), none, out(2), out(1)}},
                    RoutingCase {152, 1, {out(0), inverted(0), out(1), out(2)}},
                    RoutingCase {152, 2, {out(0), out(1), out(2), inverted(2)}},
                    RoutingCase {136, 3, {out(0), inverted(0), out(1), inverted(1)}},
                    RoutingCase {144, 0, {out(0), out(1), none, out(2)}},
                    RoutingCase {151, 1, {out(0), inverted(0), none, out(1)}},
                    RoutingCase {149, 1, {out(0), out(1), out(2), inverted(2)}}, RoutingCase {134, 0, {}},
                    RoutingCase {154, 0, {}}, RoutingCase {135, 0, {}}, RoutingCase {64, 0, {}}));

TEST(AmplifierCharacteristic, TravelsInVariantsAsAPointerToTheSameObject)
{
    const AmplifierCharacteristic characteristic(&repository());
    // The variant stores the address and not the object, so the characteristic has to outlive the
    // variants made from it.
    const QVariant value = QVariant::fromValue(&characteristic);
    EXPECT_STREQ(value.typeName(), "const AmplifierCharacteristic*");
    EXPECT_EQ(value.value<const AmplifierCharacteristic *>(), &characteristic);
    EXPECT_EQ(QVariant(3).value<const AmplifierCharacteristic *>(), nullptr);
}

} // namespace
