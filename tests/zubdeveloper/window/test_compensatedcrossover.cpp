// A 2-way crossover designed with speaker compensation from two measured drivers, checked the way a microphone in
// front of the speaker would hear it: each driver's response through the output's pre-FIR delay and its designed
// FIR, evaluated here from the coefficients, and the two outputs summed.

#include "zubdeveloper/project/presetmanagerfixture.h"

#include "algo/arma/firfilter.h"
#include "presetlogic/zubpresethelper.h"
#include "presetlogic/zubpresetrules.h"
#include "zubdeveloper/window/algoversion.h"

#include <cmath>
#include <complex>

namespace test_compensatedcrossover {

namespace {

using namespace TuvTags;
using cplx = std::complex<double>;

constexpr double Rate = 48000.0;
constexpr int Bins = 8193;
constexpr double ReferencePressure = 2e-5;
constexpr double MeasuredAt_V = 2.83;
constexpr double ZeroDbu_V = 0.7746;
constexpr double DriverDelay_s = 0.001;

// A driver of 90 dB at 2.83 V between a second-order high-pass and low-pass, heard 1 ms after it was driven.
struct Driver
{
    double highPass_Hz;
    double lowPass_Hz;

    cplx response(double f) const
    {
        const double sensitivity = ReferencePressure * std::pow(10.0, 90.0 / 20.0);
        const cplx hp = cplx(0.0, f / highPass_Hz);
        const cplx lp = cplx(0.0, f / lowPass_Hz);
        const cplx highPass = hp * hp / (hp * hp + std::sqrt(2.0) * hp + 1.0);
        const cplx lowPass = 1.0 / (lp * lp + std::sqrt(2.0) * lp + 1.0);
        return sensitivity * highPass * lowPass * std::polar(1.0, -2.0 * M_PI * f * DriverDelay_s);
    }

    QelAlgo::ComplexCurve measurement() const
    {
        QelAlgo::ComplexCurve curve {QelAlgo::ComplexFloatVector(Bins), QelAlgo::SamplingMetaData(Rate, Bins)};
        for (int k = 0; k < Bins; ++k)
            curve.first[k] = std::complex<float>(response(k * Rate / (2.0 * (Bins - 1))));
        return curve;
    }
};

// The textbook magnitude of one crossover slope.
double slope(const QString &characteristic, int order, double f, double corner, bool highPass)
{
    const double x = highPass ? corner / f : f / corner;
    if (characteristic == QLatin1String("Linkwitz-Riley"))
        return 1.0 / (1.0 + std::pow(x, order));
    return 1.0 / std::sqrt(1.0 + std::pow(x, 2 * order));
}

double toSpl(cplx pressure)
{
    return 20.0 * std::log10(std::abs(pressure) / ReferencePressure);
}

class CompensatedCrossoverTest : public PresetManagerFixture
{
protected:
    // What output o sends through its driver at f, for 0 dBu at the input: the pre-FIR delay, the FIR and the
    // amplifier's gain from its input to the speaker terminals.
    cplx heard(int o, const Driver &driver, double f) const
    {
        const QelAlgo::FirFilter *fir = simulation()->getFirFilter(FullCurveId(Zub::Fir, FullCurveId::Output, o));
        EXPECT_NE(fir, nullptr);
        if (!fir)
            return {};
        const arma::fvec &taps = fir->getFirCoeffs();
        cplx filter;
        for (arma::uword n = 0; n < taps.n_elem; ++n)
            filter += double(taps[n]) * std::polar(1.0, -2.0 * M_PI * f * double(n) / Rate);
        const int preFir = working()->readValue(outputAddress(o).child(PreFirDelay)).toInt();
        const double amplifier = std::pow(10.0, Zub::totalGain_dB(working(), outputAddress(o)) / 20.0);
        return driver.response(f) * (ZeroDbu_V / MeasuredAt_V) * amplifier * filter
            * std::polar(1.0, -2.0 * M_PI * f * preFir / Rate);
    }

