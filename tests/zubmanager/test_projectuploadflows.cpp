#include "extensiontestdevice.h"
#include "managerwindowfixture.h"

#include "comm/deviceextensionblocks.h"
#include "comm/fakecommunicator.h"
#include "communication/projectdevicefixture.h"
#include "communication/projectdeviceuploader.h"
#include "communication/zubdevicemanager.h"
#include "computation/routingsimulation.h"
#include "preset/treeitem.h"
#include "presetlogic/zubdevicehelper.h"
#include "presetlogic/zubpresethelper.h"
#include "support/eventloop.h"
#include "support/heldpool.h"
#include "support/scripteduserprompt.h"
#include "support/showntext.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubmanager/projectuploadflows.h"
#include "zubmanager/zubdeviceoverviewmodel.h"

#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextDocument>
#include <QWidget>

#include <algorithm>

namespace test_projectuploadflows {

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
        // Its presets listed, as an upload needs them: it holds none.
        device.presetList = makePresetList({});
        flows = std::make_unique<ProjectUploadFlows>(
            &window, &ApplicationRepository::repository(), [this](int row) { return rows.value(row); },
            [this](Device *target) {
                updates << rows.indexOf(target);
                updated << target;
                if (duringUpdate)
                    duringUpdate();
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
                    const QStringList &statements = {}, const QString &modelName = QStringLiteral("Column 12"))
    {
        makeProject({"Main", "Delay"}, {identity.vendorId, identity.modelId, modelName}, identity.deviceType);
        execOn(*project, statements);
        const QString file = path(name);
        EXPECT_TRUE(project->exportProject(file));
        project.reset();
        return file;
    }
    bool uploadStarted() const { return window.findChild<ProjectDeviceUploader *>() != nullptr; }
    // Asks for the developer project's upload to the table's first row and waits for the box that refuses it: its
    // text after the device's name, empty when no refusal came.
    QString refusedDeveloperUpload()
    {
        prompt.answers = {true, true, true};
        flows->uploadDeveloperProject(0);
        if (!TestSupport::waitUntil([this] { return !prompt.of(ScriptedUserPrompt::Tell).isEmpty(); }, 10000)) {
            ADD_FAILURE() << "no box refused the upload";
            return QString();
        }
        const ScriptedUserPrompt::Shown told = prompt.of(ScriptedUserPrompt::Tell).first();
        EXPECT_EQ(told.title, "Failed Uploading Project");
        EXPECT_EQ(told.icon, QMessageBox::Critical);
        const QString sentNothing = QStringLiteral("Nothing was sent to \"Amp\": ");
        EXPECT_TRUE(told.text.startsWith(sentNothing)) << told.text.toStdString();
        return told.text.mid(sentNothing.size());
    }
    // A project with the preset manager on it whose second preset's first FIR waits for a design (after a copy into
    // it): it still holds coefficients designed for its settings before.
    void makeProjectWithAFirStillToDesign()
    {
        makeProject({"Main", "Delay"});
        presetManager = std::make_unique<PresetManager>(&ApplicationRepository::repository(), project.get(), 16);
        flows->setProject(project.get(), presetManager.get());
        PresetListSqlModel *presets = project->presetListModel();
        std::unique_ptr<DevicePreset> delay = presets->preset(1, false);
        const TreeItemAddress crossover = outputAddress(0).child(TuvTags::CrossoverFir);
        delay->writeValue(crossover.child(TuvTags::Active), true);
        delay->itemForAddress(crossover)->setChildDataFromVariant(TuvTags::AlgorithmId, 0);
        ASSERT_TRUE(presets->savePresetToRow(1, delay.get()));
        ASSERT_EQ(PresetManager::outputsAwaitingFirDesign(delay.get()), QList<int>({0}));
    }

    FakeCommunicator transport;
    ExtensionTestDevice device {&transport, ConnectionInfo(SerialPortInfo::fromPath(QStringLiteral("/dev/ttyAmp")))};
    QWidget window;
    std::unique_ptr<ProjectUploadFlows> flows;
    std::unique_ptr<PresetManager> presetManager;
    // The table's rows by device.
    QList<Device *> rows {&device};
    // The rows and the devices of the firmware updates, and what happens meanwhile.
    QList<int> updates;
    QList<Device *> updated;
    std::function<void()> duringUpdate;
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

// The box is rich text; the names in it come from the device and the DDD file and are shown as they are.
TEST_F(UploadFlowsTest, AnIncompatibleDddQuotesNamesThatReadAsMarkupAsTheyAre)
{
    setDevice(FirmwareVersionNumber(1, 0, 0, 5), 3, 0x0009);
    device.data.data().setName(QStringLiteral("<b>Amp</b> & <A>"));
    prompt.files = QStringList {makeDdd("markup.ddd", {DeviceType, 0x12, 3}, {}, QStringLiteral("Col <img> & 12"))};
    flows->uploadDdd(0);
    ASSERT_EQ(prompt.of(ScriptedUserPrompt::Tell).size(), 1);
    QTextDocument shown;
    shown.setHtml(prompt.of(ScriptedUserPrompt::Tell).first().text);
    const QString plain = shown.toPlainText();
    EXPECT_TRUE(plain.contains(QStringLiteral("not compatible with \"<b>Amp</b> & <A>\":"))) << plain.toStdString();
    EXPECT_TRUE(plain.contains(QStringLiteral("(Col <img> & 12)"))) << plain.toStdString();
    EXPECT_FALSE(uploadStarted());
}

TEST_F(UploadFlowsTest, OldFirmwareMustBeUpdatedBeforeADdd)
{
    setDevice(FirmwareVersionNumber(1, 0, 0, 4), 255, 0xFFFF);
    const QString ddd = makeDdd("up.ddd");
    // An update that ends well may still leave the device below the minimum, when the newest firmware this
    // software carries for it is that old.
    const struct
    {
        bool accept;
        bool updateSucceeds;
        FirmwareVersionNumber afterUpdate;
        bool uploads;
    } cases[] = {{false, true, {1, 0, 0, 5}, false},
                 {true, false, {1, 0, 0, 4}, false},
                 {true, true, {1, 0, 0, 4}, false},
                 {true, true, {1, 0, 0, 5}, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.afterUpdate.toString().toStdString());
        setDevice(FirmwareVersionNumber(1, 0, 0, 4), 255, 0xFFFF);
        prompt.files = QStringList {ddd};
        prompt.answers = {c.accept, true, true};
        updateSucceeds = c.updateSucceeds;
        duringUpdate = [this, &c] { device.data.data().setFirmwareVersion(c.afterUpdate); };
        updates.clear();
        flows->uploadDdd(0);
        const ScriptedUserPrompt::Shown question = prompt.of(ScriptedUserPrompt::Ask).first();
        EXPECT_EQ(question.title, "Firmware Update Required");
        EXPECT_EQ(question.acceptText, "Update Firmware Now");
        EXPECT_EQ(updates, c.accept ? QList<int>({0}) : QList<int>());
        EXPECT_EQ(uploadStarted(), c.uploads);
        const bool stillTooOld = c.accept && c.updateSucceeds && !c.uploads;
        ASSERT_EQ(prompt.of(ScriptedUserPrompt::Tell).size(), stillTooOld ? 1 : 0);
        if (stillTooOld) {
            const ScriptedUserPrompt::Shown told = prompt.of(ScriptedUserPrompt::Tell).first();
            EXPECT_EQ(told.title, "Firmware Still Too Old");
            EXPECT_TRUE(told.text.contains("1.0.0.4")) << told.text.toStdString();
        }
        prompt.shown.clear();
    }
}

TEST_F(UploadFlowsTest, FirmwareStillTooOldShowsTheNameAsItIs)
{
    setDevice(FirmwareVersionNumber(1, 0, 0, 4), 255, 0xFFFF);
    device.data.data().setName(QStringLiteral("<b>Amp</b> & <A>"));
    prompt.files = QStringList {makeDdd("up.ddd")};
    prompt.answers = {true, true, true};
    // The update ends well but leaves the firmware as it was.
    updateSucceeds = true;
    flows->uploadDdd(0);
    ASSERT_EQ(prompt.of(ScriptedUserPrompt::Tell).size(), 1);
    EXPECT_EQ(TestSupport::shownText(prompt.of(ScriptedUserPrompt::Tell).first().text).toStdString(),
              QStringLiteral("\"<b>Amp</b> & <A>\" now runs firmware 1.0.0.4, but the upload needs %1 or newer, and "
                             "this software carries no newer firmware for the device. Nothing was sent.")
                  .arg(ProjectDeviceUploader::MinimumFirmwareVersion.toDisplayString())
                  .toStdString());
    EXPECT_FALSE(uploadStarted());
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
        // The update ended well but left the firmware as old as it was.
        {QMessageBox::Ok, true, true, false},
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
        EXPECT_EQ(prompt.of(ScriptedUserPrompt::Tell).size(), c.updated && c.updateSucceeds ? 1 : 0);
        prompt.shown.clear();
    }
}

// A stored preset whose FIRs wait for a design (after a copy into it) holds coefficients designed for its settings
// before: nothing of the project goes to the device, and the user learns which preset to select.
TEST_F(UploadFlowsTest, ADeveloperProjectWithFirsStillToDesignIsNotSent)
{
    ASSERT_NO_FATAL_FAILURE(makeProjectWithAFirStillToDesign());
    const std::unique_ptr<DevicePreset> delay = project->presetListModel()->preset(1, false);

    const QString refusal = refusedDeveloperUpload();
    EXPECT_TRUE(refusal.contains(QStringLiteral("\"Delay\": %1").arg(Zub::nameForOutput(delay.get(), 0))))
        << refusal.toStdString();
    EXPECT_FALSE(uploadStarted());
}

// The project's list marks a preset that needs more of the amplifier's DSP than it has: the amplifier could not run it,
// and nothing of the project is sent.
TEST_F(UploadFlowsTest, ADeveloperProjectBeyondTheAmplifiersDspIsNotSent)
{
    makeProject({"Main", "Delay"});
    presetManager = std::make_unique<PresetManager>(&ApplicationRepository::repository(), project.get(), 16);
    flows->setProject(project.get(), presetManager.get());
    PresetListSqlModel *presets = project->presetListModel();
    std::unique_ptr<DevicePreset> delay = presets->preset(1, false);
    delay->itemForAddress(outputAddress(0))->setChildDataFromVariant(TuvTags::Delay, 9600);
    ASSERT_TRUE(presets->savePresetToRow(1, delay.get()));
    ASSERT_EQ(presets->presetState(1), 1);

    const QString refusal = refusedDeveloperUpload();
    EXPECT_TRUE(refusal.contains(QStringLiteral("\"Delay\": Delay Mem"))) << refusal.toStdString();
    EXPECT_FALSE(uploadStarted());
}

// "Open Project..." in the developer window saves the preset being edited first, which waits for its FIR design; an
// upload asked for meanwhile from the main window waits behind the opening. When its turn comes the project it was
// asked for has been replaced: nothing is sent, least of all the project opened meanwhile.
TEST_F(UploadFlowsTest, AnUploadWaitingBehindTheOpeningOfAnotherProjectSendsNothing)
{
    const QString other = path(QStringLiteral("other.zubp"));
    makeProject({"Other"});
    ASSERT_TRUE(project->writeProject(other));
    makeProject({"Main", "Delay"});
    presetManager = std::make_unique<PresetManager>(&ApplicationRepository::repository(), project.get(), 16);
    flows->setProject(project.get(), presetManager.get());
    presetManager->setWorkingPresetAddr(Zub::PresetAddr {nullptr, 0}, false);
    ASSERT_EQ(presetManager->workingPresetAddr().row, 0);
    RoutingSimulation *simulation = presetManager->routingSimulation();
    ASSERT_TRUE(TestSupport::waitUntil([simulation] { return simulation->allFirsComplete(); }, 10000));

    // The pool's threads are held: the design of the edit cannot end before the upload is asked for.
    HeldPool held;
    DevicePreset *working = presetManager->workingPreset();
    working->writeValue(outputAddress(0).child(TuvTags::Gain), -3.0);
    TreeItem *crossover = working->itemForAddress(outputAddress(0).child(TuvTags::CrossoverFir));
    crossover->setChildDataFromVariant(TuvTags::AlgorithmId, 0);
    crossover->setChildDataFromVariant(TuvTags::Active, true);
    crossover->setChildDataFromVariant(TuvTags::Taps, 128);
    ASSERT_FALSE(simulation->allFirsComplete());
    bool opened = false;
    presetManager->writeWorkingPresetChangesToDbIfNeeded([&] {
        opened = presetManager->beginOpenProject(other);
        presetManager->endOpenProject();
    });
    ASSERT_FALSE(opened);
    prompt.answers = {true, true, true};
    flows->uploadDeveloperProject(0);
    EXPECT_FALSE(uploadStarted());
    held.letGo();

    bool started = false;
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] {
            started = started || uploadStarted();
            return started || !prompt.of(ScriptedUserPrompt::Tell).isEmpty();
        },
        10000));
    EXPECT_TRUE(opened);
    EXPECT_EQ(presetManager->presetListModel()->presetName(0), QStringLiteral("Other"));
    EXPECT_FALSE(started);
    ASSERT_EQ(prompt.of(ScriptedUserPrompt::Tell).size(), 1);
    const ScriptedUserPrompt::Shown told = prompt.of(ScriptedUserPrompt::Tell).first();
    EXPECT_EQ(told.title, "Failed Uploading Project");
    EXPECT_EQ(TestSupport::shownText(told.text),
              QStringLiteral("Nothing was sent to \"Amp\": another project was opened or started while the upload "
                             "waited for the preset being edited to be stored."));
}

