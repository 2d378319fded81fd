#include "presetlogic/applicationrepository.h"
#include "presetlogic/defaultpresets.h"

#include "preset/aescrypt.h"
#include "preset/devicepreset.h"
#include "preset/floatvector.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "support/testdata.h"
#include "zubdeveloper/project/vk5firxmlexport.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The embedded module preset under a name of its own, with every channel unmapped.
class Vk5FirXmlExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        preset = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-vk5.xml")));
        ASSERT_NE(preset, nullptr);
        ASSERT_EQ(preset->presetTypeId(), 2000);
        preset->setName(QStringLiteral("Example"));
        setMapping({-1, -1, -1, -1});
    }

    void setMapping(const QList<int> &mapping)
    {
        for (int k = 0; k < mapping.size(); ++k)
            preset->deviceItem()->child(TuvTags::OutputMap, k)->setDataFromVariant(mapping.at(k));
    }
    void setFir(int output, const QVector<float> &coefficients)
    {
        ASSERT_NE(preset->outputItem(output), nullptr) << output;
        preset->outputItem(output)->setChildDataFromVariant(TuvTags::Fir, QVariant::fromValue(FloatVector(coefficients)));
    }
    QDomDocument exported(const QList<int> &mapping)
    {
        QDomDocument document;
        EXPECT_TRUE(document.setContent(exporter.presetToVk5Xml(preset.get(), mapping)));
        return document;
    }
    static QStringList texts(const QDomElement &parent)
    {
        QStringList result;
        for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement())
            result << e.tagName() + QLatin1Char('=') + e.text();
        return result;
    }
    QString path(const QString &name) const { return dir.filePath(name); }
    // Exports output 1 as the module's third channel over a file holding "before": the document written, or none
    // when the export is refused, which must then name `what` and the channel and keep the file.
    std::optional<QDomDocument> exportOverKeptFile(const QString &what)
    {
        setFir(1, {1.f});
        setMapping({-1, -1, 1, -1});
        const QString file = path(QStringLiteral("kept.xml"));
        EXPECT_TRUE(writeFile(file, "before"));
        exportError.clear();
        if (exporter.exportPresetToVk5Xml(preset.get(), file, false, &exportError)) {
            QDomDocument document;
            EXPECT_TRUE(document.setContent(contentOf(file)));
            return document;
        }
        EXPECT_TRUE(exportError.contains(what)) << exportError.toStdString();
        EXPECT_TRUE(exportError.contains(QLatin1String("channel 3"))) << exportError.toStdString();
        EXPECT_EQ(contentOf(file), QByteArray("before"));
        return std::nullopt;
    }

    QTemporaryDir dir;
    std::unique_ptr<DevicePreset> preset;
    Vk5FirXmlExport exporter;
    QString exportError;
};

TEST_F(Vk5FirXmlExportTest, ExampleFirIsWrittenAsTheGoldenFilePlainAndEncrypted)
{
    // 0.25, -0.5, 0.125: peak 0.5, normalised 0.5, -1, 0.25, reversed 0.25, -1, 0.5, gain -6.0206 dB.
    setFir(0, {0.25f, -0.5f, 0.125f});
    TreeItem *output = preset->outputItem(0);
    output->setChildDataFromVariant(TuvTags::Delay, 6);
    output->setChildDataFromVariant(TuvTags::Extgain, 2.5);
    output->setChildDataFromVariant(TuvTags::Maxw, 1200);
    output->setChildDataFromVariant(TuvTags::Impedance, 8);
    output->child(TuvTags::Rmslimiter, 0)->setChildDataFromVariant(TuvTags::Powerthreshold, 400);
    output->child(TuvTags::Rmslimiter, 0)->setChildDataFromVariant(TuvTags::Timeconstant, 8);
    output->child(TuvTags::Peaklimiter, 0)->setChildDataFromVariant(TuvTags::Powerthreshold, 800);
    setMapping({-1, 0, -1, -1});
    const QByteArray golden = contentOf(testDataPath("/vk5/example.xml"));
    ASSERT_FALSE(golden.isEmpty());
    EXPECT_EQ(QString::fromUtf8(exporter.presetToVk5Xml(preset.get(), {-1, 0, -1, -1})), QString::fromUtf8(golden));

    QString error;
    ASSERT_TRUE(exporter.exportPresetToVk5Xml(preset.get(), path(QStringLiteral("plain.xml")), false, &error))
        << error.toStdString();
    EXPECT_EQ(contentOf(path(QStringLiteral("plain.xml"))), golden);
    EXPECT_TRUE(golden.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));

    ASSERT_TRUE(exporter.exportPresetToVk5Xml(preset.get(), path(QStringLiteral("sealed.xml")), true, &error));
    const QByteArray sealed = contentOf(path(QStringLiteral("sealed.xml")));
    EXPECT_FALSE(sealed.contains("vk5-firdata"));
    EXPECT_EQ(AesCrypt::decrypt(sealed, AesCrypt::commonFileKey()), golden);
}

