#include "algo/radiatormeasurementdat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>

using QelAlgo::LogFrequencySet;
using QelAlgo::MeasurementInconsistency;
using QelAlgo::RadiatorMeasurementDat;

namespace {

using Quarter = RadiatorMeasurementDat<0, 90>;
using RightHalf = RadiatorMeasurementDat<-90, 90>;
using Full = RadiatorMeasurementDat<0, 360>;

const LogFrequencySet frequencies {4, -3, 3};

// The stored value of row r, polar entry h, frequency j: distinct everywhere, so that any mix-up shows.
float magnitudeAt(int r, int h, int j)
{
    return 1.0f + static_cast<float>(r) + 0.1f * static_cast<float>(h) + 0.01f * static_cast<float>(j);
}
float phaseAt(int r, int h, int j)
{
    return -0.5f * static_cast<float>(r) + 0.25f * static_cast<float>(h) - 0.125f * static_cast<float>(j);
}

void appendLittleEndian(std::string &out, float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((bits >> (8 * i)) & 0xff));
}

// A .dat stream of rows file rows and nH polar entries.
std::string datBytes(int rows, int nH, int nFreqs)
{
    std::string bytes;
    for (auto value : {magnitudeAt, phaseAt})
        for (int r = 0; r < rows; ++r)
            for (int h = 0; h < nH; ++h)
                for (int j = 0; j < nFreqs; ++j)
                    appendLittleEndian(bytes, value(r, h, j));
    return bytes;
}

std::unique_ptr<std::istream> streamOf(const std::string &bytes)
{
    return std::make_unique<std::istringstream>(bytes, std::ios::binary);
}

TEST(RadiatorMeasurementDat, RowAndEntryCounts)
{
    EXPECT_EQ(Quarter::nVAnglesExpectedInDat(5), 19);
    EXPECT_EQ(RightHalf::nVAnglesExpectedInDat(5), 37);
    EXPECT_EQ(Full::nVAnglesExpectedInDat(5), 72);
    EXPECT_EQ(Full::nVAngles(5), 73);
    EXPECT_EQ(Full::nVAnglesExpectedInDat(10), 36);
    EXPECT_EQ(Full::nVAngles(10), 37);
    for (int step : {5, 10, 15})
        EXPECT_EQ(Quarter::nHAnglesExpectedInDat(step), 180 / step + 1);
    EXPECT_EQ(RightHalf::nHAngles(5), 37);
}

TEST(RadiatorMeasurementDat, ReadsMagnitudesPerVoltAndPhasesWithoutTheDelay)
{
    // Rows at 0, 45 and 90 degrees, polar entries at 0, 90 and 180 degrees.
    const double voltage = 2.83;
    const double delay = 0.0005;
    const Quarter m(streamOf(datBytes(3, 3, 4) + "trailing bytes are ignored"), 45, 90, voltage, frequencies, delay);
    const std::vector<double> omegas = frequencies.omgVector();
    ASSERT_EQ(m.magnitudes().size(), 3u);
    ASSERT_EQ(m.magnitudes()[0].size(), 3u);
    ASSERT_EQ(m.magnitudes()[0][0].size(), 4u);
    for (int r = 0; r < 3; ++r)
        for (int h = 0; h < 3; ++h)
            for (int j = 0; j < 4; ++j) {
                EXPECT_FLOAT_EQ(m.magnitudes()[r][h][j], static_cast<float>(magnitudeAt(r, h, j) / voltage));
                EXPECT_FLOAT_EQ(m.phases()[r][h][j],
                                phaseAt(r, h, j) - static_cast<float>(static_cast<float>(omegas[j]) * delay));
            }
    // On a grid point the value is the stored one.
    const std::complex<double> v = m.fieldAtAngle(omegas[2], M_PI / 2, M_PI / 4);
    EXPECT_NEAR(std::abs(v), m.magnitudes()[1][1][2], 1e-6);
    EXPECT_NEAR(std::arg(v), m.phases()[1][1][2], 1e-6);
}

TEST(RadiatorMeasurementDat, InterpolatesLinearlyInAngleAndFrequencyAndHoldsTheEnds)
{
    const Quarter m(streamOf(datBytes(3, 3, 4)), 45, 90, 1.0, frequencies, 0.0);
    const std::vector<double> w = frequencies.omgVector();
    // Halfway between rows 0 and 1 and between polar entries 1 and 2, on frequency 1.
    const float expected
        = 0.25f * (magnitudeAt(0, 1, 1) + magnitudeAt(1, 1, 1) + magnitudeAt(0, 2, 1) + magnitudeAt(1, 2, 1));
    EXPECT_NEAR(std::abs(m.fieldAtAngle(w[1], 3 * M_PI / 4, M_PI / 8)), expected, 1e-5);
    // Halfway in log between two frequencies.
    EXPECT_NEAR(std::abs(m.fieldAtAngle(std::sqrt(w[1] * w[2]), 0.0, 0.0)),
                0.5f * (magnitudeAt(0, 0, 1) + magnitudeAt(0, 0, 2)), 1e-5);
    // Below the first and above the last frequency the end values hold.
    EXPECT_NEAR(std::abs(m.fieldAtAngle(w[0] / 10, 0.0, 0.0)), magnitudeAt(0, 0, 0), 1e-6);
    EXPECT_NEAR(std::abs(m.fieldAtAngle(w[3] * 10, 0.0, 0.0)), magnitudeAt(0, 0, 3), 1e-6);
    // theta = pi is the 180 degree entry.
    EXPECT_NEAR(std::abs(m.fieldAtAngle(w[0], M_PI, 0.0)), magnitudeAt(0, 2, 0), 1e-6);
}

