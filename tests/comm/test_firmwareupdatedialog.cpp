#include "comm/testfiles.h"
#include "fakecommunicator.h"

#include "comm/base/basicheader.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/firmwareupdatedialog.h"
#include "comm/firmwareuploadstrategy.h"
#include "support/eventloop.h"
#include "support/showntext.h"

#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest/QTest>

#include <memory>
#include <optional>

namespace {
const FirmwareVersionNumber Installed(1, 0, 1, 9);

const QString Note = QStringLiteral(
    "\n\t<p>Please note:</p>\n\t<p><strong>Interrupting the update process may break your device.</strong><br/>\n"
    "\tBefore you start, please check that ...</p>\n\t<ul>\n\t<li>... your computer is attached to a reliable power "
    "supply.</li>\n\t<li>... your computer is connected to the speaker via a reliable (wired)\n\tnetwork.</li>\n"
    "\t</ul>\n");

class FirmwareUpdateDialogTest : public ::testing::Test
{
protected:
    // Runs before the dialog is built, which takes the device's name.
    bool prepareDevice()
    {
        renameDevice(QStringLiteral("Stage Left"));
        return true;
    }
    // A dialog that has started the update, to the version where one is given.
    std::unique_ptr<FirmwareUpdateDialog> startedUpdate(const std::optional<FirmwareVersionNumber> &target)
    {
        auto dialog = std::make_unique<FirmwareUpdateDialog>(&uploader, &device);
        if (target)
            dialog->setTargetFirmwareVersion(*target);
        dialog->startFirmwareUpdate();
        return dialog;
    }
    // The device as it reports itself under the name, with the installed firmware.
    void renameDevice(const QString &name)
    {
        tDeviceData record;
        record.setTypeId(130);
        record.setFirmwareVersion(Installed);
        record.setName(name);
        device.init(DeviceData(record), nullptr, nullptr, 1, DeviceDataExtension());
    }
    void TearDown() override { TestSupport::drainDeferredDeletes(); }

    FakeCommunicator transport;
    DirectlyConnectedDevice device {&transport, ConnectionInfo(SerialPortInfo::fromPath("/dev/ttyUSB5")),
                                    FakeCommunicator::DeviceUniqueId, AbstractHeader::V2};
    const bool deviceReady = prepareDevice();
    FirmwareUploader uploader {QStringLiteral("zub_tftp_tmp"), nullptr};
    FirmwareUpdateDialog dialog {&uploader, &device};
};
} // namespace

