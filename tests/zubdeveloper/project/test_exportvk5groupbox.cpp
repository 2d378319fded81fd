#include "presetmanagerfixture.h"

#include "algo/arma/firfilter.h"
#include "preset/floatvector.h"
#include "presetlogic/defaultpresets.h"
#include "support/dialoganswerer.h"
#include "support/showntext.h"
#include "zubdeveloper/project/exportvk5groupbox.h"
#include "zubdeveloper/project/vk5channeleditor.h"

#include <QComboBox>
#include <QDomDocument>
#include <QLabel>
#include <QPushButton>
#include <QSettings>

namespace {

using namespace ProjectDb;

constexpr int ModuleType = 134;

// The working project of the DSP module family with a second stored row, "Cabinet", as the working preset.
class ExportVk5GroupBoxTest : public PresetManagerFixture
{
protected:
    void start()
    {
        startEmpty(ModuleType);
        addRow(QStringLiteral("Cabinet"));
        box = std::make_unique<ExportVk5GroupBox>(manager.get());
        select(1);
    }

    // As start(), with the project's presets converted to the module's own preset type, as choosing the device
    // type does.
    void startModule()
    {
        startEmpty();
        ASSERT_TRUE(manager->setCurrentDeviceTypeId(ModuleType));
        addRow(QStringLiteral("Cabinet"));
        box = std::make_unique<ExportVk5GroupBox>(manager.get());
        select(1);
        ASSERT_EQ(working()->presetTypeId(), 2000);
    }

    // Channel 0 fed by the output, the other channels by none.
    void mapFirstChannelTo(int output)
    {
        for (int k = 0; k < 4; ++k)
            working()->writeValue(deviceAddress().child(TuvTags::OutputMap, k), k == 0 ? output : -1);
    }

    // The plain text export to the file is refused with a critical box naming the reason, and writes nothing.
    void expectPlainTextExportRefused(const QString &file, const QString &reason)
    {
        DialogAnswerer answerer;
        answerer.files << file;
        box->plainTextButton()->click();
        ASSERT_TRUE(
            TestSupport::waitUntil([&] { return answerer.shown.size() == 2 || QFile::exists(file); }, Patience));
        ASSERT_EQ(answerer.shown.size(), 2);
        EXPECT_EQ(answerer.shown.at(1).icon, QMessageBox::Critical);
        EXPECT_TRUE(answerer.shown.at(1).text.contains(reason)) << answerer.shown.at(1).text.toStdString();
        EXPECT_FALSE(QFile::exists(file));
    }

    void TearDown() override
    {
        box.reset();
        PresetManagerFixture::TearDown();
    }

    std::unique_ptr<ExportVk5GroupBox> box;
};

// The editor on the module's embedded preset, which carries the four mapping items.
class Vk5ChannelEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        preset = DefaultPresets::read(DefaultPresets::resource(QStringLiteral("default-vk5.xml")));
        ASSERT_NE(preset, nullptr);
        editor = std::make_unique<Vk5ChannelEditor>(preset.get());
    }

    static TreeItemAddress mapAddress(int channel) { return deviceAddress().child(TuvTags::OutputMap, channel); }
    QStringList shownTexts() const
    {
        QStringList texts;
        for (QComboBox *combo : editor->comboBoxes())
            texts << combo->currentText();
        return texts;
    }

    std::unique_ptr<DevicePreset> preset;
    std::unique_ptr<Vk5ChannelEditor> editor;
};

TEST_F(Vk5ChannelEditorTest, BoxesShowAndStoreTheMapping)
{
    const int outputs = nPresetOutputs(preset.get());
    ASSERT_GE(outputs, 3);
    for (int k = 0; k < 4; ++k)
        preset->writeValue(mapAddress(k), QList<int>({-1, 2, 0, 2}).at(k));
    emit preset->presetChanged();
    EXPECT_EQ(editor->comboBoxes().first()->count(), outputs + 1);
    EXPECT_EQ(shownTexts(), QStringList({"Default", "Out 3", "Out 1", "Out 3"}));

    editor->comboBoxes().at(0)->setCurrentIndex(1);
    EXPECT_EQ(preset->readValue(mapAddress(0)).toInt(), 0);
    editor->comboBoxes().at(1)->setCurrentIndex(0);
    EXPECT_EQ(preset->readValue(mapAddress(1)).toInt(), -1);
}

