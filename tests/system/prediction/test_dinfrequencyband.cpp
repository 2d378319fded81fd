/*
 * Checks how DinFrequencyBand divides one frequency grid of 241 values, from about 22.4 Hz to 22.4
 * kHz, into bands. The parameterised test walks the bands of a type in index order and holds
 * counts, names, edges and mid-bands against a table of expected values. The plain tests pin
 * individual names and mid-bands and the answers for an unknown type. The last one has several
 * threads ask for the full grid at once.
 */
#include "system/prediction/dinfrequencyband.h"


#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace {

using Band = DinFrequencyBand;

// Stands for an unknown type: the tests expect no bands, an empty name and vector, and a mid-band
// of -1 for it.
const auto NoBandType = static_cast<Band::BandType>(7);
constexpr double lastGridEntry = 22387.2;

struct TypeCase
{
    Band::BandType type;
    int bands;
    // Counts both edges, so neighbouring bands share one value: ten octaves of 25 values span 10 *
    // 24 + 1 = 241 grid entries.
    int valuesPerBand;
    double firstBandLowEdge;
    const char *firstName;
    const char *lastName;
};

// GoogleTest finds this overload by argument-dependent lookup and prints it for a parameter,
// instead of the raw bytes of the struct.
void PrintTo(const TypeCase &c, std::ostream *os)
{
    *os << "type " << int(c.type);
}

class BandTypes : public testing::TestWithParam<TypeCase>
{
};

TEST_P(BandTypes, CountsNamesAndBandsCoverTheGridEdgeToEdge)
{
    const TypeCase &c = GetParam();
    EXPECT_EQ(Band::nAvailableBands(c.type), c.bands);
    const QStringList names = Band::bandNamesForBandType(c.type);
    // Must stop the test on a mismatch, because first(), last() and at(i) below need a list of
    // this length.
    ASSERT_EQ(names.size(), c.bands);
    EXPECT_EQ(names.first(), QString::fromUtf8(c.firstName));
    EXPECT_EQ(names.last(), QString::fromUtf8(c.lastName));
    for (int i = 0; i < c.bands; ++i) {
        EXPECT_EQ(Band::frequencyBandName(c.type, i), names.at(i)) << i;
        const QVector<double> band = Band::frequencyBandVector(c.type, i);
        ASSERT_EQ(band.size(), c.valuesPerBand) << i;
        if (i + 1 < c.bands) {
            // Compared exactly: both bands must hold the identical grid value, leaving neither gap
            // nor overlap.
            EXPECT_EQ(band.last(), Band::frequencyBandVector(c.type, i + 1).first()) << i;
        }
        // Broadband is left out because its mid-band is given as 2000 Hz, while the geometric
        // centre of its edges is near 708 Hz.
        if (c.type != Band::Broadband) {
            // The exact mid-band lies at the geometric centre of the band.
            EXPECT_NEAR(std::sqrt(band.first() * band.last()), Band::exactMidbandByIndex(c.type, i),
                        1e-9 * band.last())
                << i;
        }
    }
    EXPECT_NEAR(Band::frequencyBandVector(c.type, 0).first(), c.firstBandLowEdge, 0.005);
    EXPECT_NEAR(Band::frequencyBandVector(c.type, c.bands - 1).last(), lastGridEntry, 0.05);
}

const TypeCase typeCases[] = {
    {Band::Broadband, 1, 241, 22.387, "20 Hz - 20 kHz", "20 Hz - 20 kHz"},
    {Band::Octave3, 3, 73, 44.668, "125 Hz", "8 kHz"},
    {Band::Octave, 10, 25, 22.387, "31.5 Hz", "16 kHz"},
    {Band::Third, 30, 9, 22.387, "25 Hz", "20 kHz"},
    {Band::Octave1_6, 59, 5, 25.12, "26.6 Hz", "21100 Hz"},
    {Band::Octave1_12, 119, 3, 23.71, "24.4 Hz", "21800 Hz"},
    {Band::Octave1_24, 239, 2, 23.04, "23.4 Hz", "22100 Hz"},
};

INSTANTIATE_TEST_SUITE_P(All, BandTypes, testing::ValuesIn(typeCases));

