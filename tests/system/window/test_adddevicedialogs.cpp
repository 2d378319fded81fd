/*
 * Drives the dialogs that add DSP amplifiers, speaker systems and connected devices to a project,
 * and checks the outcome in the project itself. The tests with a library choose a list row, press
 * OK and read the device table back through SQL; those with a connected device start a simulator
 * and ask the mapper which object belongs to it. Refusals are provoked by a database trigger or by
 * a definition that cannot be built. A DialogAnswerer must be in place before the click that
 * fails, as it takes the message box and records it.
 */
#include "system/library/dsplibrary.h"
#include "system/model/deviceobject.h"
#include "system/window/addconnecteddevicesdialog.h"
#include "system/window/adddspdialog.h"
#include "system/window/addspeakersystemdialog.h"
#include "system/window/woxmanagerwindow.h"

#include "connecteddevicefixture.h"
#include "support/dialoganswerer.h"
#include "support/eventloop.h"
#include "support/settingsfolderguard.h"
#include "support/showntext.h"
#include "system/model/woxinstallfixture.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QSqlQuery>
#include <QTableView>

namespace {

QPushButton *okOf(QDialogButtonBox *box)
{
    return box->button(QDialogButtonBox::Ok);
}

class AddDeviceDialogsTest : public WoxInstallFixture
{
protected:
    void SetUp() override
    {
        WoxInstallFixture::SetUp();
        // The optional lets the guard be built here, after the base set-up, instead of together
        // with the fixture.
        settingsFolder.emplace(path("settings"));
    }
    // Ordering by id gives the lists compared below a fixed order. "Virtual Matrix" is in the
    // table before a test adds anything.
    QStringList deviceNames() const { return values("SELECT name FROM device ORDER BY id"); }

    std::optional<SettingsFolderGuard> settingsFolder;
};

TEST_F(AddDeviceDialogsTest, DspAmplifiersAreNamedAfterTheirTypeAndBoundToNothing)
{
    const QString folder = path("dsp");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Opening for writing is enough to create the files, which stay empty. The type can therefore
    // come only from the name: "Main-130.zubp" is expected as device type 130 below.
    for (const char *name : {"Main-130.zubp", "Other-131.zubp"})
        ASSERT_TRUE(QFile(folder + "/" + name).open(QIODevice::WriteOnly));
    DspLibrary dsp(&repo(), folder);
    AddDspDialog dialog(&dsp, manager->devicesModel());
    dialog.start();
    EXPECT_EQ(dialog.windowTitle(), "Add DSP Amplifier");
    QPushButton *ok = okOf(dialog.buttonBox());
    EXPECT_FALSE(ok->isEnabled());
    dialog.list()->setCurrentIndex(dsp.index(0));
    EXPECT_TRUE(ok->isEnabled());
    // The button has to follow the selection in both directions, not just react to the first
    // choice.
    dialog.list()->clearSelection();
    EXPECT_FALSE(ok->isEnabled());

    dialog.list()->setCurrentIndex(dsp.index(0));
    ok->click();
    EXPECT_FALSE(dialog.isVisible());
    dialog.start();
    // A double click takes the selected row as well.
    emit dialog.list()->doubleClicked(dsp.index(0));
    const QString expected = "My " + repo().deviceNameByTypeId(130);
    // The click and the double click add one device each. Both get the same name, so a name
    // already taken is not changed to make it unique.
    EXPECT_EQ(deviceNames(), QStringList({"Virtual Matrix", expected, expected}));
    EXPECT_EQ(values("SELECT device_type_id FROM dsp"), QStringList({"130", "130"}));
    // Results come back as text. A count of 2 covers both amplifiers added, so neither of them
    // carries a unique id.
    EXPECT_EQ(values("SELECT COUNT(*) FROM dsp WHERE unique_id IS NULL"), QStringList {"2"});
    DeviceObject *added = manager->devicesModel()->deviceObject(1);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->activePresetIndex(), PresetInfoList::Index(0, false));

    dialog.start();
    // Rejecting adds nothing: the count stays at three, the matrix and the two amplifiers.
    dialog.reject();
    EXPECT_EQ(deviceNames().size(), 3);
}

