#include "devicemanagerfixture.h"
#include "projectdevicefixture.h"

#include "comm/base/slipdataexchanger.h"
#include "comm/devicerequest.h"
#include "comm/retrievedevicedatarequest.h"
#include "comm/retrievepresetrequest.h"
#include "communication/projectdeviceuploader.h"
#include "preset/treeitem.h"
#include "presetlogic/zubdevicehelper.h"
#include "support/environmentguard.h"
#include "support/scripteduserprompt.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubmanager/deviceinfodialog.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSqlQuery>
#include <QWidget>
#include <QtTest/QTest>

#include <limits>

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

    // The simulated amplifier, found and with its preset list read; null after a failed expectation.
    DirectlyConnectedDevice *startDevice()
    {
        SimulatedAmplifier *amplifier = addAmplifier(FirstId);
        if (!amplifier)
            return nullptr;
        list({amplifier->port()});
        return waitForInitializedDevice(FirstId);
    }

    // The working project with the presets "Main" and "Delay", the gain of Main's first output set as a hand
    // edit of the stored XML would set it: no rule or repair sees it.
    void makeProjectWithGain(int deviceType, double gain)
    {
        project = DbManager::makeProjectDbManager(&ApplicationRepository::repository());
        ProjectDevice::fill(*project, {"Main", "Delay"}, ProjectDevice::defaultIdentity(), deviceType);
        std::unique_ptr<DevicePreset> main(project->presetListModel()->preset(0, true));
        ASSERT_NE(main, nullptr);
        main->itemForAddress(OutputGain)->setDataFromVariant(gain);
        QSqlQuery query(project->database());
        ASSERT_TRUE(query.prepare(QStringLiteral("UPDATE presets SET xml = ? WHERE pos = 0")));
        query.addBindValue(PresetXmlWriter::presetToXml(main.get()));
        ASSERT_TRUE(query.exec());
        project->reloadModels();
    }

    // A DDD of a project with these presets for the device's type, in the home folder.
    QString exportDdd(const QStringList &presets, DirectlyConnectedDevice *device)
    {
        const QString ddd = home.filePath(QStringLiteral("upload.ddd"));
        EXPECT_TRUE(ProjectDevice::exportDdd(ddd, presets, int(device->typeId())));
        return ddd;
    }

    // Uploads the DDD to the device as the main window does, the DDD closed once the upload has started; true once
    // the upload has ended.
    static bool uploadDdd(const QString &ddd, DirectlyConnectedDevice *device)
    {
        QWidget window;
        QPointer<ProjectDeviceUploader> uploader = ProjectDevice::startDddUpload(ddd, device, &window);
        return waitFor([&] { return uploader.isNull(); });
    }

    // The gain of the first output of the device's preset number 0.
    static double storedGain(Device *device)
    {
        RetrievePresetRequest *read = device->retrievePresetByIdx(PresetInfoList::Index(0, false), 0xFE);
        double gain = std::numeric_limits<double>::quiet_NaN();
        const RequestOutcome outcome
            = waitForEnd(read, [&] { gain = read->preset()->readValue(OutputGain).toDouble(); });
        EXPECT_TRUE(outcome.finished);
        return gain;
    }

    static inline const TreeItemAddress OutputGain {TuvTags::Device, TuvTags::Output, 0, TuvTags::Gain};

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

    const QString ddd = exportDdd({"Main", "Delay"}, device);

    ScriptedUserPrompt prompt;
    prompt.answers = {true};
    ASSERT_TRUE(uploadDdd(ddd, device));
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

