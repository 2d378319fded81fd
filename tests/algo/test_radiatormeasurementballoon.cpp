/*
 * Feeds synthetic spectrum files from memory to the balloon and single-plane measurements and
 * checks what they ask for and what they return. A provider serves one file per pair of azimuth
 * and polar angle; the constructors read their files, unwrap the phases along the polar angle and
 * scale by the voltage, after which fieldAtAngle() interpolates. Because the file values follow a
 * formula in angle and bin, each expected field can be computed without the reader. Further tests
 * cover the mirroring of partial balloons, the closing of the full circle, phase jumps between
 * rows, files that do not fit together and the unwrapping alone.
 */
#include "algo/binaryio.h"
#include "algo/radiatormeasurement2d.h"
#include "algo/radiatormeasurementballoon.h"
#include "algo/spkreader.h"
#include "algo/spkwriter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

using namespace QelAlgo;

namespace {

constexpr double Deg = M_PI / 180.0;
constexpr double Voltage = 2.0;
constexpr int Bins = 5;
// The bins run from 0 Hz to half the sample rate inclusive, so five bins have four steps of 6000
// Hz, here in radians per second.
const double OmegaStep = 48000.0 * M_PI / (Bins - 1);

// The measured value of the file of (v, h) at bin k: distinct per angle and bin, phases small enough not to wrap.
std::complex<float> measured(int v, int h, int k)
{
    // Swapping v and h leaves the magnitude as it is, but the phase weighs them differently and so
    // exposes a mix-up. At v = 30, h = 60, k = 2 the magnitude is 1.45 and the phase 0.35; the
    // largest phase used stays near 1.1, well below pi.
    const double magnitude = 1.0 + v / 360.0 + h / 360.0 + 0.1 * k;
    const double phase = 0.1 * k + 0.002 * h + 0.001 * v;
    return std::polar(float(magnitude), float(phase));
}

std::complex<double> expected(int v, int h, int k)
{
    // Starts from the float value, as the file does, and divides only the magnitude by the
    // voltage.
    const std::complex<float> x = measured(v, h, k);
    return std::polar(double(std::abs(x)) / Voltage, double(std::arg(x)));
}

std::string spkBytes(int bins, const std::function<std::complex<float>(int)> &value)
{
    // The stream is shared with the writer so that its bytes can still be fetched after writing.
    auto out = std::make_shared<std::ostringstream>(std::ios::binary);
    SpkWriter writer(out, SamplingMetaData(48000.0, std::uint64_t(bins)), 1);
    ComplexFloatVector channel(bins);
    for (int k = 0; k < bins; ++k)
        channel[k] = value(k);
    writer.write(channel);
    return out->str();
}

// Serves the files of measured() and records what was asked for; odd, when set, changes the answer for one angle.
struct Provider
{
    std::vector<std::pair<int, int>> requests;
    // The default matches no request, since requested angles are not negative.
    std::pair<int, int> oddAngle {-1, -1};
    std::string oddBytes;

    AngleStreamProvider function()
    {
        // The function holds a pointer to this provider, which therefore has to outlive it.
        return [this](int v, int h) {
            requests.emplace_back(v, h);
            const std::string bytes = std::make_pair(v, h) == oddAngle
                ? oddBytes
                : spkBytes(Bins, [v, h](int k) { return measured(v, h, k); });
            return std::unique_ptr<std::istream>(std::make_unique<std::istringstream>(bytes, std::ios::binary));
        };
    }
};

void expectNear(std::complex<double> actual, std::complex<double> wanted)
{
    EXPECT_NEAR(actual.real(), wanted.real(), 1e-5);
    EXPECT_NEAR(actual.imag(), wanted.imag(), 1e-5);
}

std::string errorOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const std::exception &e) {
        return e.what();
    }
    // Returned as text, so a missing exception fails the comparison with a readable message.
    return "(nothing thrown)";
}