TEST_F(Vk5ChannelEditorTest, RemovingAnOutputRefillsEveryBox)
{
    const int outputs = nPresetOutputs(preset.get());
    preset->writeValue(mapAddress(0), 1);
    emit preset->presetChanged();
    preset->setNOutputs(outputs - 1);
    for (QComboBox *combo : editor->comboBoxes())
        EXPECT_EQ(combo->count(), outputs);
    EXPECT_EQ(shownTexts().first(), QStringLiteral("Out 2"));
    EXPECT_EQ(preset->readValue(mapAddress(0)).toInt(), 1);
}

TEST_F(ExportVk5GroupBoxTest, AnExportWritesTheStoredRowAfterTheWriteBack)
{
    start();
    const QString file = path(QStringLiteral("cabinet.xml"));
    working()->writeValue(gain(0), -3.0);
    ASSERT_TRUE(manager->isWorkingPresetDirty());
    working()->setName(QStringLiteral("Working copy"));
    DialogAnswerer answerer;
    answerer.files << file;
    box->plainTextButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(file); }, Patience));
    EXPECT_EQ(answerer.titles(), QStringList {QStringLiteral("Export vk5 XML...")});
    EXPECT_EQ(QSettings().value(QStringLiteral("vk5XmlExportPath")).toString(), file);
    QFile written(file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    QDomDocument document;
    ASSERT_TRUE(document.setContent(&written));
    EXPECT_EQ(document.documentElement().firstChildElement(QStringLiteral("name")).text(), QStringLiteral("Cabinet"));
    EXPECT_FALSE(manager->isWorkingPresetDirty());
    EXPECT_DOUBLE_EQ(presets()->presetRef(1)->readValue(gain(0)).toDouble(), -3.0);
}

TEST_F(ExportVk5GroupBoxTest, AnOutputWhoseFirDesignFailedIsNotExported)
{
    startModule();
    ASSERT_TRUE(firsComplete());
    // What the output held before: not the design of the preset as it is now.
    working()->writeValue(firCoefficients(0), QVariant::fromValue(FloatVector(QVector<float> {0.5f, 0.25f})));
    simulation()->setFirDesignFunction([](const QelAlgo::ComplexFloatVector &, const QelAlgo::SamplingMetaData &,
                                          const QelAlgo::CrossoverConfig &, const QelAlgo::CrossoverTarget &,
                                          const QelAlgo::SamplingMetaData &) -> std::unique_ptr<QelAlgo::FirFilter> {
        throw std::invalid_argument("the curve has no level between 750 and 1500 Hz");
    });
    redesign();
    ASSERT_TRUE(firsComplete());
    mapFirstChannelTo(0);

    const QString file = path(QStringLiteral("cabinet.xml"));
    expectPlainTextExportRefused(file, QStringLiteral("no level between 750 and 1500 Hz"));
}

// A stored preset whose FIR is marked for a new design (a copy into it, a new measurement voltage) holds the
// coefficients designed for its settings before; selected, it is designed anew, and an export in the meantime must not
// write the old coefficients as its FIR.
TEST_F(ExportVk5GroupBoxTest, AnExportWhileTheStoredPresetsDesignRunsIsRefusedUntilItIsDone)
{
    startModule();
    ASSERT_TRUE(firsComplete());
    mapFirstChannelTo(0);
    working()->writeValue(outputAddress(0).child(TuvTags::CrossoverFir).child(TuvTags::Active), true);
    ASSERT_TRUE(firsComplete());
    select(0);
    const QVector<float> before {0.5f, 0.25f};
    {
        const std::unique_ptr<DevicePreset> marked = presets()->preset(1, false);
        marked->writeValue(firCoefficients(0), QVariant::fromValue(FloatVector(before)));
        marked->itemForAddress(firAlgorithm(0))->setDataFromVariant(0);
        ASSERT_TRUE(presets()->savePresetToRow(1, marked.get()));
    }
    ASSERT_EQ(PresetManager::outputsAwaitingFirDesign(presets()->presetRef(1)), QList<int> {0});

    const QString file = path(QStringLiteral("cabinet.xml"));
    {
        // The pool's threads are held: the design cannot end before the export.
        HeldPool held;
        select(1);
        ASSERT_FALSE(simulation()->allFirsComplete());
        expectPlainTextExportRefused(file, QStringLiteral("still running"));
    }

    // Once designed, the export writes the design.
    ASSERT_TRUE(firsComplete());
    DialogAnswerer answerer;
    answerer.files << file;
    box->plainTextButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(file); }, Patience));
    EXPECT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(PresetManager::outputsAwaitingFirDesign(presets()->presetRef(1)), QList<int>());
    EXPECT_NE(presets()->presetRef(1)->readValue(firCoefficients(0)).value<FloatVector>(), FloatVector(before));
}