TEST_F(Vk5FirXmlExportTest, ChannelsCarryTheirIndexAndTheOutputsValues)
{
    setFir(0, {0.5f, 0.25f});
    setFir(1, {0.1f, 0.2f, 0.4f});
    const TreeItem *out1 = preset->outputItem(1);
    out1->child(TuvTags::Rmslimiter, 0)->setChildDataFromVariant(TuvTags::Powerthreshold, 250.5);
    out1->child(TuvTags::Rmslimiter, 0)->setChildDataFromVariant(TuvTags::Timeconstant, 7);
    out1->child(TuvTags::Peaklimiter, 0)->setChildDataFromVariant(TuvTags::Powerthreshold, 600);
    preset->outputItem(1)->setChildDataFromVariant(TuvTags::Delay, 12);
    preset->outputItem(1)->setChildDataFromVariant(TuvTags::Extgain, 3.5);

    // Channels 0 and 3 share output 1; channel 1 takes output 0; channel 2 is unmapped.
    const QDomDocument document = exported({1, 0, -1, 1});
    const QDomElement root = document.documentElement();
    EXPECT_EQ(root.tagName(), QStringLiteral("vk5-firdata"));
    EXPECT_EQ(root.attribute(QStringLiteral("version")), QStringLiteral("1.0"));
    EXPECT_EQ(root.firstChildElement(QStringLiteral("samplingrate")).text(), QStringLiteral("48000"));

    QStringList numbers;
    QList<QDomElement> channels;
    for (QDomElement e = root.firstChildElement(QStringLiteral("channel-data")); !e.isNull();
         e = e.nextSiblingElement(QStringLiteral("channel-data"))) {
        numbers << e.attribute(QStringLiteral("number"));
        channels << e;
    }
    ASSERT_EQ(numbers, (QStringList {"0", "1", "3"}));
    EXPECT_EQ(texts(channels.at(0)), texts(channels.at(2)));
    EXPECT_NE(texts(channels.at(0)), texts(channels.at(1)));

    const QDomElement limiter = channels.at(0).firstChildElement(QStringLiteral("limiter"));
    EXPECT_EQ(limiter.attribute(QStringLiteral("reference")), QStringLiteral("amp-output"));
    EXPECT_EQ(texts(limiter),
              (QStringList {"amp-gain=3.5", "amp-rms-power=" + out1->getChildData(TuvTags::Maxw).toString(),
                            "speaker-rms-power=250.5", "speaker-rms-time=7", "speaker-peak-power=600",
                            "impedance=" + out1->getChildData(TuvTags::Impedance).toString()}));
    EXPECT_EQ(channels.at(0).firstChildElement(QStringLiteral("pre-delay")).text(), QStringLiteral("12"));
    EXPECT_EQ(channels.at(0).firstChildElement(QStringLiteral("coeffs")).text(), QStringLiteral("1\n0.5\n0.25\n"));
    EXPECT_EQ(channels.at(0).firstChildElement(QStringLiteral("passband-gain")).text(), QStringLiteral("-7.9588"));
    EXPECT_TRUE(channels.at(0).firstChildElement(QStringLiteral("impedance")).isNull());
    EXPECT_FALSE(limiter.firstChildElement(QStringLiteral("impedance")).hasAttribute(QStringLiteral("unit")));
}

TEST_F(Vk5FirXmlExportTest, TheEarliestLargestMagnitudeIsThePeakWhateverItsSign)
{
    const struct
    {
        QVector<float> fir;
        const char *coeffs;
        const char *gain;
    } cases[] = {
        {{0.1f, -0.8f, 0.2f}, "0.25\n-1\n0.125\n", "-1.9382"},
        {{0.2f, -0.8f, 0.8f}, "1\n-1\n0.25\n", "-1.9382"},
        {{-4.f}, "-1\n", "12.0412"},
    };
    setMapping({0, -1, -1, -1});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.coeffs);
        setFir(0, c.fir);
        const QDomElement channel = exported({0, -1, -1, -1}).documentElement().firstChildElement(
            QStringLiteral("channel-data"));
        EXPECT_EQ(channel.firstChildElement(QStringLiteral("coeffs")).text(), QLatin1String(c.coeffs));
        EXPECT_EQ(channel.firstChildElement(QStringLiteral("passband-gain")).text(), QLatin1String(c.gain));
    }
}