struct UploadTypeCase
{
    const char *name;
    int projectType;
    // The type chosen for the project while the device's firmware is updated before the upload; 0: no update.
    int typeChosenDuringUpdate;
    bool sent;
};

// The device is of type 132. Presets of another device type do not fit its hardware, also when that type was chosen
// after the upload was asked for; the universal project type fits every device.
const UploadTypeCase UploadTypeCases[] = {
    {"SameType", 132, 0, true},
    {"UniversalProject", 135, 0, true},
    {"OtherType", 136, 0, false},
    {"OtherTypeChosenDuringTheFirmwareUpdate", 132, 136, false},
};

class UploadTypeTest : public UploadFlowsTest, public ::testing::WithParamInterface<UploadTypeCase>
{
};

TEST_P(UploadTypeTest, OnlyPresetsOfTheDevicesTypeAreSent)
{
    const UploadTypeCase &c = GetParam();
    if (c.typeChosenDuringUpdate)
        setDevice(FirmwareVersionNumber(1, 0, 0, 4), 255, 0xFFFF);
    makeProject({"Main", "Delay"}, defaultIdentity(), c.projectType);
    presetManager = std::make_unique<PresetManager>(&ApplicationRepository::repository(), project.get(), 16);
    flows->setProject(project.get(), presetManager.get());
    updateSucceeds = true;
    duringUpdate = [&] {
        device.data.data().setFirmwareVersion(FirmwareVersionNumber(1, 0, 0, 5));
        ASSERT_TRUE(presetManager->setCurrentDeviceTypeId(c.typeChosenDuringUpdate));
    };
    prompt.choices = {QMessageBox::Ok};
    prompt.answers = {true, true, true};

    flows->uploadDeveloperProject(0);

    EXPECT_EQ(updates.size(), c.typeChosenDuringUpdate ? 1 : 0);
    EXPECT_EQ(uploadStarted(), c.sent);
    const QList<ScriptedUserPrompt::Shown> told = prompt.of(ScriptedUserPrompt::Tell);
    const auto refusal = std::find_if(told.cbegin(), told.cend(), [](const ScriptedUserPrompt::Shown &shown) {
        return shown.title == QStringLiteral("Failed Uploading Project");
    });
    if (c.sent) {
        EXPECT_EQ(refusal, told.cend());
        return;
    }
    ASSERT_NE(refusal, told.cend());
    EXPECT_EQ(refusal->icon, QMessageBox::Critical);
    const QString text = TestSupport::shownText(refusal->text);
    const ZUBDeviceConfigRepo &repo = ApplicationRepository::repository();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Nothing was sent to \"Amp\": "))) << text.toStdString();
    EXPECT_TRUE(text.contains(repo.deviceNameByTypeId(132))) << text.toStdString();
    EXPECT_TRUE(text.contains(repo.deviceNameByTypeId(136))) << text.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Types, UploadTypeTest, ::testing::ValuesIn(UploadTypeCases),
                         [](const ::testing::TestParamInfo<UploadTypeCase> &info) {
                             return std::string(info.param.name);
                         });

