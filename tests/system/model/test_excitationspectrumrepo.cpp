/*
 * Checks that ExcitationSpectrumRepo reads its five spectrum files from a folder and cannot be
 * constructed when one is absent or unusable. The fixture fills a temporary folder with tiny valid
 * files; a test then replaces or removes one and constructs the repo. The files are read during
 * construction, so changes to the folder have to come first. Failures arrive as exceptions whose
 * UTF-8 text names the file. The last test reads the shipped spectra instead and checks their
 * grid, energy and slope.
 */
#include "algo/spkreader.h"
#include "algo/spkwriter.h"
#include "support/localecodecguard.h"
#include "system/model/excitationspectrumrepo.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <stdexcept>

namespace {

// The position in this list is the spectrum's id, so the order has to match the names expected
// below: index 4 is the pink noise.
const QStringList fileNames{"eia-426b-6s-48khz.spk", "iec268-1-48khz.spk", "spw60268-48khz.spk",
                            "spm60286-48khz.spk", "noi18pnk-48khz-ls20hz.spk"};

class ExcitationSpectrumRepoTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // File k holds k + 1 in every bin of a grid of k + 2 bins, so each spectrum tells which file it came from.
        for (int k = 0; k < fileNames.size(); ++k) {
            const QelAlgo::SamplingMetaData grid(48000.0, std::uint64_t(k + 2));
            SpkWriter writer(QDir(dir.path()).absoluteFilePath(fileNames.at(k)), grid, 1);
            writer.write(QelAlgo::ComplexFloatVector(k + 2, std::complex<float>(float(k + 1), 0.0f)));
            // Closing is checked here so that a failed write is not mistaken for a reading error
            // later.
            ASSERT_TRUE(writer.close());
        }
    }

    QTemporaryDir dir;
};

