/*
 * Checks the group box that maps the channels of an export to the outputs of the working preset
 * and writes that preset to an XML file. Each test starts a project with two rows, selects the
 * second, and drives the box through its combo boxes, buttons or export call. The mapping is read
 * from and stored in the working preset, with -1 for the default. An export first writes the
 * working preset back into its row and then writes the row, so the tests look at the file, the row
 * and the remembered path.
 */
#include "presetmanagerfixture.h"

#include "support/dialoganswerer.h"
#include "zubdeveloper/exportvk5groupbox.h"
#include "zubdeveloper/vk5channeleditor.h"

#include <QComboBox>
#include <QDomDocument>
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
        // Selected after the box is built, so the box has to follow the change of the working
        // preset.
        select(1);
    }

    void TearDown() override
    {
        box.reset();
        PresetManagerFixture::TearDown();
    }

    TreeItemAddress mapAddress(int channel) const { return deviceAddress().child(TuvTags::OutputMap, channel); }
    QStringList shownTexts() const
    {
        QStringList texts;
        for (QComboBox *combo : box->channelEditor()->comboBoxes())
            texts << combo->currentText();
        return texts;
    }
    int entries() const { return box->channelEditor()->comboBoxes().first()->count(); }

    std::unique_ptr<ExportVk5GroupBox> box;
};

TEST_F(ExportVk5GroupBoxTest, BoxesShowAndStoreTheMapping)
{
    start();
    const int outputs = nPresetOutputs(working());
    ASSERT_GE(outputs, 3);
    // Stored numbers count from 0 and titles from 1: -1, 2, 0, 2 show as Default, Out 3, Out 1,
    // Out 3. Two channels may share an output.
    for (int k = 0; k < 4; ++k)
        working()->writeValue(mapAddress(k), QList<int>({-1, 2, 0, 2}).at(k));
    emit working()->presetChanged();
    EXPECT_EQ(entries(), outputs + 1);
    EXPECT_EQ(shownTexts(), QStringList({"Default", "Out 3", "Out 1", "Out 3"}));

    QComboBox *first = box->channelEditor()->comboBoxes().at(0);
    // Entry 0 is Default, so an entry stores its index less one: entry 1 stores 0, entry 0 stores
    // -1.
    first->setCurrentIndex(1);
    EXPECT_EQ(working()->readValue(mapAddress(0)).toInt(), 0);
    QComboBox *second = box->channelEditor()->comboBoxes().at(1);
    second->setCurrentIndex(0);
    EXPECT_EQ(working()->readValue(mapAddress(1)).toInt(), -1);
}

TEST_F(ExportVk5GroupBoxTest, RemovingAnOutputRefillsEveryBox)
{
    start();
    const int outputs = nPresetOutputs(working());
    working()->writeValue(mapAddress(0), 1);
    emit working()->presetChanged();
    working()->setNOutputs(outputs - 1);
    // One output fewer, plus the Default entry, makes as many entries as there were outputs
    // before.
    for (QComboBox *combo : box->channelEditor()->comboBoxes())
        EXPECT_EQ(combo->count(), outputs);
    EXPECT_EQ(shownTexts().first(), QStringLiteral("Out 2"));
    EXPECT_EQ(working()->readValue(mapAddress(0)).toInt(), 1);
}

TEST_F(ExportVk5GroupBoxTest, AnExportWritesTheStoredRowAfterTheWriteBack)
{
    start();
    const QString file = path(QStringLiteral("cabinet.xml"));
    working()->writeValue(gain(0), -3.0);
    ASSERT_TRUE(manager->isWorkingPresetDirty());
    // A name given to the working preset alone: the file still carries the row's name, Cabinet,
    // while the gain reaches the row.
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

TEST_F(ExportVk5GroupBoxTest, CancelWritesNothingAndAFailedWriteIsShown)
{
    start();
    QSettings().setValue(QStringLiteral("vk5XmlExportPath"), QStringLiteral("/earlier/choice.xml"));
    {
        // With no file queued the dialog is cancelled, and the remembered path has to stay.
        DialogAnswerer answerer;
        box->exportVk5FirXml(true);
        EXPECT_EQ(answerer.kinds(), QStringList {QStringLiteral("QFileDialog")});
    }
    EXPECT_EQ(QSettings().value(QStringLiteral("vk5XmlExportPath")).toString(), QStringLiteral("/earlier/choice.xml"));

    DialogAnswerer answerer;
    // The folder does not exist, so opening the file fails after the dialog has returned a path:
    // first the file dialog, then the critical box.
    answerer.files << path(QStringLiteral("missing-folder/cabinet.xml"));
    box->exportVk5FirXml(false);
    ASSERT_TRUE(TestSupport::waitUntil([&] { return answerer.shown.size() == 2; }, Patience));
    EXPECT_EQ(answerer.shown.at(1).kind, QStringLiteral("QMessageBox"));
    EXPECT_EQ(answerer.shown.at(1).icon, QMessageBox::Critical);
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