// A port listed above the device goes while its firmware is updated, and another device takes the row: the update
// and the upload go to the device chosen, not to the one now in its row.
TEST_F(UploadFlowsTest, AnUpdateWhileTheRowsMoveStaysWithTheChosenDevice)
{
    setDevice(FirmwareVersionNumber(1, 0, 0, 4), 255, 0xFFFF);
    FakeCommunicator otherTransport;
    ExtensionTestDevice other {&otherTransport, ConnectionInfo(SerialPortInfo::fromPath(QStringLiteral("/dev/ttyB")))};
    other.data = device.data;
    other.extension = device.extension;
    const QString ddd = makeDdd("up.ddd");
    makeProject({"Main", "Delay"});
    presetManager = std::make_unique<PresetManager>(&ApplicationRepository::repository(), project.get(), 16);
    flows->setProject(project.get(), presetManager.get());
    updateSucceeds = true;
    for (const bool developer : {false, true}) {
        SCOPED_TRACE(developer ? "developer project" : "DDD");
        rows = {nullptr, &device};
        device.data.data().setFirmwareVersion(FirmwareVersionNumber(1, 0, 0, 4));
        duringUpdate = [this, &other] {
            rows = {&device, &other};
            device.data.data().setFirmwareVersion(FirmwareVersionNumber(1, 0, 0, 5));
        };
        updated.clear();
        transport.queued.clear();
        prompt.files = QStringList {ddd};
        prompt.answers = {true, true, true};
        prompt.choices = {QMessageBox::Ok};
        if (developer)
            flows->uploadDeveloperProject(1);
        else
            flows->uploadDdd(1);
        EXPECT_EQ(updated, QList<Device *> {&device});
        EXPECT_TRUE(transport.waitForQueued(1));
        TestSupport::drainDeferredDeletes();
        EXPECT_TRUE(otherTransport.queued.isEmpty());
        for (ProjectDeviceUploader *uploader : window.findChildren<ProjectDeviceUploader *>())
            delete uploader;
    }
}

