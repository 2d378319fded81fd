#include "speakerlibraryfixture.h"

#include "algo/filter.h"
#include "algo/measuredfilter.h"
#include "algo/spkreader.h"

#include <QJsonDocument>

#include <cmath>
#include <complex>
#include <optional>

namespace {

QJsonObject object(const char *json)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << json;
    return doc.object();
}

constexpr double TwoPi = 2 * M_PI;

struct ResponseCase
{
    const char *name;
    const char *json;
    double omega;
    double magnitude;
    std::optional<double> phase;
    double tolerance;
};

class FilterResponseTest : public SpeakerLibraryFixture, public ::testing::WithParamInterface<ResponseCase>
{
};

TEST_P(FilterResponseTest, RespondsAsItsStrategySays)
{
    const ResponseCase c = GetParam();
    const auto filter = library->buildFilter(pathOf(QStringLiteral("a.wox")), object(c.json));
    ASSERT_NE(filter, nullptr);
    const std::complex<double> h = filter->valueAt(c.omega);
    EXPECT_NEAR(std::abs(h), c.magnitude, c.tolerance);
    if (c.phase) {
        EXPECT_NEAR(std::arg(h), *c.phase, c.tolerance);
    }
    // Every strategy but a measured curve works on the default grid.
    EXPECT_EQ(filter->samplingMetaData().sampleRate, 48000.0);
    EXPECT_EQ(filter->samplingMetaData().nSamples(), 8193u);
}

const ResponseCase responseCases[] = {
    {"EmptySerialIsOne", R"({"strategy": "serial", "filters": []})", 5000.0, 1.0, 0.0, 1e-12},
    {"NestedSerialMultiplies",
     R"({"strategy": "serial", "filters": [{"strategy": "gain_delay", "gain_db": -6.0206, "delay_ms": 0},
        {"strategy": "serial", "filters": [{"strategy": "gain_delay", "gain_db": -6.0206, "delay_ms": 0},
        {"strategy": "serial", "filters": []}]}]})",
     3000.0, 0.25, 0.0, 1e-4},
    {"FlatGainDelay", R"({"strategy": "gain_delay", "gain_db": 0, "delay_ms": 0})", 12345.0, 1.0, 0.0, 1e-12},
    {"HalfGain", R"({"strategy": "gain_delay", "gain_db": -6.0206, "delay_ms": 0})", 100.0, 0.5, 0.0, 1e-5},
    {"OneMillisecondTurnsByOmegaOver1000", R"({"strategy": "gain_delay", "gain_db": 0, "delay_ms": 1})", 2500.0, 1.0,
     -2.5, 1e-9},
    {"ButterworthLowPassAtCorner", R"({"strategy": "iir", "type": 0, "freq": 1000, "char": "butterworth", "order": 2})",
     TwoPi * 1000, std::sqrt(0.5), std::nullopt, 1e-3},
    {"LinkwitzRileyHighPassAtCorner",
     R"({"strategy": "iir", "type": 1, "freq": 1000, "char": "linkwitz-riley", "order": 4})", TwoPi * 1000, 0.5,
     std::nullopt, 1e-3},
    {"HighPassFarBelow", R"({"strategy": "iir", "type": 1, "freq": 1000, "char": "critical", "order": 4})", TwoPi * 10,
     0.0, std::nullopt, 1e-6},
    {"BesselOrderTenBuilds", R"({"strategy": "iir", "type": 0, "freq": 500, "char": "bessel", "order": 10})", 1.0, 1.0,
     std::nullopt, 1e-6},
    {"OrderZeroIsFlat", R"({"strategy": "iir", "type": 0, "freq": 500, "char": "bessel", "order": 0})", 20000.0, 1.0,
     0.0, 1e-12},
    {"OrderTwentyFourBuilds", R"({"strategy": "iir", "type": 0, "freq": 2000, "char": "butterworth", "order": 24})",
     TwoPi * 100, 1.0, std::nullopt, 1e-6},
    {"AllPassTwelveAccepted", R"({"strategy": "eq", "type": 10, "freq": 1000, "gain": 0, "q": 0.7})", TwoPi * 700, 1.0,
     std::nullopt, 1e-9},
    {"PeakJustBelowNyquist", R"({"strategy": "eq", "type": 4, "freq": 23999, "gain": 6, "q": 2})", TwoPi * 100, 1.0,
     std::nullopt, 1e-3},
    // First-order sections have no quality to divide by.
    {"FirstOrderLowPassTakesQualityZero", R"({"strategy": "eq", "type": 0, "freq": 1000, "gain": 0, "q": 0})",
     TwoPi * 1000, std::sqrt(0.5), std::nullopt, 1e-3},
};

