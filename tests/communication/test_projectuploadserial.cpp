#include "devicemanagerfixture.h"
#include "projectdevicefixture.h"

#include "comm/retrievedevicedatarequest.h"
#include "communication/projectdeviceuploader.h"
#include "presetlogic/zubdevicehelper.h"
#include "support/environmentguard.h"
#include "support/scripteduserprompt.h"

#include <QPointer>
#include <QWidget>

namespace {

// The device simulator on a pseudo-terminal pair, found by the device manager; the working project in the test's
// own home.
class ProjectUploadSerialTest : public DeviceManagerFixture
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        homeGuard = std::make_unique<EnvironmentGuard>("HOME", QFile::encodeName(home.path()));
        DeviceManagerFixture::SetUp();
    }
    void TearDown() override
    {
        project.reset();
        DeviceManagerFixture::TearDown();
    }

    QTemporaryDir home;
    std::unique_ptr<EnvironmentGuard> homeGuard;
    std::unique_ptr<DbManager> project;
};

TEST_F(ProjectUploadSerialTest, ADddReplacesThePresetsAndIdentityOfTheSimulatedAmplifier)
{
    SimulatedAmplifier *amplifier = addAmplifier(FirstId);
    ASSERT_NE(amplifier, nullptr);
    list({amplifier->port()});
    DirectlyConnectedDevice *device = waitForInitializedDevice(FirstId);
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->presetInfoList().size(), 3);

    project = DbManager::makeProjectDbManager(&ApplicationRepository::repository());
    ProjectDevice::fill(*project, {"Main", "Delay"}, ProjectDevice::defaultIdentity(), device->typeId());
    const QString ddd = home.filePath(QStringLiteral("upload.ddd"));
    ASSERT_TRUE(project->exportProject(ddd));
    project.reset();

    ScriptedUserPrompt prompt;
    prompt.answers = {true};
    QWidget window;
    {
        // The DDD is gone once the upload has been started.
        const std::unique_ptr<DbManager> view
            = DbManager::makeReadonlyDbManager(&ApplicationRepository::repository(), ddd);
        ProjectDeviceUploader::tryUpload(view.get(), device, false, &window);
    }
    QPointer<ProjectDeviceUploader> uploader = window.findChild<ProjectDeviceUploader *>();
    ASSERT_TRUE(waitFor([&] { return uploader.isNull(); }));
    EXPECT_TRUE(prompt.of(ScriptedUserPrompt::Tell).isEmpty());
    ASSERT_EQ(prompt.of(ScriptedUserPrompt::Ask).size(), 1);
    EXPECT_EQ(prompt.of(ScriptedUserPrompt::Ask).first().title, QStringLiteral("Assigning Model Identity"));

    // What the application reads back from the simulator.
    ASSERT_TRUE(waitFor([&] { return device->presetInfoList().names() == QStringList({"Main", "Delay"}); }))
        << device->presetInfoList().names().join(", ").toStdString();
    EXPECT_EQ(device->activePresetPosition(), 0);
    const RequestOutcome read = waitForEnd(device->reloadDeviceData());
    ASSERT_TRUE(read.finished);
    EXPECT_EQ(device->deviceData().vendorId(), QelTypes::VendorId(3));
    EXPECT_EQ(Zub::modelId(device->deviceDataExtension()), 0x12);
    EXPECT_EQ(Zub::modelName(device->deviceDataExtension()), QStringLiteral("Column 12"));
}

} // namespace