TEST_F(UploadFlowsTest, EraseQuestionLeavesReturnOnNo)
{
    // Return in the question must not erase the device.
    flows->eraseFlash(0);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(prompt.shown.at(0).defaultButton, QMessageBox::No);
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(transport.queued.isEmpty());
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
         "We couldn't get an answer from \"Amp %2\" to our request to erase the flash memory."},
        {BasicRequest::RejectedByDevice, QMessageBox::Warning, "Error Erasing Flash",
         "\"Amp %2\" rejected our request to erase the flash memory. (Error 0)"},
        {BasicRequest::ErrorProcessing, QMessageBox::Critical, "Error Erasing Flash",
         "Something went wrong while trying to erase flash on Amp %2. (technical reason #3). "},
        {BasicRequest::Aborted, QMessageBox::Critical, "Error Erasing Flash",
         "Something went wrong while trying to erase flash on Amp %2. (technical reason #0). "},
    };
    // The boxes name the device as it is, also by a name that holds a text's placeholder.
    for (const auto &c : cases) {
        prompt.shown.clear();
        ProjectUploadFlows::showEraseFlashError(&window, QStringLiteral("Amp %2"), nullptr, c.reason);
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown.at(0).icon, c.icon);
        EXPECT_EQ(prompt.shown.at(0).title, c.title);
        EXPECT_EQ(prompt.shown.at(0).text, c.text);
    }
}