// The file's phases are not unwrapped: neighbouring angles a hair apart across the +-pi cut are a turn apart in it.
// Between angles the phase must take the short way, not swing through the opposite sign.
TEST(RadiatorMeasurementDat, PhaseBetweenAnglesATurnApartTakesTheShortWay)
{
    const float nearPi = float(M_PI) - 0.01f;
    const struct
    {
        const char *name;
        std::function<float(int r, int h)> phase;
        double theta;
        double phi;
    } cases[] = {
        {"rows", [&](int r, int) { return r == 0 ? nearPi : -nearPi; }, 0.0, M_PI / 4},
        {"rows the other way", [&](int r, int) { return r == 0 ? -nearPi : nearPi; }, M_PI / 2, M_PI / 4},
        {"polar entries", [&](int, int h) { return h == 0 ? nearPi : -nearPi; }, M_PI / 4, 0.0},
        {"both", [&](int r, int h) { return (r + h) % 2 == 0 ? nearPi : -nearPi; }, M_PI / 4, M_PI / 4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Rows at 0 and 90 degrees, polar entries at 0, 90 and 180 degrees, magnitude 1 everywhere.
        std::string bytes;
        for (int block = 0; block < 2; ++block)
            for (int r = 0; r < 2; ++r)
                for (int h = 0; h < 3; ++h)
                    for (int j = 0; j < frequencies.nFreqs; ++j)
                        appendLittleEndian(bytes, block == 0 ? 1.0f : c.phase(r, h));
        const Quarter m(streamOf(bytes), 90, 90, 1.0, frequencies, 0.0);
        const std::complex<double> v = m.fieldAtAngle(frequencies.omgVector()[1], c.theta, c.phi);
        EXPECT_NEAR(v.real(), -1.0, 1e-3);
        EXPECT_NEAR(std::abs(v), 1.0, 1e-6);
    }
}

TEST(RadiatorMeasurementDat, SymmetriesFillTheSphere)
{
    const double w = frequencies.omgVector()[1];
    const double th = 1.1;
    const Quarter quarter(streamOf(datBytes(3, 3, 4)), 45, 90, 1.0, frequencies, 0.0);
    for (double phi : {0.3, 1.2, 1.5}) {
        const auto v = quarter.fieldAtAngle(w, th, phi);
        EXPECT_EQ(quarter.fieldAtAngle(w, th, -phi), v) << phi;
        EXPECT_NEAR(std::abs(quarter.fieldAtAngle(w, th, M_PI - phi) - v), 0.0, 1e-6) << phi;
        EXPECT_NEAR(std::abs(quarter.fieldAtAngle(w, th, phi - M_PI) - v), 0.0, 1e-6) << phi;
    }
    // Right half: rows -90, -45, 0, 45, 90; the left half mirrors in y.
    const RightHalf half(streamOf(datBytes(5, 3, 4)), 45, 90, 1.0, frequencies, 0.0);
    EXPECT_NEAR(std::abs(half.fieldAtAngle(w, th, 2.0) - half.fieldAtAngle(w, th, M_PI - 2.0)), 0.0, 1e-6);
    EXPECT_NEAR(std::abs(half.fieldAtAngle(w, th, -2.0) - half.fieldAtAngle(w, th, -M_PI + 2.0)), 0.0, 1e-6);
    EXPECT_NEAR(std::abs(half.fieldAtAngle(w, 0.0, -M_PI / 2)), magnitudeAt(0, 0, 1), 1e-6); // row 0 is -90 degrees
    EXPECT_NE(half.fieldAtAngle(w, th, 0.5), half.fieldAtAngle(w, th, -0.5));
}

TEST(RadiatorMeasurementDat, FullBalloonRepeatsItsFirstRowAt360Degrees)
{
    // Rows at 0, 90, 180 and 270 degrees in the file; the 360 degree row is the 0 degree row again.
    const Full full(streamOf(datBytes(4, 3, 4)), 90, 90, 1.0, frequencies, 0.0);
    ASSERT_EQ(full.magnitudes().size(), 5u);
    EXPECT_EQ(full.magnitudes()[4], full.magnitudes()[0]);
    EXPECT_EQ(full.phases()[4], full.phases()[0]);
    const double w = frequencies.omgVector()[2];
    EXPECT_NEAR(std::abs(full.fieldAtAngle(w, 1.0, -1e-9) - full.fieldAtAngle(w, 1.0, 0.0)), 0.0, 1e-6);
    EXPECT_NEAR(std::abs(full.fieldAtAngle(w, 0.0, -M_PI / 2)), magnitudeAt(3, 0, 2), 1e-6); // 270 degrees
}

TEST(RadiatorMeasurementDat, FullBalloonWhoseStepDoesNotDivide360ClosesTheCircleWithItsFirstRow)
{
    // 360 / 70 rows in the file as the definition counts them: 0, 70, 140, 210 and 280 degrees.
    const Full full(streamOf(datBytes(5, 3, 4)), 70, 90, 1.0, frequencies, 0.0);
    ASSERT_EQ(full.magnitudes().size(), 6u);
    EXPECT_FLOAT_EQ(full.magnitudes()[4][1][2], magnitudeAt(4, 1, 2));
    EXPECT_FLOAT_EQ(full.phases()[4][1][2], phaseAt(4, 1, 2));
    EXPECT_EQ(full.magnitudes()[5], full.magnitudes()[0]);
    EXPECT_EQ(full.phases()[5], full.phases()[0]);
    const double w = frequencies.omgVector()[2];
    // 320 degrees lies halfway between the row at 280 and the circle's end at 360.
    EXPECT_NEAR(std::abs(full.fieldAtAngle(w, 0.0, -40 * M_PI / 180)),
                0.5f * (magnitudeAt(4, 0, 2) + magnitudeAt(0, 0, 2)), 1e-5);
    EXPECT_NEAR(std::abs(full.fieldAtAngle(w, 1.0, -1e-9) - full.fieldAtAngle(w, 1.0, 0.0)), 0.0, 1e-6);
    EXPECT_NEAR(std::abs(full.fieldAtAngle(w, 0.0, 140 * M_PI / 180)), magnitudeAt(2, 0, 2), 1e-5);
}

TEST(RadiatorMeasurementDat, FullBalloonThatAlsoStoresTheRowBelow360IsReadWithIt)
{
    // Rows up to 350 degrees: two blocks of one row more than the definition counts.
    const Full full(streamOf(datBytes(6, 3, 4)), 70, 90, 1.0, frequencies, 0.0);
    // The 0 degree row closes the circle after the row at 350 degrees.
    ASSERT_EQ(full.magnitudes().size(), 7u);
    for (int r = 0; r < 6; ++r) {
        EXPECT_FLOAT_EQ(full.magnitudes()[r][2][3], magnitudeAt(r, 2, 3)) << r;
        EXPECT_FLOAT_EQ(full.phases()[r][2][3], phaseAt(r, 2, 3)) << r;
    }
    EXPECT_EQ(full.magnitudes()[6], full.magnitudes()[0]);
    const double w = frequencies.omgVector()[1];
    EXPECT_NEAR(std::abs(full.fieldAtAngle(w, 0.0, -10 * M_PI / 180)), magnitudeAt(5, 0, 1), 1e-5);
    EXPECT_NEAR(std::abs(full.fieldAtAngle(w, 0.0, -5 * M_PI / 180)),
                0.5f * (magnitudeAt(5, 0, 1) + magnitudeAt(0, 0, 1)), 1e-5);
    EXPECT_NEAR(std::abs(full.fieldAtAngle(w, 1.0, -1e-9) - full.fieldAtAngle(w, 1.0, 0.0)), 0.0, 1e-6);
}

TEST(RadiatorMeasurementDat, ShortStreamIsAnInconsistency)
{
    const std::string bytes = datBytes(3, 3, 4);
    for (std::size_t cut : {std::size_t(0), bytes.size() / 2, bytes.size() - 1}) {
        try {
            Quarter m(streamOf(bytes.substr(0, cut)), 45, 90, 1.0, frequencies, 0.0);
            FAIL() << "nothing thrown for " << cut << " bytes";
        } catch (const MeasurementInconsistency &e) {
            EXPECT_STREQ(e.what(), "MeasurementInconsistency:Could not read dat file");
        }
    }
}

TEST(RadiatorMeasurementDat, UnusableGridsAreRefused)
{
    const std::string bytes = datBytes(3, 3, 4);
    EXPECT_THROW(Quarter(streamOf(bytes), 0, 90, 1.0, frequencies, 0.0), MeasurementInconsistency);
    EXPECT_THROW(Quarter(streamOf(bytes), 45, 0, 1.0, frequencies, 0.0), MeasurementInconsistency);
    EXPECT_THROW(Quarter(streamOf(bytes), 45, 270, 1.0, frequencies, 0.0), MeasurementInconsistency);
    EXPECT_THROW(Quarter(streamOf(bytes), 45, 90, 1.0, LogFrequencySet {1, 0, 3}, 0.0), MeasurementInconsistency);
    EXPECT_THROW(Quarter(nullptr, 45, 90, 1.0, frequencies, 0.0), MeasurementInconsistency);
}

} // namespace