INSTANTIATE_TEST_SUITE_P(Strategies, FilterResponseTest, ::testing::ValuesIn(responseCases),
                         [](const ::testing::TestParamInfo<ResponseCase> &info) { return info.param.name; });

struct RefusalCase
{
    const char *name;
    const char *json;
    const char *key;
    const char *reason;
};

class FilterRefusalTest : public SpeakerLibraryFixture, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(FilterRefusalTest, NamesTheFirstKeyThatFails)
{
    const RefusalCase c = GetParam();
    EXPECT_EQ(configurationError([&] { library->buildFilter(pathOf(QStringLiteral("a.wox")), object(c.json)); }),
              message(QString::fromLatin1(c.key), QString::fromLatin1(c.reason)));
}

const char *const StrategyReason = R"(Allowed values for x_filter.strategy are "iir", "measured" and "eq".)";
const char *const IirTypeReason = "Allowed values for x_filter.type are 0 (LP) or 1 (HP).";
const char *const EqTypeReason = "Allowed values for x_filter.type (biquad) are 0..10:\nLP6, LP12, HP6, HP12, "
                                 "Peak,LS6, LS12, HS6, HS12, AP6, AP12";
const char *const FreqReason = "Expected a frequency above 0 and below 24000 Hz.";

const RefusalCase refusalCases[] = {
    {"NoStrategy", R"({"type": 0})", "strategy", "Expected a string."},
    {"EqInCapitalsAfterTypeAndFreq", R"({"strategy": "EQ", "type": 4, "freq": 1000})", "strategy", StrategyReason},
    {"IirInCapitalsAfterTypeAndFreq", R"({"strategy": "IIR", "type": 0, "freq": 1000})", "strategy", StrategyReason},
    {"UnknownStrategyWithoutType", R"({"strategy": "fir"})", "type", "Expected an integer."},
    {"UnknownStrategyWithoutFreq", R"({"strategy": "fir", "type": 1})", "freq", "Expected a number."},
    {"IirWithoutChar", R"({"strategy": "iir", "type": 0, "freq": 1000})", "char", "Expected a string."},
    {"CharWithCapital", R"({"strategy": "iir", "type": 0, "freq": 1000, "char": "Butterworth", "order": 2})", "char",
     R"(Unknown filter type "Butterworth")"},
    {"IirWithoutOrderEvenOfTypeFive", R"({"strategy": "iir", "type": 5, "freq": 1000, "char": "bessel"})", "order",
     "Expected an integer."},
    {"IirTypeFive", R"({"strategy": "iir", "type": 5, "freq": 1000, "char": "bessel", "order": 2})", "type",
     IirTypeReason},
    {"IirTypeMinusOne", R"({"strategy": "iir", "type": -1, "freq": 1000, "char": "bessel", "order": 2})", "type",
     IirTypeReason},
    {"EqTypeEleven", R"({"strategy": "eq", "type": 11, "freq": 1000, "gain": 0, "q": 1})", "type", EqTypeReason},
    {"EqTypeMinusOne", R"({"strategy": "eq", "type": -1, "freq": 1000, "gain": 0, "q": 1})", "type", EqTypeReason},
    {"AllPassStillNeedsGain", R"({"strategy": "eq", "type": 9, "freq": 1000, "q": 1})", "gain", "Expected a number."},
    {"LowPassStillNeedsQ", R"({"strategy": "eq", "type": 0, "freq": 1000, "gain": 0})", "q", "Expected a number."},
    {"SerialWithoutFilters", R"({"strategy": "serial"})", "filters", "Expected an array (1)."},
    {"SerialMemberNoObject", R"({"strategy": "serial", "filters": [{"strategy": "serial", "filters": [3]}]})",
     "filters", "Expected an array of objects"},
    {"SerialMemberFaulty", R"({"strategy": "serial", "filters": [{"strategy": "gain_delay", "gain_db": 0}]})",
     "delay_ms", "Expected a number."},
    {"GainDelayWithoutGain", R"({"strategy": "gain_delay", "delay_ms": 0})", "gain_db", "Expected a number."},
    {"MeasuredWithoutCurve", R"({"strategy": "measured"})", "spk", "Must be an object (file+channel)"},
    // Orders and frequencies the design cannot build.
    {"BesselAboveTen", R"({"strategy": "iir", "type": 0, "freq": 1000, "char": "bessel", "order": 11})", "order",
     "Order 11 is not available for bessel filters."},
    {"OddLinkwitzRiley", R"({"strategy": "iir", "type": 1, "freq": 1000, "char": "linkwitz-riley", "order": 3})",
     "order", "Order 3 is odd, linkwitz-riley filters need an even order."},
    {"OrderAboveTwentyFour", R"({"strategy": "iir", "type": 0, "freq": 1000, "char": "butterworth", "order": 25})",
     "order", "Order 25 is above the highest order 24."},
    {"HugeOrder", R"({"strategy": "iir", "type": 0, "freq": 1000, "char": "critical", "order": 2000000000})", "order",
     "Order 2000000000 is above the highest order 24."},
    {"IirAtZeroHertz", R"({"strategy": "iir", "type": 0, "freq": 0, "char": "critical", "order": 2})", "freq",
     FreqReason},
    {"IirNegativeFrequency", R"({"strategy": "iir", "type": 1, "freq": -100, "char": "critical", "order": 2})", "freq",
     FreqReason},
    {"IirAtNyquist", R"({"strategy": "iir", "type": 0, "freq": 24000, "char": "butterworth", "order": 2})", "freq",
     FreqReason},
    {"EqAboveNyquist", R"({"strategy": "eq", "type": 4, "freq": 30000, "gain": 3, "q": 1})", "freq", FreqReason},
    // Responses that are not a number, which would blank the whole prediction.
    {"PeakOfQualityZero", R"({"strategy": "eq", "type": 4, "freq": 1000, "gain": 6, "q": 0})", "q",
     "Expected a number other than 0."},
    {"LowPassTwelveOfQualityZero", R"({"strategy": "eq", "type": 1, "freq": 1000, "gain": 0, "q": 0})", "q",
     "Expected a number other than 0."},
    {"ShelfGainBeyondDoubles", R"({"strategy": "eq", "type": 6, "freq": 1000, "gain": 7000, "q": 0.7})", "gain",
     "Too large for a finite response."},
    {"GainDelayBeyondDoubles", R"({"strategy": "gain_delay", "gain_db": 7000, "delay_ms": 0})", "gain_db",
     "Too large for a finite response."},
    // The amplifier gain is the inverse of the power the filter passes: a gain beyond floats makes that power
    // infinite or 0 and every level of the prediction not a number or minus infinity.
    {"GainDelayBeyondFloats", R"({"strategy": "gain_delay", "gain_db": 6000, "delay_ms": 0})", "gain_db",
     "Expected a gain within the range of floats."},
    {"GainDelayBelowFloats", R"({"strategy": "gain_delay", "gain_db": -4000, "delay_ms": 0})", "gain_db",
     "Expected a gain within the range of floats."},
    {"GainDelayOfZeroFactor", R"({"strategy": "gain_delay", "gain_db": -8000, "delay_ms": 0})", "gain_db",
     "Expected a gain within the range of floats."},
    // Its phase at the top of the grid is no number.
    {"GainDelayOfEndlessDelay", R"({"strategy": "gain_delay", "gain_db": 0, "delay_ms": 1e308})", "delay_ms",
     "Too large for a finite response."},
    {"PeakBeyondFloats", R"({"strategy": "eq", "type": 4, "freq": 1000, "gain": 3000, "q": 1})", "gain",
     "Expected a gain within the range of floats."},
    {"LowPassTwelveOfTinyQuality", R"({"strategy": "eq", "type": 1, "freq": 1000, "gain": 0, "q": 1e-300})", "q",
     "Expected a quality whose response is a number."},
};