// The device of the row is unplugged while its DDD is chosen or the upload's first question is open, and another
// amplifier may take its serial line: nothing of the upload, which erases presets, may go out.
TEST_F(UploadFlowsTest, ADddUploadToADeviceThatWentMeanwhileSendsNothing)
{
    const QString ddd = makeDdd("up.ddd");
    for (const ScriptedUserPrompt::Kind goneDuring : {ScriptedUserPrompt::File, ScriptedUserPrompt::Ask}) {
        SCOPED_TRACE(goneDuring == ScriptedUserPrompt::File ? "file dialog" : "question");
        device.setOnline(true);
        prompt.shown.clear();
        transport.queued.clear();
        prompt.files = QStringList {ddd};
        prompt.answers = {true, true, true};
        prompt.meanwhile = [this, goneDuring](const ScriptedUserPrompt::Shown &shown) {
            if (shown.kind == goneDuring)
                device.setOnline(false);
        };
        flows->uploadDdd(0);
        TestSupport::drainDeferredDeletes();
        EXPECT_FALSE(uploadStarted());
        EXPECT_TRUE(transport.queued.isEmpty());
        ASSERT_FALSE(prompt.of(ScriptedUserPrompt::Tell).isEmpty());
        EXPECT_EQ(TestSupport::shownText(prompt.of(ScriptedUserPrompt::Tell).last().text),
                  QStringLiteral("Nothing was sent to \"Amp\": it is no longer connected."));
        for (ProjectDeviceUploader *uploader : window.findChildren<ProjectDeviceUploader *>())
            delete uploader;
    }
}