TEST_F(AddDeviceDialogsTest, AnAmplifierTheProjectRefusesIsReportedAndTheDialogStays)
{
    const QString folder = path("dsp");
    ASSERT_TRUE(QDir().mkpath(folder));
    ASSERT_TRUE(QFile(folder + "/Main-130.zubp").open(QIODevice::WriteOnly));
    DspLibrary dsp(&repo(), folder);
    // A refused write, as from a full disk.
    QSqlQuery refuse(manager->database());
    // The trigger fires before a row is written to dsp and aborts the statement, so the failure
    // comes from the database while the dialog itself has a valid selection.
    ASSERT_TRUE(refuse.exec("CREATE TRIGGER refuse BEFORE INSERT ON dsp BEGIN SELECT RAISE(ABORT, 'database or disk "
                            "is full'); END"));
    AddDspDialog dialog(&dsp, manager->devicesModel());
    dialog.start();
    dialog.list()->setCurrentIndex(dsp.index(0));
    DialogAnswerer answerer;
    okOf(dialog.buttonBox())->click();
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown[0].title, "Add DSP Amplifier");
    EXPECT_EQ(answerer.shown[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(dialog.isVisible());
    // The trigger blocks only the dsp table. Reading the device table shows that no half-added
    // device is left there either.
    EXPECT_EQ(deviceNames(), QStringList {"Virtual Matrix"});
}

TEST_F(AddDeviceDialogsTest, SpeakerSystemsAreNamedAfterTheirDescription)
{
    QJsonObject unnamed = Def::definition("u");
    QJsonArray systems = unnamed.value("speaker_systems").toArray();
    QJsonObject s = systems.at(0).toObject();
    s.insert("name", "");
    // Qt's JSON containers hand out copies, so the changed system has to go back into the array
    // and the array back into the definition.
    systems[0] = s;
    unnamed.insert("speaker_systems", systems);
    install(Def::definition("a"));
    install(unnamed);
    WoxManagerWindow window(manager.get());
    AddSpeakerSystemDialog dialog(library.get(), manager->devicesModel(), &window);
    dialog.start();
    EXPECT_EQ(dialog.windowTitle(), "Add Speaker System");
    ASSERT_EQ(library->rowCount(), 2);
    QPushButton *ok = okOf(dialog.buttonBox());
    EXPECT_FALSE(ok->isEnabled());
    for (int row = 0; row < 2; ++row) {
        // The dialog is started once for both rows, so choosing the second row has to be enough to
        // have the button enabled after the first add.
        dialog.list()->setCurrentIndex(library->index(row));
        ASSERT_TRUE(ok->isEnabled());
        ok->click();
    }
    // An empty name is replaced by the placeholder "-- unknown --", and the prefix "My " is put
    // before it as before a real name.
    EXPECT_EQ(deviceNames(), QStringList({"Virtual Matrix", "My a system", "My -- unknown --"}));
}

TEST_F(AddDeviceDialogsTest, ASystemTheProjectCannotTakeIsReportedAndTheDialogStays)
{
    QJsonObject frameless = Def::definition("f");
    QJsonArray systems = frameless.value("speaker_systems").toArray();
    QJsonObject s = systems.at(0).toObject();
    // Read, but a line array without frames cannot be built. Its name, from the file, is shown as it is.
    s.insert("frame_ids", QJsonArray());
    s.insert("name", "<b>Frameless</b> <A>");
    systems[0] = s;
    frameless.insert("speaker_systems", systems);
    install(frameless);
    ASSERT_EQ(library->rowCount(), 1);
    AddSpeakerSystemDialog dialog(library.get(), manager->devicesModel(), nullptr);
    dialog.start();
    dialog.list()->setCurrentIndex(library->index(0));
    DialogAnswerer answerer;
    QStringList shown;
    // The label is read while the box is still open, before it is answered; qt_msgbox_label is the
    // object name QMessageBox gives its text label. Looking at what the label shows, not at the
    // string passed in, tells whether markup in the name was interpreted.
    answerer.beforeAnswer = [&shown](QMessageBox *box) {
        shown << TestSupport::shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
    };
    okOf(dialog.buttonBox())->click();
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown[0].icon, QMessageBox::Critical);
    ASSERT_EQ(shown.size(), 1);
    // The tags must appear letter by letter. Taken as rich text, "<b>" would turn into bold type
    // and be missing from the shown text.
    EXPECT_TRUE(shown.first().startsWith("The speaker system My <b>Frameless</b> <A> could not be added.\n"))
        << shown.first().toStdString();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(deviceNames(), QStringList {"Virtual Matrix"});
}

