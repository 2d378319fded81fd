#include "extensiontestdevice.h"

#include "comm/deviceextensionblocks.h"
#include "comm/fakecommunicator.h"
#include "communication/projectdevicefixture.h"
#include "communication/projectdeviceuploader.h"
#include "presetlogic/zubdevicehelper.h"
#include "support/eventloop.h"
#include "support/scripteduserprompt.h"
#include "zubdeveloper/presetmanager.h"
#include "zubmanager/projectuploadflows.h"

#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QWidget>

namespace {

using FlowIdentity = ProjectUploadFlows::Identity;

struct CompatibilityCase
{
    FlowIdentity device;
    FlowIdentity ddd;
    bool compatible;
};

const CompatibilityCase CompatibilityCases[] = {
    // No model identity, vendor not set or 1: any DDD of the type.
    {{132, 0xFFFF, 255}, {132, 0x0012, 3}, true},
    {{132, 0xFFFF, 255}, {132, 0x7777, 200}, true},
    {{132, 0xFFFF, 1}, {132, 0x0012, 3}, true},
    // No model identity, another vendor: only that vendor's DDDs.
    {{132, 0xFFFF, 2}, {132, 0x0012, 2}, true},
    {{132, 0xFFFF, 2}, {132, 0x0012, 3}, false},
    // A model identity: exactly that model of that vendor.
    {{132, 0x0012, 3}, {132, 0x0012, 3}, true},
    {{132, 0x0012, 3}, {132, 0x0013, 3}, false},
    {{132, 0x0012, 3}, {132, 0x0012, 4}, false},
    {{132, 0x0012, 255}, {132, 0x0012, 3}, false},
    // Another device type never.
    {{132, 0x0012, 3}, {133, 0x0012, 3}, false},
    {{132, 0xFFFF, 255}, {133, 0x0012, 3}, false},
};

class CompatibilityRule : public testing::TestWithParam<CompatibilityCase>
{
};

TEST_P(CompatibilityRule, FollowsTypeModelAndVendor)
{
    const CompatibilityCase &c = GetParam();
    EXPECT_EQ(ProjectUploadFlows::isDddCompatible(c.device, c.ddd), c.compatible);
}

INSTANTIATE_TEST_SUITE_P(UploadFlows, CompatibilityRule, testing::ValuesIn(CompatibilityCases));

// The flows for one test device in row 0, with DDD files made by the project's own code in the test's home.
class UploadFlowsTest : public ProjectDeviceTest
{
protected:
    void SetUp() override
    {
        ProjectDeviceTest::SetUp();
        QSettings().clear();
        setDevice(FirmwareVersionNumber(1, 0, 0, 5), 255, 0xFFFF);
        flows = std::make_unique<ProjectUploadFlows>(
            &window, &ApplicationRepository::repository(), [this](int row) { return row == 0 ? &device : nullptr; },
            [this](int row) {
                updates << row;
                return updateSucceeds;
            });
    }
    void TearDown() override
    {
        flows.reset();
        presetManager.reset();
        QSettings().clear();
        ProjectDeviceTest::TearDown();
    }

    void setDevice(const FirmwareVersionNumber &firmware, int vendor, quint16 modelId)
    {
        tDeviceData &r = device.data.data();
        r.setName(QStringLiteral("Amp"));
        r.setTypeId(DeviceType);
        r.setFirmwareVersion(firmware);
        r.setVendorId(QelTypes::VendorId(vendor));
        device.extension = DeviceDataExtension(makeModelBlock(QStringLiteral("Column 9"), modelId));
    }
    // A signed DDD of the working project, its settings changed by the statements before signing.
    QString makeDdd(const QString &name, const FlowIdentity &identity = {DeviceType, 0x12, 3},
                    const QStringList &statements = {})
    {
        makeProject({"Main", "Delay"}, {identity.vendorId, identity.modelId, QStringLiteral("Column 12")},
                    identity.deviceType);
        execOn(*project, statements);
        const QString file = path(name);
        EXPECT_TRUE(project->exportProject(file));
        project.reset();
        return file;
    }
    bool uploadStarted() const { return window.findChild<ProjectDeviceUploader *>() != nullptr; }