// Device Info opened while a DDD upload still writes: the record it sends holds the identity the device had before
// the upload (its vendor id among it), and written behind the upload's own identity block it put the old vendor id
// back. The upload ended as done, and the amplifier, with the DDD's model but not its vendor, refused that DDD from
// then on. The dialog now sends nothing while an upload runs, and keeps the change for later.
TEST_F(ProjectUploadSerialTest, DeviceInfoWhileADddIsWrittenLeavesTheIdentityOfTheDdd)
{
    DirectlyConnectedDevice *device = startDevice();
    ASSERT_NE(device, nullptr);
    const QString name = device->name();
    ASSERT_NE(device->deviceData().vendorId(), QelTypes::VendorId(3));
    const QString ddd = exportDdd({"Main", "Delay"}, device);

    ScriptedUserPrompt prompt;
    prompt.answers = {true};
    QWidget window;
    QPointer<ProjectDeviceUploader> uploader = ProjectDevice::startDddUpload(ddd, device, &window);
    ASSERT_FALSE(uploader.isNull());

    DeviceInfoDialog dialog(device, &ApplicationRepository::repository());
    dialog.show();
    auto *nameField = dialog.findChild<QLineEdit *>(QStringLiteral("deviceNameLineEdit"));
    ASSERT_NE(nameField, nullptr);
    nameField->selectAll();
    QTest::keyClicks(nameField, QStringLiteral("Stage Right"));
    QPushButton *upload = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    ASSERT_TRUE(upload->isVisible());
    QTest::mouseClick(upload, Qt::LeftButton);

    ASSERT_TRUE(waitFor([&] { return uploader.isNull(); }));
    const RequestOutcome read = waitForEnd(device->reloadDeviceData());
    ASSERT_TRUE(read.finished);
    EXPECT_EQ(device->deviceData().vendorId(), QelTypes::VendorId(3));
    EXPECT_EQ(Zub::modelId(device->deviceDataExtension()), 0x12);
    EXPECT_EQ(device->name(), name);
    const auto told = prompt.of(ScriptedUserPrompt::Tell);
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told.first().title, QStringLiteral("Failed Setting Device Info"));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(nameField->text(), QStringLiteral("Stage Right"));
}

// The amplifier is unplugged once the first preset of a DDD has been written: the user is told which preset did not
// reach it, and once it is back the same DDD brings it to the complete set of presets and the identity.
TEST_F(ProjectUploadSerialTest, ADddUploadCutHalfwayCanBeRunAgain)
{
    DirectlyConnectedDevice *device = startDevice();
    ASSERT_NE(device, nullptr);
    const QString ddd = exportDdd({"Main", "Delay", "Third"}, device);
    const SerialPortInfo port = listing->ports.value(0);

    int writesAnswered = 0;
    const QMetaObject::Connection cut = QObject::connect(
        manager->slipDataExchanger(), &DeviceCommunicator::receivedResponse, manager.get(),
        [&](const DeviceCommand &cmd) {
            if (!cmd.payload.isEmpty() && ++writesAnswered == 1)
                list({});
        });
    for (const bool cutting : {true, false}) {
        SCOPED_TRACE(cutting ? "cut" : "again");
        ScriptedUserPrompt prompt;
        prompt.answers = {true};
        ASSERT_TRUE(uploadDdd(ddd, device));
        const auto told = prompt.of(ScriptedUserPrompt::Tell);
        if (cutting) {
            ASSERT_EQ(told.size(), 1);
            EXPECT_EQ(told.first().title, QStringLiteral("Failed Uploading Project"));
            EXPECT_TRUE(told.first().text.startsWith(QStringLiteral("I could not upload the preset \"Delay\"")))
                << told.first().text.toStdString();
            EXPECT_FALSE(device->isOnline());
            QObject::disconnect(cut);
            list({port});
            ASSERT_TRUE(waitFor([&] { return device->isOnline() && device->presetInfoList().isValid(); }));
        } else {
            EXPECT_TRUE(told.isEmpty()) << told.value(0).text.toStdString();
        }
    }
    ASSERT_TRUE(waitFor([&] { return device->presetInfoList().names() == QStringList({"Main", "Delay", "Third"}); }))
        << device->presetInfoList().names().join(", ").toStdString();
    const RequestOutcome read = waitForEnd(device->reloadDeviceData());
    ASSERT_TRUE(read.finished);
    EXPECT_EQ(Zub::modelId(device->deviceDataExtension()), 0x12);
    EXPECT_EQ(Zub::modelName(device->deviceDataExtension()), QStringLiteral("Column 12"));
}