TEST_F(Vk5FirXmlExportTest, AnOutputWithItsFirSwitchedOffPassesTheSignalUnchanged)
{
    // Switched off, the output runs no FIR whatever it still stores: the design stores none, a preset from
    // elsewhere may keep an old one.
    const QVector<QVector<float>> stored {{}, {0.1f, -0.8f, 0.2f}};
    for (const QVector<float> &fir : stored) {
        SCOPED_TRACE(fir.size());
        setFir(0, fir);
        preset->outputItem(0)->child(TuvTags::CrossoverFir, 0)->setChildDataFromVariant(TuvTags::Active, false);
        setMapping({-1, 0, -1, -1});
        QString error;
        ASSERT_TRUE(exporter.exportPresetToVk5Xml(preset.get(), path(QStringLiteral("bypass.xml")), false, &error))
            << error.toStdString();
        const QDomElement channel
            = exported({-1, 0, -1, -1}).documentElement().firstChildElement(QStringLiteral("channel-data"));
        EXPECT_EQ(channel.attribute(QStringLiteral("number")), QStringLiteral("1"));
        EXPECT_EQ(channel.firstChildElement(QStringLiteral("coeffs")).text(), QStringLiteral("1\n"));
        EXPECT_EQ(channel.firstChildElement(QStringLiteral("passband-gain")).text(), QStringLiteral("0"));
    }
}

TEST_F(Vk5FirXmlExportTest, AnUnmappedPresetGivesOnlyItsNameAndRate)
{
    EXPECT_EQ(texts(exported(Vk5FirXmlExport::channelMapping(preset.get())).documentElement()),
              (QStringList {"name=Example", "samplingrate=48000"}));
}

TEST_F(Vk5FirXmlExportTest, TheRateIsTheOneTheCoefficientsAndDelaysAreCountedAt)
{
    // The FIRs are designed and the delays counted at 48 kHz whatever rate the preset stores; a file naming another
    // rate would run the crossover an octave or two off.
    for (const char *stored : {"48000", "96000", "192000"}) {
        SCOPED_TRACE(stored);
        preset->deviceItem()->setChildDataFromVariant(TuvTags::Samplerate, QString::fromLatin1(stored));
        EXPECT_EQ(texts(exported({-1, -1, -1, -1}).documentElement()),
                  (QStringList {"name=Example", "samplingrate=48000"}));
    }
}

TEST_F(Vk5FirXmlExportTest, ChannelsThatCannotBeWrittenAreRefusedAndTheFileKept)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        const char *what;
        QVector<float> fir;
        int output;
        const char *message;
    } cases[] = {
        {"empty", {}, 0, "no coefficient other than zero"},
        {"zeros", {0.f, -0.f, 0.f}, 0, "no coefficient other than zero"},
        {"not a number", {0.5f, nan}, 0, "not a number"},
        {"infinite", {std::numeric_limits<float>::infinity()}, 0, "not a number"},
        {"too small to normalise", {1e-45f}, 0, "too small"},
        {"missing output", {0.5f}, 5, "does not have"},
    };
    const QString file = path(QStringLiteral("kept.xml"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(file, "before"));
        setFir(0, c.fir);
        setMapping({-1, -1, c.output, -1});
        QString error;
        EXPECT_FALSE(exporter.exportPresetToVk5Xml(preset.get(), file, false, &error));
        EXPECT_TRUE(error.contains(QLatin1String(c.message))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String("channel 3")) || error.contains(QLatin1String("Channel 3")))
            << error.toStdString();
        EXPECT_EQ(contentOf(file), QByteArray("before"));
        EXPECT_THROW(exporter.presetToVk5Xml(preset.get(), {-1, -1, c.output, -1}), Vk5ExportError);
    }
}

TEST_F(Vk5FirXmlExportTest, AFailedWriteIsReported)
{
    setFir(0, {1.f});
    setMapping({0, -1, -1, -1});
    ASSERT_TRUE(writeFile(path(QStringLiteral("plain")), "a file"));
    QString error;
    EXPECT_FALSE(exporter.exportPresetToVk5Xml(preset.get(), path(QStringLiteral("plain/below.xml")), true, &error));
    EXPECT_TRUE(error.contains(QLatin1String("plain/below.xml"))) << error.toStdString();
}

// A limiter value of the module's file that the module cannot take: the export is refused, naming the value and
// the channel, and the file is kept. The ends of each range are taken as they stand.
struct LimiterValueCase
{
    const char *name;
    const char *limiter; // the limiter item below the output, or none for a value of the output itself
    const char *tag;
    double value;
    const char *exported; // the text written, or none when the export is refused
};

class Vk5LimiterValues : public Vk5FirXmlExportTest, public testing::WithParamInterface<LimiterValueCase>
{
};