struct NameCase
{
    Band::BandType type;
    int index;
    const char *name;
};

TEST(DinFrequencyBand, ComputedNamesRoundToTwoOrThreeSignificantDigitsInHz)
{
    // Values with a leading digit of 1 to 4 keep three digits and those from 5 keep two: 53.09
    // gives "53 Hz", about 944 gives "940 Hz" and about 1059 gives "1060 Hz". Trailing zeros after
    // the point are dropped, as in "29 Hz". The broadband name ignores the index.
    const NameCase cases[] = {
        {Band::Octave1_12, 0, "24.4 Hz"},  {Band::Octave1_12, 3, "29 Hz"},    {Band::Octave1_24, 238, "22100 Hz"},
        {Band::Octave1_6, 5, "47.3 Hz"},   {Band::Octave1_6, 6, "53 Hz"},     {Band::Octave1_6, 9, "75 Hz"},
        {Band::Octave1_6, 1, "29.9 Hz"},   {Band::Octave1_6, 56, "16800 Hz"}, {Band::Octave1_6, 31, "940 Hz"},
        {Band::Octave1_6, 32, "1060 Hz"},  {Band::Octave1_12, 64, "970 Hz"},  {Band::Octave1_12, 65, "1030 Hz"},
        {Band::Octave1_24, 130, "990 Hz"}, {Band::Octave1_24, 131, "1010 Hz"}, {Band::Octave, 0, "31.5 Hz"},
        {Band::Third, 16, "1 kHz"},        {Band::Broadband, 5, "20 Hz - 20 kHz"}, {NoBandType, 0, ""},
    };
    for (const NameCase &c : cases)
        EXPECT_EQ(Band::frequencyBandName(c.type, c.index), QString::fromUtf8(c.name)) << c.type << "/" << c.index;
}

TEST(DinFrequencyBand, ExactMidbands)
{
    EXPECT_EQ(Band::exactMidbandByIndex(Band::Third, 16), 1000.0);
    EXPECT_EQ(Band::exactMidbandByIndex(Band::Broadband, 0), 2000.0);
    EXPECT_EQ(Band::exactMidbandByIndex(NoBandType, 0), -1.0);
    EXPECT_NEAR(Band::exactMidbandByIndex(Band::Octave, 0), 31.62, 0.005);
    EXPECT_NEAR(Band::exactMidbandByIndex(Band::Octave1_6, 6), 53.09, 0.005);
    EXPECT_NEAR(Band::exactMidbandByIndex(Band::Octave3, 2), 7943.3, 0.05);
}

TEST(DinFrequencyBand, ThirdAtOneKilohertzAndUnknownType)
{
    const QVector<double> band = Band::frequencyBandVector(Band::Third, 16);
    ASSERT_EQ(band.size(), 9);
    EXPECT_NEAR(band.first(), 891.25, 0.005);
    // The middle of nine values, four grid steps from either edge.
    EXPECT_NEAR(band.at(4), 1000.0, 1e-9);
    EXPECT_NEAR(band.last(), 1122.02, 0.005);
    EXPECT_EQ(Band::nAvailableBands(NoBandType), 0);
    EXPECT_TRUE(Band::bandNamesForBandType(NoBandType).isEmpty());
    EXPECT_TRUE(Band::frequencyBandVector(NoBandType, 0).isEmpty());
    EXPECT_EQ(Band::bandTypeName(Band::Octave1_12), QStringLiteral("1/12 octave"));
}

TEST(DinFrequencyBand, ConcurrentFirstUseSeesOneCompleteGrid)
{
    // Sized before the threads start and not resized afterwards, so each thread's reference to its
    // own element stays valid.
    std::vector<QVector<double>> results(16);
    std::vector<std::thread> threads;
    for (QVector<double> &r : results)
        threads.emplace_back([&r] { r = Band::frequencyBandVector(Band::Broadband, 0); });
    // All threads are joined before the results are read, so the comparison itself has no data
    // race.
    for (std::thread &t : threads)
        t.join();
    for (const QVector<double> &r : results) {
        ASSERT_EQ(r.size(), 241);
        EXPECT_EQ(r, results.front());
    }
    EXPECT_NEAR(results.front().first(), 22.387, 0.0005);
}

} // namespace
