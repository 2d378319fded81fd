/*
 * Pins the content of the default presets embedded as resources. Each test reads a file through
 * DefaultPresets::read(), which builds a DevicePreset tree against the shared application
 * repository, and then walks from the device, input or output item to child values by tag. One
 * suite checks that six files read without warnings or illegal values and have the right shape,
 * another checks the crossover of each amplifier output, and the plain tests cover shared device
 * settings, the FIR coefficients and the pairs of locked outputs. Values are mostly compared
 * exactly, so editing a preset file means editing the expectations here.
 */
#include "defaultpresets.h"

#include "preset/floatvector.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace test_defaultpresets {

namespace {

using namespace TuvTags;
using ApplicationRepository::repository;
using DefaultPresets::read;
using DefaultPresets::resource;

struct DefaultCase
{
    const char *file;
    int presetTypeId;
    const char *name;
    int nInputs;
    int nOutputs;
};

class DefaultPresetFiles : public testing::TestWithParam<DefaultCase>
{
};

TEST_P(DefaultPresetFiles, ReadWholeWithTheDescriptionOfTheirType)
{
    const DefaultCase c = GetParam();
    // Created before the read, so that warnings logged while the file is parsed are there to be
    // counted at the end of the test.
    const LogCapture log;
    const std::unique_ptr<DevicePreset> preset = read(resource(QString::fromLatin1(c.file)));
    ASSERT_NE(preset, nullptr) << c.file;
    EXPECT_EQ(preset->presetTypeId(), c.presetTypeId);
    // Compares addresses: the preset has to point at the repository's own description and not at
    // an equal copy, which is why the repository must outlive the preset.
    EXPECT_EQ(preset->presetDescription(), repository().configByPresetTypeId(c.presetTypeId));
    EXPECT_EQ(preset->getName(), QString::fromLatin1(c.name));
    EXPECT_EQ(preset->nInputs(), c.nInputs);
    EXPECT_EQ(preset->nOutputs(), c.nOutputs);
    // Every value is one its description takes, and nothing was skipped while reading.
    for (const PresetErrorReport &report : preset->errorReports())
        EXPECT_NE(report.kind, PresetErrorReport::IllegalValue) << report.addresses.first().toString().toStdString();
    EXPECT_EQ(log.count(QtWarningMsg), 0) << log.texts().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(DefaultPresets, DefaultPresetFiles,
                         testing::Values(DefaultCase {"default-zub-1way.xml", 6500, "Default1", 1, 1},
                                         DefaultCase {"default-zub-2way.xml", 6500, "Default2", 1, 2},
                                         DefaultCase {"default-zub-3way.xml", 6500, "Default3", 1, 3},
                                         DefaultCase {"default-zub-4way.xml", 6500, "Default4", 1, 4},
                                         DefaultCase {"default-vk5.xml", 2000, "NoName", 1, 4},
                                         DefaultCase {"default-dolk.xml", 6401, "NoName", 2, 6}));

struct Crossover
{
    int ways;
    int output;
    // Index 0 is the lower edge of the band and index 1 the upper one, here and in orders,
    // frequencies and filters. The items in the preset tree follow the same order.
    const char *characteristics[2];
    int orders[2];
    double frequencies[2];
    // The rows of one file add up to 2048 taps, for example 1280 + 512 + 256 for three ways. No
    // test checks the sum itself.
    int taps;
    // Frequencies of the separate high-pass and low-pass Filter items. They are kept apart from
    // the crossover frequencies because the two can differ: output 3 of the four-way preset ends
    // at 22000 Hz in the crossover but at 20000 Hz in the filter.
    double filters[2];
    double maxv;
    double maxw;
    double extgain;
};

class DefaultPresetCrossovers : public testing::TestWithParam<Crossover>
{
};

TEST_P(DefaultPresetCrossovers, HoldTheCrossoverAndAmplifierValuesOfEachOutput)
{
    const Crossover c = GetParam();
    const std::unique_ptr<DevicePreset> preset = read(resource(QStringLiteral("default-zub-%1way.xml").arg(c.ways)));
    ASSERT_NE(preset, nullptr);
    const TreeItem *output = preset->outputItem(c.output);
    const TreeItem *crossover = output->child(CrossoverFir, 0);
    // Characteristic, Order and Frequency occur twice under the crossover, once per band edge, so
    // they are fetched by index, unlike the single values read with getChildData() below.
    for (int band = 0; band < 2; ++band) {
        EXPECT_EQ(crossover->child(Characteristic, band)->data().toString(),
                  QString::fromLatin1(c.characteristics[band]));
        EXPECT_EQ(crossover->child(Order, band)->data().toInt(), c.orders[band]);
        EXPECT_EQ(crossover->child(Frequency, band)->data().toDouble(), c.frequencies[band]);
    }
    EXPECT_EQ(crossover->getChildData(Taps).toInt(), c.taps);
    EXPECT_FALSE(crossover->getChildData(Active).toBool());
    EXPECT_EQ(crossover->getChildData(TargetDelay).toDouble(), 10.0);
    EXPECT_EQ(crossover->getChildData(SmoothingOctFraction).toInt(), 12);
    EXPECT_EQ(crossover->getChildData(TargetSpl).toDouble(), 100.0);
    EXPECT_TRUE(crossover->getChildData(IrWindowing).toBool());
    EXPECT_EQ(crossover->getChildData(AlgorithmId).toInt(), 1);
    EXPECT_FALSE(crossover->getChildData(EqualizeMeasurement).toBool());
    EXPECT_FALSE(crossover->getChildData(UseOptimizer).toBool());

    const QList<TreeItem *> filters = output->childrenByXmlTag(Filter);
    // Guards the two at() calls per pass of the loop below, which would index past the end of a
    // shorter list.
    ASSERT_EQ(filters.size(), 2);
    const char *types[] = {"High Pass", "Low Pass"};
    for (int k = 0; k < 2; ++k) {
        EXPECT_EQ(filters.at(k)->getChildData(Filtertype).toString(), QString::fromLatin1(types[k]));
        EXPECT_EQ(filters.at(k)->getChildData(Frequency).toDouble(), c.filters[k]);
        EXPECT_EQ(filters.at(k)->getChildData(Characteristic).toString(), QStringLiteral("Linkwitz-Riley"));
        EXPECT_EQ(filters.at(k)->getChildData(Order).toInt(), 2);
        EXPECT_EQ(filters.at(k)->getChildData(MaxOrder).toInt(), 4);
        EXPECT_FALSE(filters.at(k)->getChildData(Active).toBool());
    }
    EXPECT_EQ(output->getChildData(Maxv).toDouble(), c.maxv);
    EXPECT_EQ(output->getChildData(Maxw).toDouble(), c.maxw);
    EXPECT_EQ(output->getChildData(Extgain).toDouble(), c.extgain);
    EXPECT_EQ(output->getChildData(Impedance).toDouble(), 4.0);
    EXPECT_EQ(output->getChildData(Inputtype).toString(), QStringLiteral("User1"));
    EXPECT_EQ(output->getChildData(LimiterType).toString(), QStringLiteral("Off"));
    EXPECT_FALSE(output->getChildData(Active).toBool());
    EXPECT_TRUE(output->getChildData(Fir).value<FloatVector>().isEmpty());
    // The limiters checked next do hold Eq items of their own, so a count of zero here shows that
    // childCountByXmlTag() looks at direct children only.
    EXPECT_EQ(output->childCountByXmlTag(Eq), 0);
    for (const QLatin1String limiter : {BandPeaklimiter, BandRmslimiter}) {
        ASSERT_EQ(output->childCountByXmlTag(limiter), 2);
        for (int j = 0; j < 2; ++j) {
            const TreeItem *item = output->child(limiter, j);
            EXPECT_EQ(item->getChildData(Powerthreshold).toDouble(), 1000.0);
            EXPECT_EQ(item->getChildData(ReleaseRate).toDouble(), 20.0);
            EXPECT_FALSE(item->getChildData(Active).toBool());
            EXPECT_EQ(item->child(Eq, 0)->getChildData(Eqtype).toString(), QStringLiteral("Low Pass 6"));
            EXPECT_EQ(item->child(Eq, 0)->getChildData(Frequency).toDouble(), 1000.0);
        }
    }
    // These two stay outside the loop because they are read from one kind of limiter each: the
    // attack rate from the peak limiter, the time constant from the RMS limiter.
    EXPECT_EQ(output->child(BandPeaklimiter, 0)->getChildData(AttackRate).toDouble(), 20.0);
    EXPECT_EQ(output->child(BandRmslimiter, 0)->getChildData(Timeconstant).toInt(), 15);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(DefaultPresets, DefaultPresetCrossovers, testing::Values(
    Crossover {1, 0, {"Butterworth", "Butterworth"}, {4, 2}, {90, 20000}, 2048, {100, 20000}, 3.31, 2000, 32},
    Crossover {2, 0, {"Butterworth", "Linkwitz-Riley"}, {4, 4}, {90, 2000}, 1536, {90, 2000}, 2.29, 490, 26},
    Crossover {2, 1, {"Linkwitz-Riley", "Butterworth"}, {4, 2}, {2000, 20000}, 512, {2000, 20000}, 2.29, 490, 26},
    Crossover {3, 0, {"Butterworth", "Linkwitz-Riley"}, {4, 4}, {90, 1000}, 1280, {90, 1000}, 3.31, 2000, 32},
    Crossover {3, 1, {"Linkwitz-Riley", "Linkwitz-Riley"}, {4, 4}, {1000, 3000}, 512, {1000, 3000}, 3.31, 800, 26},
    Crossover {3, 2, {"Linkwitz-Riley", "Butterworth"}, {4, 2}, {3000, 20000}, 256, {3000, 20000}, 3.31, 800, 26},
    Crossover {4, 0, {"Butterworth", "Linkwitz-Riley"}, {4, 4}, {50, 200}, 1024, {50, 200}, 2.29, 490, 26},
    Crossover {4, 1, {"Linkwitz-Riley", "Linkwitz-Riley"}, {4, 4}, {200, 1000}, 512, {200, 1000}, 2.29, 490, 26},
    Crossover {4, 2, {"Linkwitz-Riley", "Linkwitz-Riley"}, {4, 4}, {1000, 5000}, 256, {1000, 5000}, 2.29, 490, 26},
    Crossover {4, 3, {"Linkwitz-Riley", "Butterworth"}, {4, 2}, {5000, 22000}, 256, {5000, 20000}, 2.29, 490, 26}));
// clang-format on

// The output pairs that the xover-lock children join, as (first, second) output-map values.
QList<QPair<int, int>> lockedPairs(const DevicePreset *preset)
{
    QList<QPair<int, int>> pairs;
    // Pairs come in the order childrenByXmlTag() gives the locks, and the tests compare whole
    // lists, so swapped locks, or swapped outputs within a lock, count as a difference.
    for (const TreeItem *lock : preset->deviceItem()->childrenByXmlTag(XoverLock))
        pairs.append({lock->child(OutputMap, 0)->data().toInt(), lock->child(OutputMap, 1)->data().toInt()});
    return pairs;
}

TEST(DefaultPresets, AmplifierDefaultsShareTheirDeviceAndInputSettings)
{
    for (int n = 1; n <= 4; ++n) {
        const std::unique_ptr<DevicePreset> preset = read(resource(QStringLiteral("default-zub-%1way.xml").arg(n)));
        ASSERT_NE(preset, nullptr);
        const TreeItem *device = preset->deviceItem();
        EXPECT_EQ(device->getChildData(Samplerate).toInt(), 48000);
        EXPECT_TRUE(device->getChildData(AutoPreDelay).toBool());
        EXPECT_EQ(device->getChildData(XoverType).toString(), QStringLiteral("Off"));
        EXPECT_TRUE(device->getChildData(SplLocked).toBool());
        EXPECT_TRUE(device->getChildData(DelayLocked).toBool());
        EXPECT_EQ(device->getChildData(MeasurementMicDistance).toDouble(), 4.0);
        for (const QLatin1String gain : {Gain, AnalogGain, AesGain, UltimoGain})
            EXPECT_EQ(device->getChildData(gain).toDouble(), 0.0);
        EXPECT_FALSE(device->getChildData(FallbackToAnalog).toBool());
        EXPECT_FALSE(device->getChildData(FallbackToAes).toBool());
        const TreeItem *limiter = device->child(Powerlimiter, 0);
        EXPECT_EQ(limiter->getChildData(Timeconstant).toInt(), 15);
        EXPECT_EQ(limiter->getChildData(Powerthreshold).toDouble(), 1000.0);
        EXPECT_EQ(limiter->getChildData(ReleaseRate).toDouble(), 20.0);
        EXPECT_FALSE(limiter->getChildData(Active).toBool());

        const TreeItem *input = preset->inputItem(0);
        EXPECT_EQ(input->getChildData(Inputtype).toString(), QStringLiteral("User1"));
        const QList<TreeItem *> eqs = input->childrenByXmlTag(Eq);
        ASSERT_EQ(eqs.size(), 10);
        const double frequencies[] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 15000};
        for (int k = 0; k < 10; ++k) {
            const QString type = k == 0 ? QStringLiteral("High Pass 12")
                : k == 9                ? QStringLiteral("High Shelf 12")
                                        : QStringLiteral("Bell");
            EXPECT_EQ(eqs.at(k)->getChildData(Eqtype).toString(), type);
            EXPECT_EQ(eqs.at(k)->getChildData(Frequency).toDouble(), frequencies[k]);
            // This literal and 0.7 are the same double, so the exact comparison does not depend on
            // which way the file writes it.
            EXPECT_EQ(eqs.at(k)->getChildData(Quality).toDouble(), 0.69999999999999996);
            EXPECT_EQ(eqs.at(k)->getChildData(Gain).toDouble(), 0.0);
            EXPECT_FALSE(eqs.at(k)->getChildData(Active).toBool());
            EXPECT_TRUE(eqs.at(k)->getChildData(IsSpecial).toBool());
        }

        const QList<TreeItem *> hardwareoutputs = device->childrenByXmlTag(Hardwareoutput);
        ASSERT_EQ(hardwareoutputs.size(), n);
        for (int o = 0; o < n; ++o)
            EXPECT_EQ(hardwareoutputs.at(o)->getChildData(OutputMap).toInt(), o);
        // Locks join neighbouring outputs, one fewer than there are ways: four ways give {0, 1},
        // {1, 2} and {2, 3}. For one way the list stays empty, and the loop over the locks has
        // nothing to check.
        QList<QPair<int, int>> expected;
        for (int o = 1; o < n; ++o)
            expected.append({o - 1, o});
        EXPECT_EQ(lockedPairs(preset.get()), expected);
        for (const TreeItem *lock : device->childrenByXmlTag(XoverLock)) {
            EXPECT_TRUE(lock->getChildData(FrequencyLocked).toBool());
            EXPECT_TRUE(lock->getChildData(OrderLocked).toBool());
            EXPECT_TRUE(lock->getChildData(CharacteristicLocked).toBool());
        }
    }
}

// Magnitude in dB of a FIR at a frequency, sampled at 48 kHz.
double magnitudeDb(const FloatVector &fir, double frequency)
{
    // Sums the taps against a rotating unit phasor, which is the Fourier transform at a single
    // frequency. At 12000 Hz the phasor turns a quarter circle per tap, since 12000 / 48000 =
    // 0.25. The sum starts at zero and is kept in double, although the taps are converted from the
    // vector's own type.
    std::complex<double> sum;
    for (int n = 0; n < fir.size(); ++n)
        sum += double(fir.at(n)) * std::polar(1.0, -2.0 * M_PI * frequency * n / 48000.0);
    // A single tap of 1 gives 0 dB. A sum of zero gives minus infinity, which passes a stop-band
    // check but fails a pass-band one.
    return 20.0 * std::log10(std::abs(sum));
}

struct FirBand
{
    double pass;
    QList<double> stops;
};

TEST(DefaultPresets, DspModuleOutputsCarryLinearPhaseCrossoverFirs)
{
    const std::unique_ptr<DevicePreset> preset = read(resource("default-vk5.xml"));
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->deviceItem()->getChildData(XoverType).toString(),
              QStringLiteral("FIR (no Speaker Compensation)"));
    // The output maps sit directly under the device in this preset, while the amplifier presets
    // keep them under Hardwareoutput items. The OutputMap children of the three locks are not
    // among the four, since they lie one level deeper.
    const QList<TreeItem *> maps = preset->deviceItem()->childrenByXmlTag(OutputMap);
    ASSERT_EQ(maps.size(), 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(maps.at(k)->data().toInt(), k);
    EXPECT_EQ(lockedPairs(preset.get()), (QList<QPair<int, int>> {{0, 1}, {1, 2}, {2, 3}}));

    // Output 1 is a low pass at 200 Hz (low-pass only), the others bands between their crossover frequencies.
    const FirBand bands[] = {{60, {1000, 5000}}, {450, {40, 5000}}, {2200, {200, 15000}}, {10000, {1000, 300}}};
    for (int o = 0; o < 4; ++o) {
        const TreeItem *output = preset->outputItem(o);
        const FloatVector fir = output->getChildData(Fir).value<FloatVector>();
        ASSERT_EQ(fir.size(), 512);
        // Comparing 256 pairs covers the 512 taps, the last pair being 255 and 256. Mirror
        // symmetry is what makes the phase linear: it gives a constant delay of 511 / 2 = 255.5
        // samples at every frequency.
        for (int n = 0; n < 256; ++n)
            ASSERT_EQ(fir.at(n), fir.at(511 - n)) << o << " " << n;
        // The pass frequency lies inside the band, away from its edges, and may be off by 1 dB.
        // The stop frequencies lie well outside and have to be more than 30 dB down, an amplitude
        // below about 0.032.
        EXPECT_NEAR(magnitudeDb(fir, bands[o].pass), 0.0, 1.0) << o;
        for (double stop : bands[o].stops)
            EXPECT_LT(magnitudeDb(fir, stop), -30.0) << o << " at " << stop;

        const TreeItem *crossover = output->child(CrossoverFir, 0);
        EXPECT_TRUE(crossover->getChildData(Active).toBool());
        // Index 0 is the output that the comment on the bands calls output 1.
        EXPECT_EQ(crossover->getChildData(LowPassOnly).toBool(), o == 0);
        EXPECT_EQ(crossover->getChildData(Taps).toInt(), 512);
        EXPECT_EQ(crossover->getChildData(TargetDelay).toDouble(), 5.0);
        EXPECT_EQ(output->getChildData(Maxw).toDouble(), 1000.0);
        EXPECT_EQ(output->getChildData(Impedance).toDouble(), 4.0);
        EXPECT_EQ(output->getChildData(Extgain).toDouble(), 0.0);
    }
    // The lower edge keeps its values even though this output is low-pass only: index 0 still
    // reads Bessel, while the edge in use, index 1, has order 4 at 200 Hz.
    const TreeItem *first = preset->outputItem(0)->child(CrossoverFir, 0);
    EXPECT_EQ(first->child(Characteristic, 0)->data().toString(), QStringLiteral("Bessel"));
    EXPECT_EQ(first->child(Order, 1)->data().toInt(), 4);
    EXPECT_EQ(first->child(Frequency, 1)->data().toDouble(), 200.0);
}

TEST(DefaultPresets, DolkDefaultFeedsTwoThreeWaySystems)
{
    const std::unique_ptr<DevicePreset> preset = read(resource("default-dolk.xml"));
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->inputItem(0)->getChildData(Inputtype).toString(), QStringLiteral("Analog1"));
    EXPECT_EQ(preset->inputItem(1)->getChildData(Inputtype).toString(), QStringLiteral("Analog2"));
    const double maxw[] = {490, 490, 1050, 5000, 5000, 5000};
    const double highEdge[] = {1000, 3000, 20000};
    const int taps[] = {512, 256, 256};
    // Outputs 0 to 2 form the first system and 3 to 5 the second. Tests on o < 3 pick the system
    // and o % 3 the way within it: output 4 is way 1, with 256 taps and an upper edge of 3000 Hz.
    for (int o = 0; o < 6; ++o) {
        const TreeItem *output = preset->outputItem(o);
        EXPECT_EQ(output->getChildData(Inputtype).toString(), QString::fromLatin1(o < 3 ? "Analog1" : "Analog2"));
        EXPECT_EQ(output->getChildData(Maxw).toDouble(), maxw[o]);
        EXPECT_EQ(output->getChildData(Maxv).toDouble(), o < 3 ? 2.29 : 100.0);
        // Gives 26, 26 and 32 for the first system and 0 for the whole second one, whose maxv of
        // 100 also differs from the 2.29 of the first.
        EXPECT_EQ(output->getChildData(Extgain).toDouble(), o < 3 ? (o == 2 ? 32.0 : 26.0) : 0.0);
        // Counts cannot be negative, so a sum of zero means that neither kind of item is present.
        EXPECT_EQ(output->childCountByXmlTag(Eq) + output->childCountByXmlTag(Filter), 0);
        const TreeItem *crossover = output->child(CrossoverFir, 0);
        EXPECT_FALSE(crossover->getChildData(Active).toBool());
        EXPECT_EQ(crossover->getChildData(TargetDelay).toDouble(), 5.0);
        EXPECT_EQ(crossover->getChildData(Taps).toInt(), taps[o % 3]);
        EXPECT_EQ(crossover->child(Frequency, 1)->data().toDouble(), highEdge[o % 3]);
    }
    // There is no pair {2, 3}: output 2 is the top way of the first system and output 3 the bottom
    // way of the second, so they share no crossover frequency to lock.
    EXPECT_EQ(lockedPairs(preset.get()), (QList<QPair<int, int>> {{0, 1}, {1, 2}, {3, 4}, {4, 5}}));
}

} // namespace

} // namespace test_defaultpresets
