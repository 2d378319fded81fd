#include "zubdeveloper/project/projectdbfixture.h"

#include "communication/zubmockdevice.h"
#include "communication/zubmockdevicefactory.h"
#include "support/dialoganswerer.h"
#include "zubdeveloper/project/demodevicesingletontable.h"
#include "zubdeveloper/project/projectsettings.h"
#include "zubdeveloper/window/demodeviceeditordialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>

namespace {

using namespace ProjectDb;

class DemoDeviceEditorDialogTest : public ProjectDbTest
{
protected:
    void SetUp() override
    {
        ProjectDbTest::SetUp();
        if (HasFatalFailure())
            return;
        project = openWorking();
        ASSERT_TRUE(project->demoDevices()->setAll(QStringLiteral("Stage Left"), true, false, true));
        dialog = std::make_unique<DemoDeviceEditorDialog>(project->demoDevices());
    }

    void TearDown() override
    {
        dialog.reset();
        project.reset();
    }

    QString row() const { return cliValue(workingFile(), QStringLiteral("SELECT * FROM demo_devices;")); }

    void editEverything()
    {
        dialog->nameEdit()->setText(QStringLiteral("Main Hang"));
        dialog->analog2CheckBox()->setChecked(false);
        dialog->aesCheckBox()->setChecked(true);
    }

    std::unique_ptr<DbManager> project;
    std::unique_ptr<DemoDeviceEditorDialog> dialog;
};

TEST_F(DemoDeviceEditorDialogTest, OpenShowsTheRowAfreshAndOkWritesAllFourKeys)
{
    dialog->open();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog->nameEdit()->text(), QStringLiteral("Stage Left"));
    EXPECT_TRUE(dialog->analog2CheckBox()->isChecked());
    EXPECT_FALSE(dialog->aesCheckBox()->isChecked());
    EXPECT_TRUE(dialog->danteCheckBox()->isChecked());

    editEverything();
    dialog->accept();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(row(), QStringLiteral("1|Main Hang|0|1|1"));

    // A row changed elsewhere is what the next open shows.
    ASSERT_TRUE(project->demoDevices()->setAll(QStringLiteral("Fill"), false, false, false));
    dialog->open();
    EXPECT_EQ(dialog->nameEdit()->text(), QStringLiteral("Fill"));
    EXPECT_FALSE(dialog->danteCheckBox()->isChecked());
    dialog->reject();
}

TEST_F(DemoDeviceEditorDialogTest, CancelKeepsTheRow)
{
    dialog->open();
    editEverything();
    dialog->reject();
    EXPECT_EQ(row(), QStringLiteral("1|Stage Left|1|0|1"));
    dialog->open();
    EXPECT_EQ(dialog->nameEdit()->text(), QStringLiteral("Stage Left"));
    dialog->reject();
}

TEST_F(DemoDeviceEditorDialogTest, NamesStopAtThirtyOneCharacters)
{
    dialog->open();
    dialog->nameEdit()->clear();
    QTest::keyClicks(dialog->nameEdit(), QString(40, QLatin1Char('x')));
    EXPECT_EQ(dialog->nameEdit()->text(), QString(31, QLatin1Char('x')));
    dialog->accept();
    EXPECT_EQ(project->demoDevices()->name(), QString(31, QLatin1Char('x')));
}

// The demo device keeps its name in Latin-1: a character it cannot hold does not go into the field, so the device
// shows the name the field shows.
TEST_F(DemoDeviceEditorDialogTest, TheDemoDeviceShowsTheNameAsTyped)
{
    const struct
    {
        QString typed;
        QString shown;
    } cases[] = {
        {QStringLiteral("B\u00fchne Links"), QStringLiteral("B\u00fchne Links")},
        {QStringLiteral("Stage \u03a9"), QStringLiteral("Stage ")},
        {QStringLiteral("Front \u2013 Fill"), QStringLiteral("Front  Fill")},
    };
    // An amplifier type that demo devices are built of.
    ASSERT_TRUE(project->projectSettings()->setDeviceTypeId(132));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        dialog->open();
        dialog->nameEdit()->clear();
        // Typed key by key; the test's key clicks know ASCII only.
        for (const QChar ch : c.typed) {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(dialog->nameEdit(), &key);
        }
        EXPECT_EQ(dialog->nameEdit()->text(), c.shown);
        dialog->accept();
        ZubMockDeviceFactory factory(&ApplicationRepository::repository());
        const std::unique_ptr<ZubMockDevice> device = factory.buildDeviceFromDb(project.get());
        EXPECT_EQ(device->deviceData().name(), dialog->nameEdit()->text());
    }
}

// A project may hold a longer name than the field takes (written by another tool or an older version). The field
// shows it cut; OK after a change of the options alone must keep the stored name.
TEST_F(DemoDeviceEditorDialogTest, ANameLongerThanTheFieldIsNotWrittenBackCut)
{
    const struct
    {
        int length;
        bool retype;
    } cases[] = {{32, false}, {45, false}, {32, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.length << (c.retype ? " typed back" : ""));
        const QString full = QStringLiteral("Stage Left ") + QString(c.length - 11, QLatin1Char('N'));
        ASSERT_TRUE(project->demoDevices()->setAll(full, true, false, true));
        dialog->open();
        const QString shown = dialog->nameEdit()->text();
        EXPECT_EQ(shown, full.left(DemoDeviceEditorDialog::MaxNameLength));
        if (c.retype) {
            dialog->nameEdit()->clear();
            QTest::keyClicks(dialog->nameEdit(), QStringLiteral("Other"));
            dialog->nameEdit()->clear();
            QTest::keyClicks(dialog->nameEdit(), shown);
        }
        dialog->danteCheckBox()->setChecked(false);
        dialog->accept();
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(project->demoDevices()->name(), full);
        EXPECT_FALSE(project->demoDevices()->hasDante());
    }

    // A name the user enters replaces it.
    dialog->open();
    dialog->nameEdit()->setText(QStringLiteral("Fill"));
    dialog->accept();
    EXPECT_EQ(row(), QStringLiteral("1|Fill|1|0|0"));
}

// A demo device cannot take an empty name: OK says so and keeps the dialog open with what was edited.
TEST_F(DemoDeviceEditorDialogTest, AnEmptyNameIsRefusedAndTheDialogStaysOpen)
{
    dialog->open();
    editEverything();
    dialog->nameEdit()->clear();
    DialogAnswerer answerer;
    dialog->accept();
    EXPECT_EQ(answerer.kinds(), QStringList {QStringLiteral("QMessageBox")});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(row(), QStringLiteral("1|Stage Left|1|0|1"));
    EXPECT_TRUE(dialog->aesCheckBox()->isChecked());
    dialog->reject();
}

TEST_F(DemoDeviceEditorDialogTest, AFailedWriteIsShownAndKeepsTheDialogOpen)
{
    dialog->open();
    editEverything();
    ASSERT_TRUE(project->database().exec(QStringLiteral("DROP TABLE demo_devices;")).isActive());
    DialogAnswerer answerer;
    dialog->accept();
    EXPECT_EQ(answerer.kinds(), QStringList {QStringLiteral("QMessageBox")});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->nameEdit()->text(), QStringLiteral("Main Hang"));
    dialog->reject();
}

} // namespace