// The device asked about is unplugged while the erase question is open, and another amplifier may take its serial
// line: Yes must erase nothing, and the user is told why.
TEST_F(UploadFlowsTest, AnEraseAnsweredAfterTheDeviceWentSendsNothing)
{
    prompt.choices = {QMessageBox::Yes};
    prompt.meanwhile = [this](const ScriptedUserPrompt::Shown &) { device.setOnline(false); };
    flows->eraseFlash(0);
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(transport.queued.isEmpty());
    ASSERT_EQ(prompt.shown.size(), 2);
    EXPECT_EQ(prompt.shown.at(0).title, "Erase Flash");
    EXPECT_EQ(prompt.shown.at(1).kind, ScriptedUserPrompt::Tell);
    EXPECT_EQ(TestSupport::shownText(prompt.shown.at(1).text),
              QStringLiteral("\"Amp\" is no longer connected: nothing was erased."));
}

// A device's name may look like markup: the erase question and its failures name the device as it is.
TEST_F(UploadFlowsTest, EraseBoxesShowTheNameAsItIs)
{
    const QString name = QStringLiteral("<b>Amp</b> & <A>");
    device.data.data().setName(name);
    prompt.choices = {QMessageBox::No};
    flows->eraseFlash(0);
    ASSERT_EQ(prompt.shown.size(), 1);
    EXPECT_EQ(TestSupport::shownText(prompt.shown.at(0).text),
              QStringLiteral("Are you sure you want to erase all data on <b>Amp</b> & <A>?"));

    const struct
    {
        BasicRequest::FailureReason reason;
        const char *text;
    } cases[] = {
        {BasicRequest::TimedOut,
         "We couldn't get an answer from \"<b>Amp</b> & <A>\" to our request to erase the flash memory."},
        {BasicRequest::RejectedByDevice,
         "\"<b>Amp</b> & <A>\" rejected our request to erase the flash memory. (Error 0)"},
        {BasicRequest::ErrorProcessing,
         "Something went wrong while trying to erase flash on <b>Amp</b> & <A>. (technical reason #3). "},
    };
    for (const auto &c : cases) {
        prompt.shown.clear();
        ProjectUploadFlows::showEraseFlashError(&window, name, nullptr, c.reason);
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(TestSupport::shownText(prompt.shown.at(0).text), QString::fromUtf8(c.text));
    }
}

// The firmware questions before an upload and its refusal name the device as it is, also by a name that looks like
// markup.
TEST_F(UploadFlowsTest, UploadBoxesShowTheNameAsItIs)
{
    setDevice(FirmwareVersionNumber(1, 0, 0, 4), 255, 0xFFFF);
    device.data.data().setName(QStringLiteral("<b>Amp</b> & <A>"));
    prompt.files = QStringList {makeDdd("up.ddd")};
    flows->uploadDdd(0);
    ASSERT_EQ(prompt.of(ScriptedUserPrompt::Ask).size(), 1);
    EXPECT_EQ(TestSupport::shownText(prompt.of(ScriptedUserPrompt::Ask).first().text),
              QStringLiteral("Before I can upload a DDD to \"<b>Amp</b> & <A>\", the firmware on the device needs an "
                             "update."));

    ASSERT_NO_FATAL_FAILURE(makeProjectWithAFirStillToDesign());
    prompt.shown.clear();
    prompt.choices = {QMessageBox::Ignore};
    flows->uploadDeveloperProject(0);
    ASSERT_EQ(prompt.of(ScriptedUserPrompt::Choose).size(), 1);
    EXPECT_TRUE(TestSupport::shownText(prompt.of(ScriptedUserPrompt::Choose).first().text)
                    .startsWith(QStringLiteral("The current firmware on \"<b>Amp</b> & <A>\" doesn't support")))
        << prompt.of(ScriptedUserPrompt::Choose).first().text.toStdString();
    ASSERT_TRUE(TestSupport::waitUntil([this] { return !prompt.of(ScriptedUserPrompt::Tell).isEmpty(); }, 10000));
    const QString told = TestSupport::shownText(prompt.of(ScriptedUserPrompt::Tell).first().text);
    EXPECT_TRUE(told.startsWith(QStringLiteral("Nothing was sent to \"<b>Amp</b> & <A>\": "))) << told.toStdString();
    EXPECT_FALSE(uploadStarted());
}