TEST_F(AddDeviceDialogsTest, InstallingFromTheDialogRefreshesTheListAndTheButton)
{
    install(Def::definition("a"));
    WoxManagerWindow window(manager.get());
    AddSpeakerSystemDialog dialog(library.get(), manager->devicesModel(), &window);
    dialog.start();
    dialog.list()->setCurrentIndex(library->index(0));
    ASSERT_TRUE(okOf(dialog.buttonBox())->isEnabled());
    // The new definition is written outside the library; the answerer supplies its path when the
    // install button asks for a file.
    const QString file = path("b.wox");
    ASSERT_TRUE(Def::archive(Def::definition("b")).write(file));
    DialogAnswerer answerer;
    answerer.files << file;
    dialog.installButton()->click();
    // The second row need not be there when click returns, so the event loop runs until it appears
    // or the time is up.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return library->rowCount() == 2; }, TestSupport::WillHappenMs));
    // The row chosen before the install does not carry over: OK is off until a row is chosen
    // again.
    EXPECT_FALSE(okOf(dialog.buttonBox())->isEnabled());
    // The manage button brings up the manager window that was handed to the dialog's constructor.
    dialog.manageButton()->click();
    EXPECT_TRUE(window.isVisible());
}

class AddConnectedDevicesTest : public ConnectedDeviceFixture
{
};

TEST_F(AddConnectedDevicesTest, UnmappedDevicesComePreselectedAndAreAdded)
{
    startSimulator();
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);
    AddConnectedDevicesDialog dialog(connected.get());
    EXPECT_EQ(dialog.windowTitle(), "Add Connected Devices to Scenario");
    QPushButton *ok = okOf(dialog.buttonBox());
    EXPECT_EQ(ok->text(), "Add Selected Devices");
    dialog.start();
    // Nothing was clicked in the table, so an enabled button means that start() itself selected
    // the device that has no object yet.
    EXPECT_TRUE(ok->isEnabled());
    dialog.reject();
    // Rejecting must not map the device, or the next start would have nothing to offer.
    EXPECT_EQ(mapper->objectForDevice(device), nullptr);

    dialog.start();
    ok->click();
    DeviceObject *object = mapper->objectForDevice(device);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->name(), device->name());

    // Mapped now: nothing to select.
    dialog.start();
    EXPECT_FALSE(dialog.table()->selectionModel()->hasSelection());
    EXPECT_FALSE(ok->isEnabled());
}

TEST_F(AddConnectedDevicesTest, ADeviceTheProjectRefusesIsNamedAndTheDialogStaysWithIt)
{
    startSimulator();
    DirectlyConnectedDevice *device = waitForDevice();
    ASSERT_NE(device, nullptr);
    // A refused write, as from a full disk.
    QSqlQuery refuse(manager->database());
    ASSERT_TRUE(refuse.exec("CREATE TRIGGER refuse BEFORE INSERT ON dsp BEGIN SELECT RAISE(ABORT, 'database or disk "
                            "is full'); END"));
    AddConnectedDevicesDialog dialog(connected.get());
    dialog.start();
    DialogAnswerer answerer;
    okOf(dialog.buttonBox())->click();
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown[0].title, "Add Connected Devices to Scenario");
    EXPECT_EQ(answerer.shown[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(answerer.shown[0].text.contains(device->name())) << answerer.shown[0].text.toStdString();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(mapper->objectForDevice(device), nullptr);
    // The device stays selected, so that the user may try again.
    EXPECT_EQ(dialog.table()->selectionModel()->selectedRows().size(), 1);

    // With the trigger gone, the selection that was kept goes through as it is. The number of
    // messages stays at 1, so the second attempt reported no error.
    exec("DROP TRIGGER refuse");
    okOf(dialog.buttonBox())->click();
    EXPECT_EQ(answerer.shown.size(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_NE(mapper->objectForDevice(device), nullptr);
}

} // namespace