TEST(RadiatorMeasurementBalloon, QuarterReadsEveryAngleOnceAndMirrors)
{
    Provider p;
    const RadiatorMeasurementBalloon<0, 90> balloon(p.function(), 30, 30, Voltage);
    std::vector<std::pair<int, int>> wanted;
    for (int v = 0; v <= 90; v += 30)
        for (int h = 0; h <= 180; h += 30)
            wanted.emplace_back(v, h);
    // The order counts too: azimuth in the outer loop, polar angle in the inner one, 4 * 7 = 28
    // files.
    EXPECT_EQ(p.requests, wanted);
    EXPECT_DOUBLE_EQ(balloon.omegaStep(), OmegaStep);
    ASSERT_EQ(balloon.magnitudes().size(), 4u);
    ASSERT_EQ(balloon.magnitudes()[0].size(), 7u);

    // Mind the argument order: fieldAtAngle() takes the polar angle before the azimuth, expected()
    // the azimuth first.
    expectNear(balloon.fieldAtAngle(2 * OmegaStep, 60 * Deg, 30 * Deg), expected(30, 60, 2));
    for (const double phi : {10 * Deg, 50 * Deg, 80 * Deg}) {
        const auto value = balloon.fieldAtAngle(1.3 * OmegaStep, 75 * Deg, phi);
        // A quarter stands for the whole by reflection in two planes: 10 degrees also answers for
        // -10 and for 170.
        expectNear(balloon.fieldAtAngle(1.3 * OmegaStep, 75 * Deg, -phi), value);
        expectNear(balloon.fieldAtAngle(1.3 * OmegaStep, 75 * Deg, M_PI - phi), value);
    }
    // theta = pi is the 180 degree entry; frequencies above the top bin hold it.
    expectNear(balloon.fieldAtAngle(3 * OmegaStep, M_PI, 60 * Deg), expected(60, 180, 3));
    expectNear(balloon.fieldAtAngle(100 * OmegaStep, 0.0, 0.0), expected(0, 0, 4));
}

TEST(RadiatorMeasurementBalloon, MagnitudeLinearInFrequencyPhaseFromTheNearestBin)
{
    Provider p;
    const RadiatorMeasurementBalloon<0, 90> balloon(p.function(), 30, 30, Voltage);
    const std::complex<double> value = balloon.fieldAtAngle(1.4 * OmegaStep, 30 * Deg, 0.0);
    // Position 1.4 lies nearer to bin 1, so the phase is that bin's 0.16 without blending, while
    // the magnitude is mixed as (0.6 * 1.1833 + 0.4 * 1.2833) / 2, about 0.612.
    const double magnitude = 0.6 * std::abs(expected(0, 30, 1)) + 0.4 * std::abs(expected(0, 30, 2));
    EXPECT_NEAR(std::abs(value), magnitude, 1e-5);
    EXPECT_NEAR(std::arg(value), std::arg(expected(0, 30, 1)), 1e-5);
    // Between two polar angles both are linear.
    const std::complex<double> between = balloon.fieldAtAngle(OmegaStep, 45 * Deg, 0.0);
    // The phases 0.16 at 30 degrees and 0.22 at 60 degrees give 0.19 halfway.
    EXPECT_NEAR(std::arg(between), 0.5 * (std::arg(expected(0, 30, 1)) + std::arg(expected(0, 60, 1))), 1e-5);
}