INSTANTIATE_TEST_SUITE_P(Refusals, FilterRefusalTest, ::testing::ValuesIn(refusalCases),
                         [](const ::testing::TestParamInfo<RefusalCase> &info) { return info.param.name; });

class SpeakerFiltersTest : public SpeakerLibraryFixture
{
protected:
    QString archiveWithResponses()
    {
        WoxArchiveWriter writer;
        writer.addSpk(QStringLiteral("resp.spk"),
                      {WoxArchiveWriter::constantChannel({0.5f, 0.5f}), WoxArchiveWriter::constantChannel(3.0f)});
        return write(writer);
    }

    static QJsonObject measured(const char *id, const char *file, int channel)
    {
        return QJsonObject {
            {"filter_id", id}, {"strategy", "measured"}, {"spk", QJsonObject {{"file", file}, {"channel", channel}}}};
    }
};

// It passes no power: the amplifier gain before it would be infinite.
TEST_F(SpeakerFiltersTest, MeasuredFilterSilentEverywhereIsRefused)
{
    WoxArchiveWriter writer;
    writer.addSpk(QStringLiteral("zero.spk"), {WoxArchiveWriter::constantChannel(0.0f)});
    const QString path = write(writer);
    EXPECT_EQ(configurationError([&] { library->addFiltersFromJson(QJsonArray {measured("z", "zero.spk", 0)}, path); }),
              message(QStringLiteral("spk"), QStringLiteral("Expected a response other than 0.")));
    EXPECT_EQ(library->filter(path, QStringLiteral("z")), nullptr);
}

