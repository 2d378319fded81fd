/*
 * Checks that a delay given as time, distance or sample count ends up as seconds, with the
 * temperature and sample rate it was given under kept beside it. A table of cases drives the
 * conversions, while separate tests cover the defaults, direct construction from seconds, the
 * speed of sound and an unknown unit.
 */
#include "tools/unitconverters.h"

#include <gtest/gtest.h>

using UnitConverters::DelayTime;

namespace {

struct DelayCase
{
    double value;
    Qel::DelayUnit unit;
    double temperature;
    // Decides the result for delays in samples: 96 samples last 96 / 48000 = 0.002 s, but 0.001 s
    // at 96000.
    double sampleRate;
    double seconds;
};

class DelayTimeConversion : public testing::TestWithParam<DelayCase>
{
};

TEST_P(DelayTimeConversion, ConvertsToSecondsAndKeepsConditions)
{
    const DelayCase &c = GetParam();
    const DelayTime d(c.value, c.unit, c.temperature, c.sampleRate);
    // The tolerance is absolute up to one second and relative above it, so 1.5 s may be off by
    // 1.5e-12.
    EXPECT_NEAR(d.seconds, c.seconds, 1e-12 * std::max(1.0, std::fabs(c.seconds)));
    EXPECT_EQ(d.temperature, c.temperature);
    EXPECT_EQ(d.sampleRate, c.sampleRate);
}

// At 20 °C sound travels 331.45 + 0.606 * 20 = 343.57 m/s; at 0 °C 331.45 m/s.
INSTANTIATE_TEST_SUITE_P(DelayTime, DelayTimeConversion,
                         testing::Values(DelayCase {0.25, Qel::Seconds, 20.0, 48000.0, 0.25},
                                         DelayCase {1500.0, Qel::Milliseconds, 20.0, 48000.0, 1.5},
                                         DelayCase {343.57, Qel::Meters, 20.0, 48000.0, 1.0},
                                         DelayCase {331.45, Qel::Meters, 0.0, 48000.0, 1.0},
                                         DelayCase {343.57 / 0.3048, Qel::Feet, 20.0, 48000.0, 1.0},
                                         DelayCase {96.0, Qel::Samples, 20.0, 48000.0, 0.002},
                                         DelayCase {96.0, Qel::Samples, 20.0, 96000.0, 0.001},
                                         DelayCase {343570.0, Qel::Millimeters, 20.0, 48000.0, 1.0},
                                         DelayCase {-48.0, Qel::Samples, 20.0, 48000.0, -0.001}));

TEST(DelayTime, DefaultIsZeroSecondsAtStandardConditions)
{
    const DelayTime d;
    EXPECT_EQ(d.seconds, 0.0);
    EXPECT_EQ(d.temperature, 20.0);
    EXPECT_EQ(d.sampleRate, 48000.0);
}

TEST(DelayTime, RecordOfSecondsTemperatureAndRate)
{
    // Three values without a unit are taken as seconds already, so exact equality holds; this is
    // the time sound needs for 0.5 m at 20 °C.
    const DelayTime d {0.5 / 343.57, 20.0, 48000.0};
    EXPECT_EQ(d.seconds, 0.5 / 343.57);
    EXPECT_EQ(d.temperature, 20.0);
    EXPECT_EQ(d.sampleRate, 48000.0);
}

TEST(DelayTime, SpeedOfSoundFollowsTemperature)
{
    EXPECT_DOUBLE_EQ(DelayTime::speedOfSound(20.0), 343.57);
    // Below zero the linear term subtracts: 331.45 - 6.06 = 325.39.
    EXPECT_DOUBLE_EQ(DelayTime::speedOfSound(-10.0), 325.39);
}

TEST(DelayTimeDeathTest, UnknownUnitIsFatal)
{
    // The statement runs in a child process, so its abort leaves the test run alive; the text must
    // match its stderr.
    EXPECT_DEATH(DelayTime(1.0, static_cast<Qel::DelayUnit>(6), 20.0, 48000.0), "Unit 6 not supported");
}

} // namespace