TEST(RadiatorMeasurementBalloon, HalfAndFullBalloonsAskForAzimuthsBelowOneTurn)
{
    Provider half;
    const RadiatorMeasurementBalloon<-90, 90> right(half.function(), 30, 90, Voltage);
    std::set<int> azimuths;
    for (const auto &r : half.requests)
        azimuths.insert(r.first);
    // The rows from -90 to -30 degrees are requested as 270 to 330, because file angles stay
    // within one turn.
    EXPECT_EQ(azimuths, (std::set<int> {0, 30, 60, 90, 270, 300, 330}));
    EXPECT_EQ(half.requests.size(), 7u * 3u);
    expectNear(right.fieldAtAngle(OmegaStep, 90 * Deg, -30 * Deg), expected(330, 90, 1));
    // The rear half is folded onto the front: 100 degrees reads as 80, and -120 as -60.
    for (const double phi : {100 * Deg, 170 * Deg})
        expectNear(right.fieldAtAngle(OmegaStep, 90 * Deg, phi), right.fieldAtAngle(OmegaStep, 90 * Deg, M_PI - phi));
    expectNear(right.fieldAtAngle(OmegaStep, 90 * Deg, -120 * Deg), right.fieldAtAngle(OmegaStep, 90 * Deg, -60 * Deg));

    Provider all;
    const RadiatorMeasurementBalloon<0, 360> full(all.function(), 90, 90, Voltage);
    EXPECT_EQ(all.requests.size(), 5u * 3u);
    EXPECT_EQ(all.requests.back(), std::make_pair(0, 180)); // the 360 degree row is read from the 0 degree files
    // An azimuth a hair below zero wraps to just under 360, into the last cell, which must join
    // the first row without a step.
    expectNear(full.fieldAtAngle(OmegaStep, 90 * Deg, -1e-9), full.fieldAtAngle(OmegaStep, 90 * Deg, 0.0));
    expectNear(full.fieldAtAngle(OmegaStep, 90 * Deg, -90 * Deg), expected(270, 90, 1));
}

TEST(RadiatorMeasurementBalloon, FullBalloonWhoseStepDoesNotDivide360ClosesTheCircleWithItsFirstRow)
{
    Provider p;
    // Rows at 0, 70, ... 350 degrees; the circle closes from 350 to the 0 degree row at 360.
    const RadiatorMeasurementBalloon<0, 360> full(p.function(), 70, 90, Voltage);
    // Six rows are read; unlike the 90 degree step, closing the circle asks for no further files.
    EXPECT_EQ(p.requests.size(), 6u * 3u);
    expectNear(full.fieldAtAngle(OmegaStep, 90 * Deg, -1e-9), full.fieldAtAngle(OmegaStep, 90 * Deg, 0.0));
    const std::complex<double> last = expected(350, 90, 1);
    const std::complex<double> first = expected(0, 90, 1);
    // The closing cell is only 10 degrees wide, so -5 degrees, or 355, is its middle. Weights
    // based on the regular step of 70 would give a different mix.
    expectNear(full.fieldAtAngle(OmegaStep, 90 * Deg, -5 * Deg),
               std::polar(0.5 * (std::abs(last) + std::abs(first)), 0.5 * (std::arg(last) + std::arg(first))));
    expectNear(full.fieldAtAngle(OmegaStep, 90 * Deg, -10 * Deg), last);
    expectNear(full.fieldAtAngle(OmegaStep, 90 * Deg, 140 * Deg), expected(140, 90, 1));
}

// Each azimuth row is unwrapped along the polar angle from its own on-axis file. Two on-axis measurements a hair apart
// across the +-pi cut leave neighbouring rows a turn apart: between them the phase must take the short way, not swing
// through the opposite sign.
TEST(RadiatorMeasurementBalloon, PhaseBetweenRowsATurnApartTakesTheShortWay)
{
    const struct
    {
        float phaseAt0;
        float phaseAt90;
    } cases[]
        = {{float(M_PI) - 0.01f, float(-M_PI) + 0.01f}, {float(-M_PI) + 0.01f, float(M_PI) - 0.01f}, {0.3f, 0.5f}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.phaseAt0);
        const AngleStreamProvider provider = [&c](int v, int) {
            const float phase = v == 0 ? c.phaseAt0 : c.phaseAt90;
            const std::string bytes = spkBytes(Bins, [phase](int) { return std::polar(1.0f, phase); });
            return std::unique_ptr<std::istream>(std::make_unique<std::istringstream>(bytes, std::ios::binary));
        };
        const RadiatorMeasurementBalloon<0, 90> balloon(provider, 90, 90, Voltage);
        // remainder() maps the difference into -pi to pi. In the first case it is 0.02, so the
        // middle lies at pi; a plain mean of the two phases would be 0 and flip the sign.
        const double shortWay = c.phaseAt0 + 0.5 * std::remainder(double(c.phaseAt90) - c.phaseAt0, 2 * M_PI);
        for (const double theta : {0.0, 45 * Deg, 180 * Deg})
            expectNear(balloon.fieldAtAngle(OmegaStep, theta, 45 * Deg), std::polar(1.0 / Voltage, shortWay));
    }
}