struct CurveGridCase
{
    const char *name;
    double sampleRate;
    int nBins;
    // Empty when the filter is taken.
    const char *reason;
};

class MeasuredFilterGridTest : public SpeakerFiltersTest, public ::testing::WithParamInterface<CurveGridCase>
{
};

// The prediction evaluates every filter up to the top of its own grid, 24 kHz, where a curve ending below would throw
// and with it every build of the project.
TEST_P(MeasuredFilterGridTest, CurveMustReachTheTopOfThePredictionsGrid)
{
    const CurveGridCase c = GetParam();
    const QelAlgo::SamplingMetaData grid(c.sampleRate, std::uint64_t(c.nBins));
    WoxArchiveWriter writer;
    writer.addSpk(QStringLiteral("resp.spk"), {WoxArchiveWriter::constantChannel(1.0f, grid)}, grid);
    const QString path = write(writer);
    const std::string error
        = configurationError([&] { library->addFiltersFromJson(QJsonArray {measured("m", "resp.spk", 0)}, path); });
    if (c.reason) {
        EXPECT_EQ(error, message(QStringLiteral("spk"), QString::fromLatin1(c.reason)));
        EXPECT_EQ(library->filter(path, QStringLiteral("m")), nullptr);
        return;
    }
    ASSERT_EQ(error, std::string());
    const auto filter = library->filter(path, QStringLiteral("m"));
    ASSERT_NE(filter, nullptr);
    const QelAlgo::SamplingMetaData prediction;
    EXPECT_NO_THROW(filter->valueAt(prediction.omegaStep * double(prediction.nSamples() - 1)));
}