// The device table offers the upload as soon as an amplifier is found, before its presets are listed (a read that
// takes its time or timed out). The upload takes from that list the presets beyond the project's to erase and the
// base presets of user presets it would replace: without it, it erased nothing and left the amplifier's other
// presets beside the project's, unasked.
TEST_F(ProjectUploadSerialTest, AnUploadBeforeThePresetsAreListedSendsNothing)
{
    DirectlyConnectedDevice *first = startDevice();
    ASSERT_NE(first, nullptr);
    const QStringList factoryPresets = first->presetInfoList().names();
    ASSERT_EQ(factoryPresets.size(), 3);
    const QString path = exportDdd({"Main", "Delay"}, first);
    const std::unique_ptr<DbManager> ddd = DbManager::makeReadonlyDbManager(&ApplicationRepository::repository(), path);
    QList<SerialPortInfo> ports {amplifiers.front()->port()};

    for (const bool developer : {false, true}) {
        SCOPED_TRACE(developer ? "developer" : "user");
        const quint32 id = developer ? SecondId + 1 : SecondId;
        SimulatedAmplifier *amplifier = addAmplifier(id);
        ASSERT_NE(amplifier, nullptr);
        if (developer)
            ASSERT_NO_FATAL_FAILURE(makeProjectWithGain(first->typeId(), 0.0));
        ScriptedUserPrompt prompt;
        prompt.answers = {true, true, true};
        QWidget window;
        bool listedWhenStarted = true;
        QList<DeviceRequest *> sent;
        const QMetaObject::Connection upload
            = QObject::connect(manager.get(), &ZubDeviceManager::deviceFound, [&](Device *device) {
                  auto *direct = qobject_cast<DirectlyConnectedDevice *>(device);
                  if (!direct || direct->uniqueId() != id)
                      return;
                  listedWhenStarted = device->presetInfoList().isValid();
                  const QMetaObject::Connection watch
                      = QObject::connect(device, &Device::requestSent, [&](DeviceRequest *r) { sent.append(r); });
                  ProjectDeviceUploader::tryUpload(developer ? project.get() : ddd.get(), device, developer, &window);
                  QObject::disconnect(watch);
              });
        ports << amplifier->port();
        list(ports);
        DirectlyConnectedDevice *device = waitForInitializedDevice(id);
        QObject::disconnect(upload);
        ASSERT_NE(device, nullptr);
        QPointer<ProjectDeviceUploader> uploader = window.findChild<ProjectDeviceUploader *>();
        ASSERT_TRUE(waitFor([&] { return uploader.isNull(); }));

        EXPECT_FALSE(listedWhenStarted);
        EXPECT_TRUE(sent.isEmpty());
        const auto told = prompt.of(ScriptedUserPrompt::Tell);
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told.first().title, QStringLiteral("Failed Uploading Project"));
        EXPECT_TRUE(told.first().text.contains(QStringLiteral("presets have not been listed yet")))
            << told.first().text.toStdString();
        // What the simulator holds, read again.
        const RequestOutcome read = waitForEnd(device->retrievePresetList());
        ASSERT_TRUE(read.finished);
        EXPECT_EQ(device->presetInfoList().names(), factoryPresets);
    }
}