// The module holds 5200 FIR taps over its four channels; a channel fed by an output runs that output's FIR. A file for
// more is one the module cannot load, as the project's list already marks the preset.
TEST_F(ExportVk5GroupBoxTest, APresetBeyondTheModulesFirTapsIsNotExported)
{
    startModule();
    const TreeItemAddress crossover = outputAddress(0).child(TuvTags::CrossoverFir);
    working()->writeValue(crossover.child(TuvTags::Active), true);
    working()->writeValue(crossover.child(TuvTags::Taps), 2048);
    for (int k = 0; k < 4; ++k)
        working()->writeValue(deviceAddress().child(TuvTags::OutputMap, k), k < 3 ? 0 : -1);
    ASSERT_TRUE(firsComplete());
    ASSERT_EQ(presets()->presetState(1), 1);

    const QString file = path(QStringLiteral("cabinet.xml"));
    expectPlainTextExportRefused(file, QStringLiteral("FIR Taps 6144 / 5200"));

    // Two channels of 2048 taps fit.
    working()->writeValue(deviceAddress().child(TuvTags::OutputMap, 2), -1);
    DialogAnswerer answerer;
    answerer.files << file;
    box->plainTextButton()->click();
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(file); }, Patience));
    EXPECT_EQ(answerer.shown.size(), 1);
}

TEST_F(ExportVk5GroupBoxTest, CancelWritesNothingAndAFailedWriteIsShown)
{
    start();
    QSettings().setValue(QStringLiteral("vk5XmlExportPath"), QStringLiteral("/earlier/choice.xml"));
    {
        DialogAnswerer answerer;
        box->exportVk5FirXml(true);
        EXPECT_EQ(answerer.kinds(), QStringList {QStringLiteral("QFileDialog")});
    }
    EXPECT_EQ(QSettings().value(QStringLiteral("vk5XmlExportPath")).toString(), QStringLiteral("/earlier/choice.xml"));

    DialogAnswerer answerer;
    answerer.files << path(QStringLiteral("missing-folder/cabinet.xml"));
    box->exportVk5FirXml(false);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answerer.shown.size() == 2; }, Patience));
    EXPECT_EQ(answerer.shown.at(1).kind, QStringLiteral("QMessageBox"));
    EXPECT_EQ(answerer.shown.at(1).icon, QMessageBox::Critical);
}

// A file name may look like markup: the failure names the file as it is.
TEST_F(ExportVk5GroupBoxTest, AFailedWriteNamesTheFileAsItIs)
{
    start();
    DialogAnswerer answerer;
    QString seen;
    answerer.beforeAnswer = [&seen](QMessageBox *box) {
        seen = TestSupport::shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
    };
    const QString file = path(QStringLiteral("missing-folder/<b>cabinet & <A>.xml"));
    answerer.files << file;
    box->exportVk5FirXml(false);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return !seen.isEmpty(); }, Patience));
    EXPECT_TRUE(seen.startsWith(QStringLiteral("The file \"%1\" could not be written: ").arg(file)))
        << seen.toStdString();
}

TEST_F(ExportVk5GroupBoxTest, TheDialogProposesThePresetsNameAndABareNameGetsTheExtension)
{
    start();
    const QString folder = path(QStringLiteral("firs"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QSettings().setValue(QStringLiteral("vk5XmlExportPath"), QDir(folder).filePath(QStringLiteral("earlier.xml")));
    DialogAnswerer answerer;
    answerer.files << QDir(folder).filePath(QStringLiteral("cabinet"));
    box->plainTextButton()->click();
    const QString file = QDir(folder).filePath(QStringLiteral("cabinet.xml"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return QFile::exists(file); }, Patience));
    EXPECT_EQ(answerer.fileDialogProposals.value(0), QDir(folder).filePath(QStringLiteral("Cabinet.xml")));
    EXPECT_EQ(QSettings().value(QStringLiteral("vk5XmlExportPath")).toString(), file);
}

TEST_F(ExportVk5GroupBoxTest, WithoutAWorkingRowBothButtonsAreOff)
{
    start();
    EXPECT_TRUE(box->encryptedButton()->isEnabled());
    manager->setWorkingPresetAddr(Zub::PresetAddr {nullptr, -1});
    EXPECT_FALSE(box->encryptedButton()->isEnabled());
    EXPECT_FALSE(box->plainTextButton()->isEnabled());
}

} // namespace