const CurveGridCase curveGridCases[] = {
    {"FortyEightKilohertz", 48000.0, 17, nullptr},
    {"FortyEightKilohertzFine", 48000.0, 8193, nullptr},
    {"NinetySixKilohertz", 96000.0, 9, nullptr},
    {"FortyFourKilohertz", 44100.0, 8193, "Expected a curve up to 24000 Hz, it ends at 22050 Hz."},
    {"ThirtyTwoKilohertz", 32000.0, 17, "Expected a curve up to 24000 Hz, it ends at 16000 Hz."},
};

INSTANTIATE_TEST_SUITE_P(Grids, MeasuredFilterGridTest, ::testing::ValuesIn(curveGridCases),
                         [](const ::testing::TestParamInfo<CurveGridCase> &info) { return info.param.name; });

TEST_F(SpeakerFiltersTest, MeasuredFiltersOfOneChannelShareOneCurve)
{
    const QString path = archiveWithResponses();
    library->addFiltersFromJson(
        QJsonArray {measured("a", "resp.spk", 1), measured("b", "resp.spk", 1), measured("c", "resp.spk", 0)}, path);
    const auto a = library->filter(path, QStringLiteral("a"));
    const auto b = library->filter(path, QStringLiteral("b"));
    const auto c = library->filter(path, QStringLiteral("c"));
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_NE(a.get(), c.get());
    EXPECT_EQ(a.get(), library->spkChannel(path, QStringLiteral("resp.spk"), 1).get());
    // A measured filter plays its curve back on the curve's own grid.
    const double step = a->samplingMetaData().omegaStep;
    EXPECT_EQ(a->valueAt(3 * step), std::complex<double>(3.0));
    EXPECT_EQ(c->valueAt(2 * step), std::complex<double>(0.5, 0.5));
}

TEST_F(SpeakerFiltersTest, FiltersAreScopedToTheirFileAndReplacedWithinIt)
{
    const QString path = archiveWithResponses();
    const QString other = pathOf(QStringLiteral("other.wox"));
    const auto gain = [](const char *id, double db) {
        return QJsonObject {{"filter_id", id}, {"strategy", "gain_delay"}, {"gain_db", db}, {"delay_ms", 0}};
    };
    library->addFiltersFromJson(QJsonArray {gain("f", 0.0), gain("f", -6.0206)}, path);
    library->addFiltersFromJson(QJsonArray {gain("g", 0.0)}, other);
    ASSERT_NE(library->filter(path, QStringLiteral("f")), nullptr);
    EXPECT_NEAR(std::abs(library->filter(path, QStringLiteral("f"))->valueAt(1.0)), 0.5, 1e-5);
    EXPECT_EQ(library->filter(other, QStringLiteral("f")), nullptr);
    EXPECT_EQ(library->filter(path, QStringLiteral("g")), nullptr);
    EXPECT_EQ(library->filter(path, QStringLiteral("F")), nullptr);
    EXPECT_NE(library->filter(other, QStringLiteral("g")), nullptr);
}

TEST_F(SpeakerFiltersTest, SectionStopsAtTheFirstFaultyFilterKeepingEarlierOnes)
{
    const QString path = archiveWithResponses();
    const QJsonArray filters {measured("a", "resp.spk", 0),
                              QJsonObject {{"strategy", "serial"}, {"filters", QJsonArray()}},
                              measured("c", "resp.spk", 0)};
    EXPECT_EQ(configurationError([&] { library->addFiltersFromJson(filters, path); }),
              message("filter_id", "Expected a string."));
    EXPECT_NE(library->filter(path, QStringLiteral("a")), nullptr);
    EXPECT_EQ(library->filter(path, QStringLiteral("c")), nullptr);
    // Curve errors fail the filter as well: a missing channel, a missing entry.
    EXPECT_EQ(configurationError([&] { library->addFiltersFromJson(QJsonArray {measured("d", "resp.spk", 2)}, path); }),
              message("channel", QStringLiteral("Channel 2 not available in spk \"%1::resp.spk\"").arg(path)));
    EXPECT_THROW(library->addFiltersFromJson(QJsonArray {measured("e", "none.spk", 0)}, path), SpkReadError);
}

} // namespace