TEST_F(FirmwareUpdateDialogTest, ConfirmPageWithoutTarget)
{
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Firmware Upload on Stage Left"));
    EXPECT_EQ(dialog.width(), 440);
    EXPECT_EQ(dialog.page(), FirmwareUpdateDialog::ConfirmPage);
    EXPECT_EQ(dialog.labelText(), Note);
    EXPECT_EQ(dialog.startButton()->text(), QStringLiteral("Start"));
    EXPECT_FALSE(dialog.windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

// A device's name is the user's: "[*]" in it is text, not the place of the unsaved-changes mark.
TEST_F(FirmwareUpdateDialogTest, TitleShowsTheDeviceNameAsItStands)
{
    for (const QString &name : {QStringLiteral("Rack [*] 2"), QStringLiteral("[*][*]"), QStringLiteral("[*]")}) {
        renameDevice(name);
        const FirmwareUpdateDialog named(&uploader, &device);
        EXPECT_EQ(TestSupport::shownWindowTitle(named.windowTitle()), QStringLiteral("Firmware Upload on ") + name)
            << name.toStdString();
    }
}

TEST_F(FirmwareUpdateDialogTest, SentenceAndButtonFollowTheTargetVersion)
{
    const struct
    {
        FirmwareVersionNumber target;
        QString sentence;
        const char *button;
    } cases[] = {
        {FirmwareVersionNumber(1, 0, 2, 0),
         QStringLiteral("<p>You are about to update the firmware on \"Stage Left\" from version %1 to version %2.</p>")
             .arg(Installed.toDisplayString(), FirmwareVersionNumber(1, 0, 2, 0).toDisplayString()),
         "Start Update"},
        {FirmwareVersionNumber(1, 0, 0, 5),
         QStringLiteral("<p>You are about to <strong>downgrade</strong> \"Stage Left\" from firmware version %1 to "
                        "version %2.</p>")
             .arg(Installed.toDisplayString(), FirmwareVersionNumber(1, 0, 0, 5).toDisplayString()),
         "Downgrade Firmware"},
        // The version first, the device second.
        {Installed,
         QStringLiteral("<p>You are about to <strong>reinstall firmware version %1</strong> on Stage Left.</p>")
             .arg(Installed.toDisplayString()),
         "Reinstall Firmware"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        dialog.setTargetFirmwareVersion(c.target);
        EXPECT_EQ(dialog.labelText(), c.sentence + Note);
        EXPECT_EQ(dialog.startButton()->text(), QString::fromLatin1(c.button));
    }
}

TEST_F(FirmwareUpdateDialogTest, ProgressIsTruncatedToWholePercent)
{
    const struct
    {
        double progress;
        int shown;
    } cases[] = {{0.0, 0}, {0.256, 25}, {0.999, 99}, {1.0, 100}};
    for (const auto &c : cases) {
        emit uploader.transferProgressed(c.progress);
        EXPECT_EQ(dialog.progressValue(), c.shown) << c.progress;
    }
}

TEST_F(FirmwareUpdateDialogTest, StartShowsTheProgressAndRunsTheUpdateOnTheDevice)
{
    dialog.show();
    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    EXPECT_EQ(dialog.page(), FirmwareUpdateDialog::ProgressPage);
    // The second-generation update begins by asking every component for its versions.
    ASSERT_TRUE(transport.waitForQueued(1));
    EXPECT_EQ(transport.queued.first().header->msgType(), BasicHeader::MsgDeviceData);
    emit uploader.logOutputAvailable(QStringLiteral("Uploading firmware to device..."));
    EXPECT_EQ(dialog.labelText(), QStringLiteral("Uploading firmware to device..."));
}

// Nothing closes the dialog while the update runs: Escape, the window's close and a reject are all ignored.
TEST_F(FirmwareUpdateDialogTest, RunningUpdateCannotBeClosed)
{
    dialog.show();
    dialog.startFirmwareUpdate();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(dialog.close());
    EXPECT_TRUE(dialog.isVisible());
    dialog.reject();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.page(), FirmwareUpdateDialog::ProgressPage);
}

TEST_F(FirmwareUpdateDialogTest, EndOfTheUpdateShowsTheClosePageWithItsResult)
{
    const struct
    {
        FirmwareUploader::Status status;
        int result;
    } cases[] = {
        {FirmwareUploader::Succeeded, 1},
        {FirmwareUploader::Incomplete, 2},
        {FirmwareUploader::Failed, 2},
        {FirmwareUploader::NotStarted, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.status));
        for (const bool byEscape : {false, true}) {
            FirmwareUpdateDialog own(&uploader, &device);
            own.show();
            own.startFirmwareUpdate();
            emit uploader.finished(c.status);
            EXPECT_EQ(own.page(), FirmwareUpdateDialog::ClosePage);
            EXPECT_TRUE(own.closeButton()->isVisible());
            // Closing keeps the result, whichever way the dialog is closed.
            if (byEscape)
                QTest::keyClick(&own, Qt::Key_Escape);
            else
                QTest::mouseClick(own.closeButton(), Qt::LeftButton);
            EXPECT_FALSE(own.isVisible());
            EXPECT_EQ(own.result(), c.result);
        }
    }
}

// The uploader's success means the device has come back; the version it runs then decides whether the update
// to the target took effect.
TEST_F(FirmwareUpdateDialogTest, ASuccessCountsOnlyWhenTheDeviceRunsTheTargetVersion)
{
    const struct
    {
        const char *name;
        std::optional<FirmwareVersionNumber> target;
        int result;
    } cases[] = {
        {"no target", std::nullopt, 1},
        {"reinstall", Installed, 1},
        {"update kept the old version", FirmwareVersionNumber(1, 0, 2, 0), 2},
        {"downgrade kept the old version", FirmwareVersionNumber(1, 0, 0, 0), 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<FirmwareUpdateDialog> dialog = startedUpdate(c.target);
        FirmwareUpdateDialog &own = *dialog;
        emit uploader.logOutputAvailable(QStringLiteral("Stage Left is now up and running with the new firmware"));
        emit uploader.finished(FirmwareUploader::Succeeded);
        EXPECT_EQ(own.page(), FirmwareUpdateDialog::ClosePage);
        EXPECT_EQ(own.result(), c.result);
        if (c.result == 2) {
            EXPECT_TRUE(own.labelText().contains(QStringLiteral("firmware version 1.0.1.9 instead of %1")
                                                     .arg(c.target->toDisplayString())))
                << own.labelText().toStdString();
        }
    }
}

// The device is unplugged while the dialog waits for Start, and another amplifier may take its serial line: Start
// must send nothing there, and the dialog ends saying why.
TEST_F(FirmwareUpdateDialogTest, StartAfterTheDeviceWentSendsNothing)
{
    dialog.show();
    device.setConnectionAlive(false);
    QTest::mouseClick(dialog.startButton(), Qt::LeftButton);
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(transport.queued.isEmpty());
    EXPECT_EQ(dialog.page(), FirmwareUpdateDialog::ClosePage);
    EXPECT_EQ(dialog.result(), FirmwareUpdateDialog::NotSucceeded);
    EXPECT_EQ(TestSupport::shownText(dialog.labelText()),
              QStringLiteral("Error: Stage Left is no longer connected. Nothing was sent to it."));
}

TEST_F(FirmwareUpdateDialogTest, CancelOnTheConfirmPageSendsNothing)
{
    dialog.show();
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(transport.queued.isEmpty());
}

// A firmware update cannot be undone: a Return meant for another window, or pressed as the dialog comes up, must not
// start it. Only a click (or a deliberate press) on the start button does.
class FirmwareUpdateConfirmKey : public FirmwareUpdateDialogTest, public testing::WithParamInterface<Qt::Key>
{
};

TEST_P(FirmwareUpdateConfirmKey, DoesNotStartTheUpdate)
{
    dialog.setTargetFirmwareVersion(FirmwareVersionNumber(1, 0, 2, 0));
    dialog.show();
    QTest::keyClick(&dialog, GetParam());
    EXPECT_NE(dialog.page(), FirmwareUpdateDialog::ProgressPage);
    EXPECT_FALSE(dialog.startButton()->isDefault());
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(transport.queued.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(FirmwareUpdateDialog, FirmwareUpdateConfirmKey,
                         testing::Values(Qt::Key_Return, Qt::Key_Enter));

namespace {
// The answer of one component to the uploader's version check: its firmware, then its current and required boot
// loader, behind two unused bytes.
QByteArray versionAnswer(const FirmwareVersionNumber &firmware)
{
    QByteArray msg(18, '\0');
    qToLittleEndian(firmware.toUint32(), msg.data() + 2);
    qToLittleEndian(FirmwareVersionNumber(1, 0, 0, 0).toUint32(), msg.data() + 6);
    qToLittleEndian(FirmwareVersionNumber(1, 0, 0, 0).toUint32(), msg.data() + 10);
    return msg;
}

// The dialog's uploader with a firmware file, driven through the update by answering its commands.
class FirmwareUpdateRunTest : public FirmwareUpdateDialogTest
{
protected:
    void SetUp() override
    {
        uploader.setFirmwareFile(
            TestFiles::write(dir.filePath("update.sfwu"), QByteArray(")ZUB)FWU") + QByteArray(1000, 'f')));
    }

    // The first queued command of the type whose message data begin as given, waiting for it; the commands
    // before it stay queued.
    DeviceCommand take(int msgType, const QByteArray &start = QByteArray())
    {
        DeviceCommand found;
        EXPECT_TRUE(TestSupport::waitUntil(
            [&] {
                for (int i = 0; i < transport.queued.size(); ++i) {
                    const DeviceCommand &cmd = transport.queued.at(i);
                    if (cmd.header->msgType() == msgType && cmd.header->msgData().startsWith(start)) {
                        found = transport.queued.takeAt(i);
                        return true;
                    }
                }
                return false;
            },
            TestSupport::WillHappenMs))
            << "no command of type " << msgType;
        return found;
    }
    void answerVersionCheck(const FirmwareVersionNumber &firmware)
    {
        transport.answer(take(BasicHeader::MsgDeviceData, QByteArray::fromHex("01000000")), versionAnswer(firmware));
    }
    // From the start of the update to the device's restart: the version check, the upload and the switch.
    void runToTheRestart()
    {
        answerVersionCheck(Installed);
        transport.answer(take(BasicHeader::MsgFirmwareUpload));
        transport.answer(take(BasicHeader::MsgBootloader));
    }

    QTemporaryDir dir;
};
} // namespace

// A device on the network counts as online again before its data have been read again (the device manager reads
// them once it has heard it): the version the device reports to the update's last check is the one it runs.
TEST_F(FirmwareUpdateRunTest, ADeviceBackBeforeItsDataAreReadCountsWithTheVersionItReports)
{
    const FirmwareVersionNumber target(1, 0, 2, 0);
    const struct
    {
        const char *name;
        FirmwareVersionNumber reported;
        int result;
    } cases[] = {
        {"runs the target", target, FirmwareUpdateDialog::Succeeded},
        {"kept the old version", Installed, FirmwareUpdateDialog::NotSucceeded},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FirmwareUpdateDialog own(&uploader, &device);
        own.setTargetFirmwareVersion(target);
        own.startFirmwareUpdate();
        runToTheRestart();
        device.setConnectionAlive(false);
        // Heard again on the network: online, then its data are asked for.
        device.setConnectionAlive(true);
        device.reloadDeviceData();
        answerVersionCheck(c.reported);
        ASSERT_EQ(own.page(), FirmwareUpdateDialog::ClosePage) << own.labelText().toStdString();
        EXPECT_EQ(own.result(), c.result) << own.labelText().toStdString();
        EXPECT_EQ(own.labelText().contains(QStringLiteral("did not take effect")), c.result != 1)
            << own.labelText().toStdString();
        transport.queued.clear();
        TestSupport::drainDeferredDeletes();
    }
}

// The sentences in rich text show the device's name as it is, also one that looks like markup.
TEST_F(FirmwareUpdateRunTest, NamesShowAsTheyAreInTheRichTexts)
{
    using TestSupport::shownText;
    const FirmwareVersionNumber target(1, 0, 2, 0);
    for (const QString &name : {QStringLiteral("Rack <A>"), QStringLiteral("L&R <b>Fill</b>")}) {
        SCOPED_TRACE(name.toStdString());
        renameDevice(name);

        FirmwareUpdateDialog restarted(&uploader, &device);
        restarted.setTargetFirmwareVersion(target);
        EXPECT_TRUE(
            shownText(restarted.labelText()).startsWith("You are about to update the firmware on \"" + name + "\""))
            << shownText(restarted.labelText()).toStdString();
        restarted.startFirmwareUpdate();
        runToTheRestart();
        device.setConnectionAlive(false);
        device.setConnectionAlive(true);
        answerVersionCheck(Installed);
        ASSERT_EQ(restarted.page(), FirmwareUpdateDialog::ClosePage);
        EXPECT_TRUE(shownText(restarted.labelText()).startsWith("Error: \"" + name + "\" has restarted"))
            << shownText(restarted.labelText()).toStdString();

        FirmwareUpdateDialog gone(&uploader, &device);
        gone.startFirmwareUpdate();
        runToTheRestart();
        device.setConnectionAlive(false);
        for (QTimer *timer : uploader.strategy()->findChildren<QTimer *>())
            TestSupport::fireTimer(timer);
        ASSERT_EQ(gone.page(), FirmwareUpdateDialog::ClosePage);
        EXPECT_EQ(shownText(gone.labelText()).toStdString(),
                  QString("Error: " + name + " is not coming back online.").toStdString());
        device.setConnectionAlive(true);
        transport.queued.clear();
        TestSupport::drainDeferredDeletes();
    }
}

// The uploader's texts that name the device, shown in the label one after the other while the update runs and the
// last of them after it, show the name as it is: one that looks like markup, and one with an ampersand alone.
TEST_F(FirmwareUpdateRunTest, ProgressTextsShowTheNameAsItIs)
{
    const auto *label = dialog.findChild<QLabel *>();
    ASSERT_NE(label, nullptr);
    for (const QString &name :
         {QStringLiteral("Rack <A>"), QStringLiteral("L&R <b>Fill</b>"), QStringLiteral("Bass & Sub")}) {
        SCOPED_TRACE(name.toStdString());
        renameDevice(name);

        const FirmwareUpdateDialog::Page before = dialog.page();
        if (before == FirmwareUpdateDialog::ConfirmPage)
            dialog.startFirmwareUpdate();
        else
            uploader.performUpdateProcedure(&device, nullptr, true);
        answerVersionCheck(Installed);
        const DeviceCommand upload = take(BasicHeader::MsgFirmwareUpload);
        EXPECT_EQ(TestSupport::shownText(label).toStdString(),
                  QString(name + " is preparing for firmware update. This may take a minute...").toStdString());
        transport.answer(upload);
        transport.answer(take(BasicHeader::MsgBootloader));
        EXPECT_EQ(TestSupport::shownText(label).toStdString(),
                  QString(name + " is initiating the update...").toStdString());
        device.setConnectionAlive(false);
        EXPECT_EQ(TestSupport::shownText(label).toStdString(),
                  QString(name + " is updating itself, waiting for it to come back online...").toStdString());
        device.setConnectionAlive(true);
        answerVersionCheck(Installed);
        ASSERT_EQ(dialog.page(), FirmwareUpdateDialog::ClosePage);
        EXPECT_EQ(TestSupport::shownText(label).toStdString(),
                  QString(name + " is now up and running with the new firmware.").toStdString());
        transport.queued.clear();
        TestSupport::drainDeferredDeletes();
    }
}

// A device that comes back from the update in its boot loader runs no firmware: it tells version 0.0.0.0. That is
// no success, also for a file the user chose, for which no version is expected.
TEST_F(FirmwareUpdateRunTest, ADeviceBackWithoutFirmwareHasNotBeenUpdated)
{
    const struct
    {
        const char *name;
        std::optional<FirmwareVersionNumber> target;
    } cases[] = {{"user's file", std::nullopt}, {"guided update", FirmwareVersionNumber(1, 0, 2, 0)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<FirmwareUpdateDialog> dialog = startedUpdate(c.target);
        FirmwareUpdateDialog &own = *dialog;
        runToTheRestart();
        device.setConnectionAlive(false);
        device.setConnectionAlive(true);
        answerVersionCheck(FirmwareVersionNumber(0, 0, 0, 0));
        ASSERT_EQ(own.page(), FirmwareUpdateDialog::ClosePage) << own.labelText().toStdString();
        EXPECT_EQ(own.result(), FirmwareUpdateDialog::NotSucceeded) << own.labelText().toStdString();
        const QString shown = TestSupport::shownText(own.labelText());
        EXPECT_TRUE(shown.startsWith("Error: \"Stage Left\" has restarted")) << shown.toStdString();
        EXPECT_TRUE(shown.contains("did not take effect")) << shown.toStdString();
        transport.queued.clear();
        TestSupport::drainDeferredDeletes();
    }
}

// A device of two components gets the firmware on both, and both tell their versions to the update's last check:
// the update has taken effect only when each of them runs the version expected, and a firmware at all.
TEST_F(FirmwareUpdateRunTest, EveryComponentCountsForTheSuccess)
{
    const FirmwareVersionNumber target(1, 0, 2, 0);
    const FirmwareVersionNumber none(0, 0, 0, 0);
    const struct
    {
        const char *name;
        std::optional<FirmwareVersionNumber> target;
        FirmwareVersionNumber second;
        int result;
    } cases[] = {
        {"both run the target", target, target, FirmwareUpdateDialog::Succeeded},
        {"second kept the old version", target, Installed, FirmwareUpdateDialog::NotSucceeded},
        {"second runs no firmware", target, none, FirmwareUpdateDialog::NotSucceeded},
        {"user's file, second runs no firmware", std::nullopt, none, FirmwareUpdateDialog::NotSucceeded},
    };
    tDeviceData record = device.deviceData().data();
    device.init(DeviceData(record), nullptr, nullptr, 2, DeviceDataExtension());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<FirmwareUpdateDialog> dialog = startedUpdate(c.target);
        FirmwareUpdateDialog &own = *dialog;
        answerVersionCheck(Installed);
        answerVersionCheck(Installed);
        transport.answer(take(BasicHeader::MsgFirmwareUpload));
        transport.answer(take(BasicHeader::MsgFirmwareUpload));
        transport.answer(take(BasicHeader::MsgBootloader));
        device.setConnectionAlive(false);
        device.setConnectionAlive(true);
        answerVersionCheck(target);
        answerVersionCheck(c.second);
        ASSERT_EQ(own.page(), FirmwareUpdateDialog::ClosePage) << own.labelText().toStdString();
        EXPECT_EQ(own.result(), c.result) << own.labelText().toStdString();
        const QString shown = TestSupport::shownText(own.labelText());
        EXPECT_EQ(shown.contains(c.second.toDisplayString()), c.result != FirmwareUpdateDialog::Succeeded)
            << shown.toStdString();
        transport.queued.clear();
        TestSupport::drainDeferredDeletes();
    }
}