TEST(RadiatorMeasurement2D, OnePlaneWhateverTheAzimuth)
{
    Provider p;
    const RadiatorMeasurement2D plane(p.function(), 45, 60, Voltage);
    // The azimuth is fixed at 45 and only the polar angle steps, so four files suffice.
    EXPECT_EQ(p.requests, (std::vector<std::pair<int, int>> {{45, 0}, {45, 60}, {45, 120}, {45, 180}}));
    EXPECT_DOUBLE_EQ(plane.omegaStep(), OmegaStep);
    for (const double phi : {-M_PI, -1.0, 0.0, 2.5})
        expectNear(plane.fieldAtAngle(2 * OmegaStep, 120 * Deg, phi), expected(45, 120, 2));
    const std::complex<double> value = plane.fieldAtAngle(2.6 * OmegaStep, 0.0, 0.0);
    EXPECT_NEAR(std::abs(value), 0.4 * std::abs(expected(45, 0, 2)) + 0.6 * std::abs(expected(45, 0, 3)), 1e-5);
    // At 2.6 the nearest bin is 3, which supplies the phase, although the magnitude mixes bins 2
    // and 3.
    EXPECT_NEAR(std::arg(value), std::arg(expected(45, 0, 3)), 1e-5);
}

// Files that do not fit together, or are not spectrum files, build no measurement.
TEST(RadiatorMeasurementFiles, InconsistentOrDamagedFilesAreRefused)
{
    const std::string sixBins = spkBytes(6, [](int) { return std::complex<float>(1.0f); });
    const std::string oneBin = spkBytes(1, [](int) { return std::complex<float>(1.0f); });
    // The same bins measured at 44.1 kHz lie at other frequencies than the first file's.
    std::string otherRate = spkBytes(Bins, [](int) { return std::complex<float>(1.0f); });
    // Overwrites the sample rate, a double at byte 4 of the file, and leaves the bin count alone.
    BinaryIo::encode(44100.0, &otherRate[4]);
    // Each row replaces one file. The polar angles are multiples of 60 so that both classes, built
    // with that step, request it. Six bins or another rate clash with the first file read, empty
    // bytes lack a header, the cut file ends within its channel, and a single bin gives no
    // frequency step.
    const struct
    {
        std::pair<int, int> oddAngle;
        std::string oddBytes;
        std::string balloonError;
        std::string planeError;
    } cases[] = {
        {{30, 60},
         sixBins,
         "MeasurementInconsistency:Expecting the same number of samples in each file!",
         "MeasurementInconsistency:Failed reading spk-files: Expecting the same number of samples in each file!"},
        {{30, 120},
         otherRate,
         "MeasurementInconsistency:Expecting the same sample rate in each file!",
         "MeasurementInconsistency:Failed reading spk-files: Expecting the same sample rate in each file!"},
        {{30, 180}, "", "Could not read spk header.", "Could not read spk header."},
        {{30, 0}, sixBins.substr(0, 300), "Could not read channel.", "Could not read channel."},
        {{0, 0},
         oneBin,
         "MeasurementInconsistency:Unusable measurement grid",
         "MeasurementInconsistency:Unusable measurement grid"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.balloonError);
        Provider p;
        p.oddAngle = c.oddAngle;
        p.oddBytes = c.oddBytes;
        EXPECT_EQ(errorOf([&] { RadiatorMeasurementBalloon<0, 90>(p.function(), 30, 60, Voltage); }), c.balloonError);
        // The plane is laid through the odd file's azimuth, otherwise it would never ask for that
        // file.
        EXPECT_EQ(errorOf([&] { RadiatorMeasurement2D(p.function(), c.oddAngle.first, 60, Voltage); }), c.planeError);
    }
    Provider p;
    EXPECT_EQ(errorOf([&] { RadiatorMeasurementBalloon<0, 90>(p.function(), 0, 30, Voltage); }),
              "MeasurementInconsistency:Unusable measurement grid");
    EXPECT_EQ(errorOf([&] { RadiatorMeasurementBalloon<0, 90>(p.function(), 30, 181, Voltage); }),
              "MeasurementInconsistency:Unusable measurement grid");
    EXPECT_EQ(errorOf([&] { RadiatorMeasurement2D(p.function(), 0, -5, Voltage); }),
              "MeasurementInconsistency:Unusable measurement grid");
    // Unusable angle steps are refused before a file is requested.
    EXPECT_TRUE(p.requests.empty());
}