TEST_P(Vk5LimiterValues, AreWrittenOnlyWhenTheModuleCanTakeThem)
{
    const LimiterValueCase &c = GetParam();
    TreeItem *owner = preset->outputItem(1);
    if (*c.limiter)
        owner = owner->child(QLatin1String(c.limiter), 0);
    owner->setChildDataFromVariant(QLatin1String(c.tag), c.value);
    const std::optional<QDomDocument> document = exportOverKeptFile(QLatin1String(c.tag));
    ASSERT_EQ(document.has_value(), c.exported != nullptr) << exportError.toStdString();
    if (document) {
        const QStringList limiter = texts(document->documentElement()
                                              .firstChildElement(QStringLiteral("channel-data"))
                                              .firstChildElement(QStringLiteral("limiter")));
        EXPECT_TRUE(std::any_of(limiter.cbegin(), limiter.cend(), [&c](const QString &t) {
            return t.endsWith(QLatin1Char('=') + QLatin1String(c.exported));
        })) << limiter.join(QLatin1Char(' ')).toStdString();
    }
}

const double NotANumber = std::numeric_limits<double>::quiet_NaN();
const double Infinite = std::numeric_limits<double>::infinity();

const LimiterValueCase LimiterValueCases[] = {
    {"RmsThresholdNotANumber", "rmslimiter", "powerthreshold", NotANumber, nullptr},
    {"PeakThresholdInfinite", "peaklimiter", "powerthreshold", Infinite, nullptr},
    {"PeakThresholdZero", "peaklimiter", "powerthreshold", 0.0, nullptr},
    {"RmsThresholdAboveItsRange", "rmslimiter", "powerthreshold", 70000.0, nullptr},
    {"TimeConstantZero", "rmslimiter", "timeconstant", 0.0, nullptr},
    {"NegativeImpedance", "", "impedance", -4.0, nullptr},
    {"AmplifierPowerNotANumber", "", "maxw", NotANumber, nullptr},
    {"AmplifierGainInfinite", "", "extgain", -Infinite, nullptr},
    {"LowestThreshold", "rmslimiter", "powerthreshold", 1.0, "1"},
    {"HighestThreshold", "peaklimiter", "powerthreshold", 65000.0, "65000"},
    {"HighestTimeConstant", "rmslimiter", "timeconstant", 65000.0, "65000"},
    // The module reads whole seconds, as the amplifiers' images round them.
    {"TimeConstantOfHalfASecond", "rmslimiter", "timeconstant", 7.5, "8"},
    {"TimeConstantBelowHalfASecond", "rmslimiter", "timeconstant", 7.25, "7"},
};

INSTANTIATE_TEST_SUITE_P(Vk5FirXmlExport, Vk5LimiterValues, testing::ValuesIn(LimiterValueCases),
                         [](const testing::TestParamInfo<LimiterValueCase> &info) { return std::string(info.param.name); });

} // namespace

namespace {

// The pre-delay of a channel, as the output's delay stores it: the module's delay line holds 0 to 65535 samples, and
// a delay of a damaged project that it cannot take refuses the export as a limiter value does.
struct PreDelayCase
{
    const char *name;
    double value;
    const char *exported; // the text written, or none when the export is refused
};

class Vk5PreDelays : public Vk5FirXmlExportTest, public testing::WithParamInterface<PreDelayCase>
{
};

TEST_P(Vk5PreDelays, AreWrittenOnlyWhenTheModuleCanTakeThem)
{
    const PreDelayCase &c = GetParam();
    preset->outputItem(1)->setChildDataFromVariant(TuvTags::Delay, c.value);
    const std::optional<QDomDocument> document = exportOverKeptFile(QStringLiteral("delay"));
    ASSERT_EQ(document.has_value(), c.exported != nullptr) << exportError.toStdString();
    if (document) {
        EXPECT_EQ(document->documentElement()
                      .firstChildElement(QStringLiteral("channel-data"))
                      .firstChildElement(QStringLiteral("pre-delay"))
                      .text(),
                  QLatin1String(c.exported));
    }
}

const PreDelayCase PreDelayCases[] = {
    {"NotANumber", std::numeric_limits<double>::quiet_NaN(), nullptr},
    {"Infinite", std::numeric_limits<double>::infinity(), nullptr},
    {"Negative", -1.0, nullptr},
    {"BeyondTheDelayLine", 65536.0, nullptr},
    {"None", 0.0, "0"},
    {"LongestDelay", 65535.0, "65535"},
    // The module's delay line counts whole samples: a fraction is rounded as the amplifiers' images round it.
    {"HalfASample", 12.5, "13"},
    {"BelowHalfASample", 12.25, "12"},
    {"LongestDelayLessAFraction", 65534.75, "65535"},
};

INSTANTIATE_TEST_SUITE_P(Vk5FirXmlExport, Vk5PreDelays, testing::ValuesIn(PreDelayCases),
                         [](const testing::TestParamInfo<PreDelayCase> &info) { return std::string(info.param.name); });

} // namespace