// An erase that ends because its device has gone, or while the application quits, is nobody's concern: it ends
// without a box.
TEST_F(UploadFlowsTest, AnEraseEndedByTheShutdownShowsNoBox)
{
    const ConnectionInfo reach(SerialPortInfo::fromPath(QStringLiteral("/dev/ttyGone")));
    for (const bool deviceGoes : {true, false}) {
        SCOPED_TRACE(deviceGoes ? "the device goes" : "the application quits");
        auto erased = std::make_unique<ExtensionTestDevice>(&transport, reach);
        erased->data = device.data;
        ProjectUploadFlows eraser(
            &window, &ApplicationRepository::repository(), [&](int) { return erased.get(); },
            [](Device *) { return false; });
        prompt.shown.clear();
        prompt.choices = {QMessageBox::Yes};
        transport.queued.clear();
        eraser.eraseFlash(0);
        ASSERT_TRUE(transport.waitForQueued(1));
        if (deviceGoes) {
            erased.reset();
        } else {
            ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
            transport.timeOut(transport.queued.first());
        }
        TestSupport::drainDeferredDeletes();
        ASSERT_EQ(prompt.shown.size(), 1);
        EXPECT_EQ(prompt.shown.first().title, "Erase Flash");
    }
}

constexpr int Wait_ms = TestSupport::WillHappenMs;

// The main window with simulated amplifiers in its device table, and its working project of three presets of the
// amplifiers' type with the identity vendor 3, model 0x12 "Column 12".
class ProjectUploadFlowsTest : public ManagerWindowTest
{
protected:
    void SetUp() override
    {
        ManagerWindowTest::SetUp();
        makeWindow();
        ProjectDevice::fill(*window->dbManager(), {"A", "B", "C"}, ProjectDevice::defaultIdentity(), 132);
    }
    void TearDown() override
    {
        window.reset();
        devices.clear();
        ManagerWindowTest::TearDown();
    }

    // A device with the factory presets P0, P1 and P2, in the table.
    ZubMockDevice *addDevice(const FirmwareVersionNumber &firmware, int vendor = 1, int deviceType = 132)
    {
        ZubMockDeviceFactory factory(&ApplicationRepository::repository());
        factory.setFirmwareVersion(firmware);
        factory.setVendorId(QelTypes::VendorId(vendor));
        factory.setDeviceTypeId(quint16(deviceType));
        devices.push_back(factory.buildDevice());
        ZubMockDevice *device = devices.back().get();
        device->setAnswerDelay(0);
        for (const char *name : {"P0", "P1", "P2"}) {
            std::unique_ptr<DevicePreset> preset(ApplicationRepository::repository().createEmptyPreset(6500));
            preset->setName(QLatin1String(name));
            device->addPreset(preset.get(), false);
        }
        window->deviceManager()->injectDevice(device);
        return device;
    }
    int rowOf(Device *device) const
    {
        ZubDeviceOverviewModel *model = window->deviceTableModel();
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->deviceForRow(row) == device)
                return row;
        }
        return -1;
    }
    static QStringList names(const Device *device) { return device->presetInfoList().names(); }
    // Runs the event loop until no upload of the window is left.
    void waitForUploads()
    {
        ASSERT_TRUE(TestSupport::waitUntil([this] { return !window->findChild<ProjectDeviceUploader *>(); }, Wait_ms));
        TestSupport::waitUntil([] { return false; }, 50);
    }
    QString exportDdd(const QString &name, const QStringList &more = {})
    {
        const QString ddd = m_home.filePath(name);
        EXPECT_TRUE(window->dbManager()->exportProject(ddd));
        if (!more.isEmpty()) {
            EXPECT_TRUE(makeSqliteFile(ddd, more.join(QLatin1Char('\n'))));
        }
        return ddd;
    }

    std::vector<std::unique_ptr<ZubMockDevice>> devices;
};

TEST_F(ProjectUploadFlowsTest, TheDeviceRowUploadsACompatibleDdd)
{
    ZubMockDevice *device = addDevice(FirmwareVersionNumber(1, 0, 0, 5));
    const QString ddd = exportDdd(QStringLiteral("column.ddd"));
    dialogs.files = QStringList {ddd};
    dialogs.buttons = QStringList {QStringLiteral("Do it!")};
    emit window->deviceTableModel()->uploadDddRequested(rowOf(device));
    waitForUploads();
    EXPECT_EQ(dialogs.titles(),
              QStringList({QStringLiteral("Upload DDD to \"Mock Device\""), QStringLiteral("Assigning Model Identity")}));
    EXPECT_EQ(names(device), (QStringList {"A", "B", "C"}));
    EXPECT_EQ(Zub::modelId(device->deviceDataExtension()), 0x12);
    EXPECT_EQ(QSettings().value(QLatin1String(ProjectUploadFlows::DddPathKey)).toString(), ddd);
}