    QVariant fir(int o, const QString &tag, int index = 0) const
    {
        return working()->readValue(outputAddress(o).child(CrossoverFir).child(tag, index));
    }

    // The target level of output o at f: the target SPL shaped by its two crossover slopes.
    double target(int o, double f) const
    {
        const double highPass = slope(fir(o, Characteristic, 0).toString(), fir(o, Order, 0).toInt(), f,
                                      fir(o, Frequency, 0).toDouble(), true);
        const double lowPass = slope(fir(o, Characteristic, 1).toString(), fir(o, Order, 1).toInt(), f,
                                     fir(o, Frequency, 1).toDouble(), false);
        return fir(o, TargetSpl).toDouble() + 20.0 * std::log10(highPass * lowPass);
    }

    static QVector<double> logSpaced(double from, double to, int n)
    {
        QVector<double> f;
        for (int i = 0; i < n; ++i)
            f << from * std::pow(to / from, double(i) / (n - 1));
        return f;
    }
};

TEST_F(CompensatedCrossoverTest, BothOutputsFollowTheirTargetAndTheSumIsFlat)
{
    startEmpty();
    // A 2-way: two real outputs.
    for (int k = 0; k < 6 && Zub::nVirtualOutputsAbove(working()) > 0; ++k)
        Zub::removeVirtualOutputAbove(working());
    for (int k = 0; k < 6 && Zub::nVirtualOutputsBelow(working()) > 0; ++k)
        Zub::removeVirtualOutputBelow(working());
    working()->setNOutputs(2);
    ASSERT_EQ(nPresetOutputs(working()), 2);
    const Driver woofer {40.0, 3000.0};
    const Driver tweeter {1000.0, 25000.0};
    const int wooferId = measurements()->addMeasurement(QStringLiteral("woofer"), woofer.measurement());
    const int tweeterId = measurements()->addMeasurement(QStringLiteral("tweeter"), tweeter.measurement());
    ASSERT_GT(wooferId, 0);
    ASSERT_GT(tweeterId, 0);
    // The preset's own gains stay out of the way.
    for (const TreeItemAddress &gainAddress : {deviceAddress().child(Gain), gain(0), gain(1)})
        ASSERT_EQ(working()->readValue(gainAddress).toDouble(), 0.0) << gainAddress.toString().toStdString();
    ASSERT_DOUBLE_EQ(working()->readValue(deviceAddress().child(MeasurementMicDistance)).toDouble(), 4.0);
    ASSERT_TRUE(working()->readValue(deviceAddress().child(AutoPreDelay)).toBool());

    working()->writeValue(measurementId(0), wooferId);
    working()->writeValue(measurementId(1), tweeterId);
    working()->writeValue(deviceAddress().child(XoverType), int(Zub::XoverFirWithCompensation));
    AlgoVersion::unblockAlgorithm(working());
    ASSERT_TRUE(fir(0, EqualizeMeasurement).toBool());
    ASSERT_TRUE(firsComplete());

    const Driver drivers[] = {woofer, tweeter};
    for (int o = 0; o < 2; ++o) {
        SCOPED_TRACE(testing::Message() << "output " << o);
        const double from = std::max(200.0, 2.0 * fir(o, Frequency, 0).toDouble());
        const double to = std::min(10000.0, fir(o, Frequency, 1).toDouble() / 2.0);
        ASSERT_LT(from, to);
        for (double f : logSpaced(from, to, 24))
            EXPECT_NEAR(toSpl(heard(o, drivers[o], f)), target(o, f), 1.0) << f << " Hz";
    }
    for (double f : logSpaced(200.0, 10000.0, 60))
        EXPECT_NEAR(toSpl(heard(0, woofer, f) + heard(1, tweeter, f)), 100.0, 1.0) << f << " Hz";
}

} // namespace

} // namespace test_compensatedcrossover