    FakeCommunicator transport;
    ExtensionTestDevice device {&transport, ConnectionInfo(SerialPortInfo::fromPath(QStringLiteral("/dev/ttyAmp")))};
    QWidget window;
    std::unique_ptr<ProjectUploadFlows> flows;
    std::unique_ptr<PresetManager> presetManager;
    QList<int> updates;
    bool updateSucceeds = false;
    ScriptedUserPrompt prompt;
};

TEST_F(UploadFlowsTest, RefusedDddsAreToldWhyAndTheirPathIsRemembered)
{
    const QString garbage = path("garbage.ddd");
    ASSERT_TRUE(ProjectDb::writeFile(garbage, "not a database at all, not at all"));
    const QString badSignature = makeDdd("signature.ddd");
    {
        auto db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("tamper"));
        db.setDatabaseName(badSignature);
        ASSERT_TRUE(db.open());
        ASSERT_TRUE(QSqlQuery(db).exec(QStringLiteral("UPDATE presets SET name = 'Changed' WHERE name = 'Main';")));
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("tamper"));
    const QString noModel = makeDdd("nomodel.ddd", {DeviceType, 0xFFFF, 3});

    const struct
    {
        QString file;
        const char *title;
        const char *text;
    } cases[] = {
        {garbage, "DDD not readable", "Sorry, but I cannot read the selected DDD."},
        {path("missing.ddd"), "DDD not readable", "Sorry, but I cannot read the selected DDD."},
        {badSignature, "DDD corrupt", "The signature of the DDD file could not be verified."},
        {noModel, "DDD corrupt", "The DDD file is not assigned to a valid model id."},
    };
    for (const auto &c : cases) {
        prompt.shown.clear();
        prompt.files = QStringList {c.file};
        flows->uploadDdd(0);
        ASSERT_EQ(prompt.shown.size(), 2) << c.title;
        EXPECT_EQ(prompt.shown.at(0).title, "Upload DDD to \"Amp\"");
        EXPECT_EQ(prompt.shown.at(0).filter, "Device Definition Data (*.ddd)");
        EXPECT_EQ(prompt.shown.at(1).title, c.title);
        EXPECT_EQ(prompt.shown.at(1).text, c.text);
        EXPECT_EQ(prompt.shown.at(1).icon, QMessageBox::Critical);
        EXPECT_EQ(QSettings().value("dddUploadFnam").toString(), c.file);
        EXPECT_FALSE(uploadStarted());
    }
    // A cancelled dialog starts where the last one was and changes nothing.
    prompt.shown.clear();
    flows->uploadDdd(0);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown.at(0).startPath, noModel);
    EXPECT_EQ(QSettings().value("dddUploadFnam").toString(), noModel);
}

TEST_F(UploadFlowsTest, IncompatibleDddNamesBothModels)
{
    setDevice(FirmwareVersionNumber(1, 0, 0, 5), 3, 0x0009);
    prompt.files = QStringList {makeDdd("other.ddd")};
    flows->uploadDdd(0);
    ASSERT_EQ(prompt.of(ScriptedUserPrompt::Tell).size(), 1);
    const ScriptedUserPrompt::Shown box = prompt.of(ScriptedUserPrompt::Tell).first();
    EXPECT_EQ(box.title, "DDD incompatible with \"Amp\"");
    EXPECT_TRUE(box.text.contains("<p>The selected DDD is not compatible with \"Amp\":</p>"));
    EXPECT_TRUE(box.text.contains(QStringLiteral("<li><pre>Device Model: %1 (Column 9)</pre></li>")
                                      .arg(Zub::fullModelId(&device))))
        << box.text.toStdString();
    EXPECT_TRUE(box.text.contains("<li><pre>DDD Model:    0x03:0084:0012 (Column 12)</pre></li>"))
        << box.text.toStdString();
    EXPECT_FALSE(uploadStarted());
}