// A DDD or a developer project whose preset asks for a gain outside its range is refused before anything is sent,
// with the preset and the value named.
TEST_F(ProjectUploadSerialTest, AProjectWithAValueOutOfRangeIsRefusedAndNothingIsSent)
{
    DirectlyConnectedDevice *device = startDevice();
    ASSERT_NE(device, nullptr);
    const QStringList namesBefore = device->presetInfoList().names();
    const double gainBefore = storedGain(device);

    for (const bool developer : {false, true}) {
        for (const double gain : {-100.0, 1e308, std::numeric_limits<double>::quiet_NaN()}) {
            SCOPED_TRACE(QStringLiteral("developer %1, gain %2").arg(developer).arg(gain).toStdString());
            ASSERT_NO_FATAL_FAILURE(makeProjectWithGain(device->typeId(), gain));
            std::unique_ptr<DbManager> ddd;
            if (!developer) {
                const QString path = home.filePath(QStringLiteral("upload.ddd"));
                ASSERT_TRUE(project->exportProject(path));
                ddd = DbManager::makeReadonlyDbManager(&ApplicationRepository::repository(), path);
            }
            ScriptedUserPrompt prompt;
            prompt.answers = {true, true, true};
            QWidget window;
            QList<DeviceRequest *> sent;
            const QMetaObject::Connection watch
                = QObject::connect(device, &Device::requestSent, [&](DeviceRequest *r) { sent.append(r); });
            ProjectDeviceUploader::tryUpload(developer ? project.get() : ddd.get(), device, developer, &window);
            QObject::disconnect(watch);

            EXPECT_TRUE(sent.isEmpty());
            EXPECT_EQ(window.findChild<ProjectDeviceUploader *>(), nullptr);
            ASSERT_EQ(prompt.of(ScriptedUserPrompt::Tell).size(), 1);
            const QString text = prompt.of(ScriptedUserPrompt::Tell).first().text;
            EXPECT_EQ(prompt.of(ScriptedUserPrompt::Tell).first().title, QStringLiteral("Failed Uploading Project"));
            EXPECT_TRUE(
                text.contains(QStringLiteral("\"Main\" holds values outside their ranges: device/output/gain = %1")
                                  .arg(QVariant(gain).toString())))
                << text.toStdString();
            ddd.reset();
            project.reset();
        }
    }
    // What the simulator holds.
    EXPECT_EQ(device->presetInfoList().names(), namesBefore);
    EXPECT_EQ(storedGain(device), gainBefore);
}

// Opening a project file brings a value outside its range to the nearest end and says so; the upload then sends that
// end, never a wrapped value (-100 dB once arrived as +20 dB).
TEST_F(ProjectUploadSerialTest, AnOpenedProjectIsRepairedAndUploadsTheEndOfTheRange)
{
    DirectlyConnectedDevice *device = startDevice();
    ASSERT_NE(device, nullptr);
    ASSERT_NO_FATAL_FAILURE(makeProjectWithGain(device->typeId(), -100.0));
    const QString file = home.filePath(QStringLiteral("show.zubp"));
    ASSERT_TRUE(project->writeProject(file));
    ProjectDevice::fill(*project, {"Other"}, ProjectDevice::defaultIdentity(), device->typeId());

    PresetManager manager(&ApplicationRepository::repository(), project.get(), 32);
    ASSERT_TRUE(manager.beginOpenProject(file));
    EXPECT_TRUE(manager.endOpenProject());
    const std::unique_ptr<DevicePreset> opened = project->presetListModel()->preset(0, true);
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->readValue(OutputGain).toDouble(), -80.0);

    ScriptedUserPrompt prompt;
    prompt.answers = {true, true, true};
    QWidget window;
    ProjectDeviceUploader::tryUpload(project.get(), device, true, &window);
    QPointer<ProjectDeviceUploader> uploader = window.findChild<ProjectDeviceUploader *>();
    ASSERT_TRUE(waitFor([&] { return uploader.isNull(); }));
    EXPECT_TRUE(prompt.of(ScriptedUserPrompt::Tell).isEmpty());
    ASSERT_TRUE(waitFor([&] { return device->presetInfoList().names() == QStringList({"Main", "Delay"}); }));
    EXPECT_EQ(storedGain(device), -80.0);
}

} // namespace