TEST_F(ProjectUploadFlowsTest, DddsThatDoNotFitAreRefusedWithTheirBox)
{
    ZubMockDevice *device = addDevice(FirmwareVersionNumber(1, 0, 0, 5), 2);
    const QString garbage = m_home.filePath(QStringLiteral("garbage.ddd"));
    ASSERT_TRUE(touch(garbage, "no database"));
    const struct
    {
        const char *what;
        QString file;
        const char *title;
        const char *text;
    } cases[] = {
        {"unreadable", garbage, "DDD not readable", "Sorry, but I cannot read the selected DDD."},
        {"signature", exportDdd(QStringLiteral("changed.ddd"), {"UPDATE presets SET name = 'Other' WHERE pos = 0;"}),
         "DDD corrupt", "The signature of the DDD file could not be verified."},
        {"other vendor", exportDdd(QStringLiteral("vendor3.ddd")), "DDD incompatible with \"Mock Device\"",
         "<li><pre>Device Model: 0x02:0084:ffff (Virtual Device)</pre></li>\n\t\t\t\t<li><pre>DDD Model:    0x03:0084:0012 "
         "(Column 12)</pre></li>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        dialogs.shown.clear();
        dialogs.files = QStringList {c.file};
        window->uploadDdd(rowOf(device));
        ASSERT_EQ(dialogs.shown.size(), 2);
        EXPECT_EQ(dialogs.shown.at(1).title, QLatin1String(c.title));
        EXPECT_TRUE(dialogs.shown.at(1).text.contains(QLatin1String(c.text))) << dialogs.shown.at(1).text.toStdString();
        EXPECT_EQ(QSettings().value(QLatin1String(ProjectUploadFlows::DddPathKey)).toString(), c.file);
        EXPECT_EQ(names(device), (QStringList {"P0", "P1", "P2"}));
    }

    // A project of no model gives a DDD of model 0xFFFF, which names no model.
    window->dbManager()->projectSettings()->set(QStringLiteral("model_id"), 0xFFFF);
    dialogs.shown.clear();
    dialogs.files = QStringList {exportDdd(QStringLiteral("nomodel.ddd"))};
    window->uploadDdd(rowOf(device));
    ASSERT_EQ(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown.at(1).text, QStringLiteral("The DDD file is not assigned to a valid model id."));
}

TEST_F(ProjectUploadFlowsTest, OldFirmwareIsUpdatedFirstOrTheUploadSkipped)
{
    ZubMockDevice *device = addDevice(FirmwareVersionNumber(0, 9, 10, 0));
    // The DDD waits for an update: cancelled, nothing is sent.
    dialogs.files = QStringList {exportDdd(QStringLiteral("column.ddd"))};
    dialogs.buttons = QStringList {QStringLiteral("Cancel")};
    window->uploadDdd(rowOf(device));
    EXPECT_EQ(dialogs.titles().value(1), QStringLiteral("Firmware Update Required"));
    EXPECT_EQ(names(device), (QStringList {"P0", "P1", "P2"}));

    // The developer project may go without it.
    const struct
    {
        const char *button;
        QStringList after;
    } cases[] = {
        {"Cancel", {"P0", "P1", "P2"}},
        {"Skip the update - I know what I'm doing!", {"A", "B", "C"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        dialogs.shown.clear();
        dialogs.buttons = QStringList {QLatin1String(c.button)};
        emit window->deviceTableModel()->uploadDeveloperProjectRequested(rowOf(device));
        waitForUploads();
        ASSERT_FALSE(dialogs.shown.isEmpty());
        EXPECT_EQ(dialogs.shown.first().title, QStringLiteral("Firmware Update Recommended"));
        EXPECT_EQ(names(device), c.after);
    }
}

TEST_F(ProjectUploadFlowsTest, ADddBecomesOneMoreDemoDevice)
{
    QList<Device *> found;
    QObject::connect(window->deviceManager(), &ZubDeviceManager::deviceFound, [&](Device *d) { found << d; });
    dialogs.files = QStringList {exportDdd(QStringLiteral("column.ddd"))};
    window->createDemoDeviceFromDdd();
    EXPECT_EQ(dialogs.titles(), QStringList {QStringLiteral("Create Demo Device from DDD")});
    ASSERT_EQ(found.size(), 1);
    EXPECT_EQ(names(found.first()), (QStringList {"A", "B", "C"}));
}

} // namespace

} // namespace test_projectuploadflows