TEST_F(UploadFlowsTest, OldFirmwareMustBeUpdatedBeforeADdd)
{
    setDevice(FirmwareVersionNumber(1, 0, 0, 4), 255, 0xFFFF);
    const QString ddd = makeDdd("up.ddd");
    const struct
    {
        bool accept;
        bool updateSucceeds;
        bool uploads;
    } cases[] = {{false, true, false}, {true, false, false}, {true, true, true}};
    for (const auto &c : cases) {
        prompt.files = QStringList {ddd};
        prompt.answers = {c.accept, true, true};
        updateSucceeds = c.updateSucceeds;
        updates.clear();
        flows->uploadDdd(0);
        const ScriptedUserPrompt::Shown question = prompt.of(ScriptedUserPrompt::Ask).first();
        EXPECT_EQ(question.title, "Firmware Update Required");
        EXPECT_EQ(question.acceptText, "Update Firmware Now");
        EXPECT_EQ(updates, c.accept ? QList<int>({0}) : QList<int>());
        EXPECT_EQ(uploadStarted(), c.uploads);
        prompt.shown.clear();
    }
}

TEST_F(UploadFlowsTest, DeveloperProjectFirmwareQuestion)
{
    setDevice(FirmwareVersionNumber(1, 0, 0, 4), 3, 0x0012);
    makeProject({"Main", "Delay"});
    presetManager = std::make_unique<PresetManager>(&ApplicationRepository::repository(), project.get(), 16);
    flows->setProject(project.get(), presetManager.get());
    const struct
    {
        QMessageBox::StandardButton answer;
        bool updateSucceeds;
        bool updated;
        bool uploads;
    } cases[] = {
        {QMessageBox::Cancel, true, false, false},
        {QMessageBox::NoButton, true, false, false},
        {QMessageBox::Ok, false, true, false},
        {QMessageBox::Ignore, false, false, true},
    };
    for (const auto &c : cases) {
        prompt.choices = {c.answer};
        prompt.answers = {true, true, true};
        updateSucceeds = c.updateSucceeds;
        updates.clear();
        flows->uploadDeveloperProject(0);
        ASSERT_EQ(prompt.of(ScriptedUserPrompt::Choose).size(), 1);
        const ScriptedUserPrompt::Shown question = prompt.of(ScriptedUserPrompt::Choose).first();
        EXPECT_EQ(question.title, "Firmware Update Recommended");
        EXPECT_EQ(question.buttons.mid(0, 2), QStringList({"Update Firmware Now (Recommended)",
                                                           "Skip the update - I know what I'm doing!"}));
        EXPECT_EQ(updates.size(), c.updated ? 1 : 0);
        EXPECT_EQ(uploadStarted(), c.uploads) << int(c.answer);
        prompt.shown.clear();
    }
}

TEST_F(UploadFlowsTest, EraseAsksFirstAndReportsFailuresByReason)
{
    prompt.choices = {QMessageBox::No};
    flows->eraseFlash(0);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown.at(0).title, "Erase Flash");
    EXPECT_EQ(prompt.shown.at(0).text, "Are you sure you want to erase all data on Amp?");
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(transport.queued.isEmpty());

    const struct
    {
        BasicRequest::FailureReason reason;
        QMessageBox::Icon icon;
        const char *title;
        const char *text;
    } cases[] = {
        {BasicRequest::TimedOut, QMessageBox::Warning, "Timeout Erasing Flash",
         "We couldn't get an answer from \"Amp\" to our request to erase the flash memory."},
        {BasicRequest::RejectedByDevice, QMessageBox::Warning, "Error Erasing Flash",
         "\"Amp\" rejected our request to erase the flash memory. (Error 0)"},
        {BasicRequest::ErrorProcessing, QMessageBox::Critical, "Error Erasing Flash",
         "Something went wrong while trying to erase flash on Amp. (technical reason #3). "},
        {BasicRequest::Aborted, QMessageBox::Critical, "Error Erasing Flash",
         "Something went wrong while trying to erase flash on Amp. (technical reason #0). "},
    };
    for (const auto &c : cases) {
        prompt.shown.clear();
        ProjectUploadFlows::showEraseFlashError(&window, QStringLiteral("Amp"), nullptr, c.reason);
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown.at(0).icon, c.icon);
        EXPECT_EQ(prompt.shown.at(0).title, c.title);
        EXPECT_EQ(prompt.shown.at(0).text, c.text);
    }
}

} // namespace
