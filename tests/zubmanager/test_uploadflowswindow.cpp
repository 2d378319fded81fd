/*
 * Runs one device through a chain of menu actions: a preset file upload, a project upload and a
 * flash erase, then creates a demo device from the same file. User prompts are answered from
 * scripted lists filled before each action. Each step is judged by the preset names the device
 * reports afterwards, so the steps build on each other and their order matters.
 */
#include "simulatedwindowfixture.h"

#include "comm/device.h"
#include "communication/zubdevicemanager.h"

#include <QAction>
#include "communication/projectdevicefixture.h"
#include "support/scripteduserprompt.h"

#include <QSignalSpy>

namespace {

using Model = ZubDeviceOverviewModel;

// The gear menu's uploads and erase against the device simulator, with the window's own developer project as the
// source of the project upload and of the DDD file.
TEST_F(MainWindowDeviceTest, GearMenuUploadsADddAndTheProjectAndErasesTheFlash)
{
    makeWindow();
    const int row = waitForDeviceRow();
    ASSERT_GE(row, 0);
    Device *device = model()->deviceForRow(row);
    DbManager *project = window->dbManager();
    ScriptedUserPrompt prompt;

    ProjectDevice::fill(*project, {"Main", "Delay"}, ProjectDevice::defaultIdentity(), device->typeId());
    const QString ddd = m_home.filePath(QStringLiteral("upload.ddd"));
    ASSERT_TRUE(project->exportProject(ddd));
    prompt.files = QStringList {ddd};
    prompt.answers = {true};
    ASSERT_TRUE(model()->actionForRow(row, Model::UploadDddAction)->isEnabled());
    model()->actionForRow(row, Model::UploadDddAction)->trigger();
    // The condition reads the list anew on each check and compares names, count and order.
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return device->presetInfoList().names() == QStringList({"Main", "Delay"}); }, Wait_ms))
        << device->presetInfoList().names().join(", ").toStdString();
    EXPECT_TRUE(prompt.of(ScriptedUserPrompt::Tell).isEmpty());

    // These names differ from the uploaded file's, so the presets left by the first upload cannot
    // satisfy the next wait.
    ProjectDevice::fill(*project, {"One", "Two", "Three"}, ProjectDevice::defaultIdentity(), device->typeId());
    prompt.shown.clear();
    prompt.answers = {true, true, true};
    model()->actionForRow(row, Model::UploadProjectAction)->trigger();
    EXPECT_TRUE(TestSupport::waitUntil(
        [&] { return device->presetInfoList().names() == QStringList({"One", "Two", "Three"}); }, Wait_ms))
        << device->presetInfoList().names().join(", ").toStdString();
    EXPECT_TRUE(prompt.of(ScriptedUserPrompt::Tell).isEmpty());

    // Three presets are on the device here, so an empty list can only come from the erase.
    prompt.choices = {QMessageBox::Yes};
    model()->actionForRow(row, Model::EraseFlashAction)->trigger();
    EXPECT_TRUE(TestSupport::waitUntil([&] { return device->presetInfoList().size() == 0; }, Wait_ms))
        << device->presetInfoList().names().join(", ").toStdString();
    EXPECT_TRUE(prompt.of(ScriptedUserPrompt::Tell).isEmpty());

    // A demo device from the same file: one more device announced.
    QSignalSpy found(window->deviceManager(), &ZubDeviceManager::deviceFound);
    prompt.files = QStringList {ddd};
    window->createDemoDeviceFromDdd();
    // The signal may already have come during the call; waiting then would need a second one and
    // time out, so the count is checked first.
    EXPECT_TRUE(found.count() == 1 || found.wait(Wait_ms));
    EXPECT_EQ(found.count(), 1);
    EXPECT_EQ(prompt.of(ScriptedUserPrompt::File).last().title, "Create Demo Device from DDD");
}

} // namespace