TEST_F(ExcitationSpectrumRepoTest, NamesInIdOrderAndEachSpectrumFromItsFile)
{
    const ExcitationSpectrumRepo repo(dir.path());
    EXPECT_EQ(repo.availableIds(), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(repo.names(), (QStringList{"EIA 426b", "IEC 268-1 progr", "IEC 268-16 female", "IEC 268-16 male",
                                         "Pink Noise"}));
    for (int k = 0; k < 5; ++k) {
        // Id 2, for example, must give 4 bins holding 3; swapped files would show in both the size
        // and the value.
        const QelAlgo::ExcitationSpectrum &s = repo.spectrum(k);
        ASSERT_EQ(s.values().size(), k + 2) << k;
        EXPECT_EQ(s.values().front(), std::complex<float>(float(k + 1), 0.0f)) << k;
    }
    // Ids outside 0 to 4 throw on either side; a negative one is not wrapped round to a valid
    // index.
    EXPECT_THROW(repo.spectrum(5), std::out_of_range);
    EXPECT_THROW(repo.spectrum(-1), std::out_of_range);
}

TEST_F(ExcitationSpectrumRepoTest, MissingFileFailsNamingItsPath)
{
    const QString path = QDir(dir.path()).absoluteFilePath("spm60286-48khz.spk");
    ASSERT_TRUE(QFile::remove(path));
    try {
        ExcitationSpectrumRepo repo(dir.path());
        // FAIL() records the failure and returns from the test, so the handler below does not
        // swallow it.
        FAIL() << "constructed without " << path.toStdString();
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Could not open %1.").arg(path));
    }
}

// A spectrum the prediction cannot play (it evaluates the input signal up to 24 kHz and scales it to the voltage by
// its energy) is refused when it is read, naming its file, like a missing one: taken in, every build of the project
// failed and the previous prediction stayed showing.
struct UnusableSpectrum
{
    const char *name;
    double sampleRate;
    int bins;
    std::complex<float> value;
    // A part of the message that has to appear, which shows that the file was refused for this
    // reason and not for another.
    const char *reason;
};

// At 44.1 kHz the last bin lies at 22050 Hz, short of the 24000 Hz needed; 8193 bins at 48 kHz end
// exactly there. The other rows keep that grid or that value and spoil one thing each.
const UnusableSpectrum unusableSpectra[] = {
    {"44.1 kHz, 8193 bins", 44100.0, 8193, {1.0f, 0.0f}, "does not reach 24000 Hz"},
    {"all zero", 48000.0, 8193, {0.0f, 0.0f}, "no energy"},
    {"not a number", 48000.0, 8193, {std::numeric_limits<float>::quiet_NaN(), 0.0f}, "no numbers"},
    {"infinite", 48000.0, 8193, {std::numeric_limits<float>::infinity(), 0.0f}, "no numbers"},
    {"sample rate 0", 0.0, 8193, {1.0f, 0.0f}, "no usable grid"},
    {"negative sample rate", -48000.0, 8193, {1.0f, 0.0f}, "no usable grid"},
    {"one bin", 48000.0, 1, {1.0f, 0.0f}, "no usable grid"},
};

class ExcitationSpectrumRepoUnusableTest : public ExcitationSpectrumRepoTest,
                                           public testing::WithParamInterface<UnusableSpectrum>
{
};

TEST_P(ExcitationSpectrumRepoUnusableTest, IsRefusedNamingItsFile)
{
    const UnusableSpectrum &c = GetParam();
    // Overwrites one valid file of the fixture, leaving the other four readable, so the refusal
    // can only concern this one.
    const QString path = QDir(dir.path()).absoluteFilePath("iec268-1-48khz.spk");
    {
        SpkWriter writer(path, QelAlgo::SamplingMetaData(c.sampleRate, std::uint64_t(c.bins)), 1);
        writer.write(QelAlgo::ComplexFloatVector(c.bins, c.value));
        ASSERT_TRUE(writer.close());
    }
    try {
        ExcitationSpectrumRepo repo(dir.path());
        FAIL() << "took " << c.name;
    } catch (const SpkReadError &e) {
        // Only SpkReadError is caught; an exception of another type fails the test.
        const QString message = QString::fromUtf8(e.what());
        EXPECT_TRUE(message.contains(c.reason)) << e.what();
        EXPECT_TRUE(message.contains(QDir::toNativeSeparators(path))) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(Spectra, ExcitationSpectrumRepoUnusableTest, testing::ValuesIn(unusableSpectra),
                         [](const testing::TestParamInfo<UnusableSpectrum> &info) {
                             // Test names take letters, digits and underscores only, so "44.1 kHz,
                             // 8193 bins" becomes "44_1_kHz__8193_bins". The cast is needed
                             // because isalnum() is undefined for negative values.
                             std::string name;
                             for (const char *c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// Another grid that covers the prediction's band is played by its own bins.
TEST_F(ExcitationSpectrumRepoTest, ASpectrumOnA96kHzGridIsTaken)
{
    const QString path = QDir(dir.path()).absoluteFilePath("iec268-1-48khz.spk");
    {
        SpkWriter writer(path, QelAlgo::SamplingMetaData(96000.0, 8193), 1);
        writer.write(QelAlgo::ComplexFloatVector(8193, std::complex<float>(1.0f, 0.0f)));
        ASSERT_TRUE(writer.close());
    }
    const ExcitationSpectrumRepo repo(dir.path());
    EXPECT_EQ(repo.spectrum(1).grid().sampleRate, 96000.0);
    // The energy is the sum of the squared magnitudes over the file's own bins, without a factor
    // for their spacing: 8193 bins of 1 give 8193.
    EXPECT_EQ(repo.spectrum(1).energy(), 8193.0);
}

// Messages are UTF-8 whatever the locale: a folder with accents is named once and as it is.
TEST(ExcitationSpectrumRepoLocale, AMissingFileInAFolderWithAccentsIsNamedAsItIsUnderALatin1Locale)
{
    // Has to be in force while the message is put together, and holds until the end of the test.
    const LocaleCodecGuard latin1("ISO-8859-1");
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString folder = QDir(home.path()).filePath(QStringLiteral("Spektren für Müller"));
    ASSERT_TRUE(QDir().mkpath(folder));
    try {
        // The folder exists but is empty, so the first file of the list is the one reported.
        ExcitationSpectrumRepo repo(folder);
        FAIL() << "constructed without its files";
    } catch (const std::exception &e) {
        EXPECT_EQ(QString::fromUtf8(e.what()),
                  QStringLiteral("Could not open %1.").arg(QDir(folder).absoluteFilePath("eia-426b-6s-48khz.spk")))
            << e.what();
    }
}

TEST(ShippedExcitationSpectra, ReadBackOnTheDefaultGridAndPinkNoiseFallsThreeDecibelsPerOctave)
{
    const ExcitationSpectrumRepo repo(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR));
    for (int id : repo.availableIds()) {
        const QelAlgo::ExcitationSpectrum &s = repo.spectrum(id);
        EXPECT_EQ(s.grid().sampleRate, 48000.0) << id;
        EXPECT_EQ(s.grid().nSamples(), 8193u) << id;
        // The shipped spectra are scaled to an energy of 1, unlike the ones made up above.
        EXPECT_NEAR(s.energy(), 1.0, 1e-3) << id;
    }
    const QelAlgo::ComplexFloatVector &pink = repo.spectrum(4).values();
    // Bins 32, 256 and 2048 lie at 93.75 Hz, 750 Hz and 6 kHz.
    for (int k : {32, 256, 2048}) {
        // std::norm() is already the squared magnitude, hence the factor 10 below: half the power
        // an octave up gives 10 * log10(0.5) = -3.0103 dB.
        const double octaveUp = std::norm(pink.at(2 * k)) / std::norm(pink.at(k));
        EXPECT_NEAR(10.0 * std::log10(octaveUp), -3.0103, 1e-3) << k;
    }
    EXPECT_EQ(pink.at(6), std::complex<float>(0.0f, 0.0f)); // 17.6 Hz: below the band
}

} // namespace