// The first file fixes the grid; one whose sample rate gives no usable step must not leave it open for a later file
// of another bin count (whose longer rows the phase unwrapping would read past the shorter ones).
TEST(RadiatorMeasurementFiles, FirstFileWithoutAUsableSampleRateIsRefused)
{
    for (const double rate : {-48000.0, 0.0, std::nan(""), HUGE_VAL}) {
        SCOPED_TRACE(rate);
        std::string bytes = spkBytes(Bins, [](int) { return std::complex<float>(1.0f); });
        BinaryIo::encode(rate, &bytes[4]);
        Provider p;
        // Both classes read this angle first here, so the bad rate meets a grid that is not yet
        // fixed.
        p.oddAngle = {0, 0};
        p.oddBytes = bytes;
        EXPECT_EQ(errorOf([&] { RadiatorMeasurementBalloon<0, 90>(p.function(), 30, 60, Voltage); }),
                  "MeasurementInconsistency:Unusable measurement grid");
        EXPECT_EQ(errorOf([&] { RadiatorMeasurement2D(p.function(), 0, 60, Voltage); }),
                  "MeasurementInconsistency:Unusable measurement grid");
    }
}

TEST(UnwrapAlongTheta, AtMostOneTurnPerEntryEachBinOnItsOwn)
{
    const float twoPi = float(2 * M_PI);
    // In the second case the step from 3 to -3 is -6, beyond -pi, so a turn is added and gives
    // 3.283. The next entry gets the same turn and stays 0.5 above it.
    const struct
    {
        std::vector<float> raw;
        std::vector<float> unwrapped;
    } cases[] = {
        {{0.0f, 1.0f, 2.0f}, {0.0f, 1.0f, 2.0f}},
        {{3.0f, -3.0f, -2.5f}, {3.0f, -3.0f + twoPi, -2.5f + twoPi}},
        {{-3.0f, 3.0f}, {-3.0f, 3.0f - twoPi}},
        {{0.0f, 7.0f}, {0.0f, 7.0f - twoPi}}, // one turn per step, even for a larger jump
        {{1.0f}, {1.0f}},
    };
    for (const auto &c : cases) {
        // The case in bin 1, a constant in bin 0: bins do not influence each other.
        FloatTable2D row;
        // The outer index is the polar angle, the inner one the frequency bin.
        for (const float v : c.raw)
            row.push_back({0.5f, v});
        unwrapAlongTheta(row);
        for (std::size_t j = 0; j < c.raw.size(); ++j) {
            // Exact, because a bin without jumps must not be touched at all.
            EXPECT_EQ(row[j][0], 0.5f);
            EXPECT_NEAR(row[j][1], c.unwrapped[j], 1e-6) << "entry " << j;
        }
    }
    // A table without rows has no first entry to start from and must come back unchanged.
    FloatTable2D empty;
    unwrapAlongTheta(empty);
    EXPECT_TRUE(empty.empty());
}

} // namespace
