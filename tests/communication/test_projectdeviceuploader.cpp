#include "projectdevicefixture.h"

#include "binary/shared/binaryconverter.h"
#include "comm/base/abstractdevicecommandfactory.h"
#include "comm/base/basicheader.h"
#include "comm/base/devicecommunicator.h"
#include "comm/deviceextensionblocks.h"
#include "comm/submitdevicedatarequest.h"
#include "communication/projectdeviceuploader.h"
#include "preset/floatvector.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "presetlogic/zubdevicehelper.h"
#include "support/dialoganswerer.h"
#include "support/eventloop.h"
#include "support/logcapture.h"
#include "support/scripteduserprompt.h"
#include "support/showntext.h"

#include <QMessageBox>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <QtEndian>

#include <functional>
#include <limits>
#include <optional>

namespace test_projectdeviceuploader {

namespace {

constexpr int Wait_ms = TestSupport::WillHappenMs;

// Hands every command to the device's own transport, except those the test makes time out.
class SelectiveCommunicator : public DeviceCommunicator
{
public:
    explicit SelectiveCommunicator(DeviceCommunicator *inner)
        : m_inner(inner)
    {
        connect(inner, &DeviceCommunicator::cmdTimedOut, this, &DeviceCommunicator::cmdTimedOut);
        connect(inner, &DeviceCommunicator::cmdProgressed, this, &DeviceCommunicator::cmdProgressed);
        connect(inner, &DeviceCommunicator::receivedResponse, this, &DeviceCommunicator::receivedResponse);
        connect(inner, &DeviceCommunicator::receivedNonResponse, this, &DeviceCommunicator::receivedNonResponse);
    }

    void queueCmd(DeviceCommand cmd) override
    {
        queued << cmd;
        if (timesOut && timesOut(cmd)) {
            QTimer::singleShot(0, this, [this, cmd] { emit cmdTimedOut(cmd); });
        } else if (refusal && refusal(cmd)) {
            // The device's refusal: the error flag and its 32-bit code as the message data.
            auto answer = QSharedPointer<BasicHeader>::create(cmd.header->data());
            answer->setFlag(BasicHeader::RES, true);
            answer->setFlag(BasicHeader::EXP, false);
            answer->setFlag(BasicHeader::ERR, true);
            answer->clearPayload();
            QByteArray code(4, '\0');
            qToLittleEndian<quint32>(*refusal(cmd), code.data());
            answer->addByteArray(code);
            QTimer::singleShot(0, this, [this, cmd, answer] { emit receivedResponse(cmd, answer, QByteArray()); });
        } else {
            m_inner->queueCmd(cmd);
        }
    }
    void cancelCmd(DeviceCommand cmd) override { m_inner->cancelCmd(cmd); }

    std::function<bool(const DeviceCommand &)> timesOut;
    // The code with which the device refuses a command, or nothing for a command it carries out.
    std::function<std::optional<quint32>(const DeviceCommand &)> refusal;
    QList<DeviceCommand> queued;

private:
    DeviceCommunicator *m_inner;
};

// The simulated amplifier reached through the selective transport.
class FlakyAmplifier : public ZubMockDevice
{
public:
    explicit FlakyAmplifier(const DeviceData &data)
        : ZubMockDevice(data, ApplicationRepository::repository().binaryConverter(),
                        ApplicationRepository::repository().presetPreprocessor(data.typeId()))
        , transport(ZubMockDevice::communicator())
    {
    }
    DeviceCommunicator *communicator() override { return &transport; }

    quint16 msgType(const DeviceCommand &cmd) const { return cmd.header ? cmd.header->msgType() : 0; }
    bool isListRead(const DeviceCommand &cmd) const
    {
        return msgType(cmd) == msgType(cmdFactories().first()->retrievePresetListCmds().first());
    }
    // A recall writes the active preset; reading which one is active has the same type.
    bool isRecall(const DeviceCommand &cmd) const
    {
        return msgType(cmd) == msgType(cmdFactories().first()->recallPresetCmd(0, false, false)) && cmd.header
            && !cmd.header->isRequest();
    }
    bool isPresetWrite(const DeviceCommand &cmd) const
    {
        return msgType(cmd) == msgType(cmdFactories().first()->sendPresetCmd(0, QByteArray(4, '\0'), 0, false));
    }

    SelectiveCommunicator transport;
};

class ProjectDeviceUploaderTest : public ProjectDeviceTest
{
protected:
    // Starts the upload with the prompt's answers and runs the event loop until the uploader has gone.
    void upload(Device *device, bool developer)
    {
        ProjectDeviceUploader::tryUpload(project.get(), device, developer, &window);
        QPointer<ProjectDeviceUploader> uploader = window.findChild<ProjectDeviceUploader *>();
        ASSERT_TRUE(TestSupport::waitUntil([&] { return uploader.isNull(); }, Wait_ms));
        // What the last requests started (the list reads after erasures) settles too.
        TestSupport::waitUntil([] { return false; }, 50);
    }
    // The upload with the application's own boxes, each answered by Return: the titles of the boxes shown.
    QStringList uploadPressingReturn(Device *device, bool developer)
    {
        UserPrompt *const scripted = UserPrompt::install(nullptr);
        QStringList titles;
        {
            DialogAnswerer answerer;
            answerer.beforeAnswer = [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); };
            upload(device, developer);
            titles = answerer.titles();
        }
        UserPrompt::install(scripted);
        return titles;
    }
    QStringList asked() const
    {
        QStringList titles;
        for (const auto &shown : prompt.of(ScriptedUserPrompt::Ask))
            titles << shown.title;
        return titles;
    }
    QStringList told() const
    {
        QStringList titles;
        for (const auto &shown : prompt.of(ScriptedUserPrompt::Tell))
            titles << shown.title;
        return titles;
    }
    static std::unique_ptr<DevicePreset> named(const QString &name)
    {
        return amplifierPreset(name);
    }

    QWidget window;
    ScriptedUserPrompt prompt;
};

TEST_F(ProjectDeviceUploaderTest, ThreePresetsReplaceSixFactoryPresetsWithTheProjectsIdentity)
{
    for (bool developer : {true, false}) {
        SCOPED_TRACE(developer ? "developer" : "user");
        prompt.shown.clear();
        prompt.answers = {true, true, true};
        makeProject({"A", "B", "C"});
        auto device = makeDevice({"P0", "P1", "P2", "P3", "P4", "P5"});
        upload(device.get(), developer);

        EXPECT_EQ(storedPresets(device.get()), (QStringList {"0:A", "1:B", "2:C"}));
        EXPECT_EQ(device->state().activeIndex(), PresetInfoList::Index(0, false));
        EXPECT_EQ(device->deviceData().vendorId(), QelTypes::VendorId(3));
        EXPECT_EQ(Zub::modelId(device->deviceDataExtension()), 0x12);
        EXPECT_EQ(Zub::modelName(device->deviceDataExtension()), QStringLiteral("Column 12"));
        EXPECT_TRUE(told().isEmpty()) << told().join(", ").toStdString();
        // A device without model identity gets no question of the developer; the user assigns it.
        EXPECT_EQ(asked(), developer ? QStringList() : QStringList {"Assigning Model Identity"});
        project.reset();
    }
}

// A project's model name longer than the device's field: the device gives back as much of it as the field holds,
// and the next upload finds that identity in place instead of writing the model block again.
TEST_F(ProjectDeviceUploaderTest, AModelNameLongerThanItsFieldIsWrittenOnlyOnce)
{
    const QString name = QStringLiteral("Column 12 Touring Line Array");
    makeProject({"A", "B"}, Identity {3, 0x12, name});
    auto device = makeDevice({"P0", "P1"});
    prompt.answers = {true, true, true};
    upload(device.get(), true);
    ASSERT_TRUE(told().isEmpty()) << told().join(", ").toStdString();
    EXPECT_EQ(Zub::modelName(device->deviceDataExtension()), name.left(23));
    EXPECT_EQ(Zub::modelId(device->deviceDataExtension()), 0x12);

    LogCapture log;
    prompt.answers = {true, true, true};
    upload(device.get(), true);
    EXPECT_TRUE(told().isEmpty()) << told().join(", ").toStdString();
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Upload modelIdent skipped: not necessary")));
    EXPECT_EQ(Zub::modelName(device->deviceDataExtension()), name.left(23));
}

TEST_F(ProjectDeviceUploaderTest, DestroyedBasePresetsAreComparedByPresetNumber)
{
    const auto image = [](const QString &name) {
        return ApplicationRepository::repository().binaryConverter()->convertPresetToBinary(named(name).get());
    };
    // Factory presets 0, 1 and 3; the user preset runs on 3.
    auto device = makeDevice({});
    for (int number : {0, 1, 3})
        device->setPreset(PresetInfoList::Index(quint8(number), false), image(QStringLiteral("P%1").arg(number)));
    ASSERT_TRUE(device->addPreset(userPreset(QStringLiteral("U"), 3).get(), true));
    makeProject({"P0", "P1", "P3"});

    // Row 2 would overwrite number 2 and number 3 would be erased: P3 is destroyed though it is listed third.
    EXPECT_EQ(ProjectDeviceUploader::presetsDestroyedByUpload(device->presetInfoList(), project->presetListModel()),
              QStringList {"P3"});
    const QStringList before = storedPresets(device.get());
    upload(device.get(), true);
    ASSERT_EQ(told(), QStringList {"Designer Project Cannot be Uploaded"});
    EXPECT_TRUE(prompt.of(ScriptedUserPrompt::Tell).first().text.contains(QLatin1String("<p>P3</p>")));
    EXPECT_EQ(storedPresets(device.get()), before);
}

TEST_F(ProjectDeviceUploaderTest, UserPresetsStopTheDeveloperAndAreDeletedOnlyWithConsentForADdd)
{
    const QStringList factory {"P0", "P1", "P2", "P3", "P4", "P5"};
    const QStringList before {"0:P0", "1:P1", "2:P2", "3:P3", "4:P4", "5:P5", "u0:U"};
    const struct
    {
        const char *what;
        bool developer;
        QList<bool> answers;
        QStringList asked;
        QStringList told;
        QStringList after;
    } cases[] = {
        {"developer", true, {}, {}, {"Designer Project Cannot be Uploaded"}, before},
        {"user refuses", false, {false}, {"Update Breaks User Preset Compatibility"}, {}, before},
        {"user agrees", false, {true}, {"Update Breaks User Preset Compatibility"}, {}, {"0:P0", "1:P1", "2:P2"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        prompt.shown.clear();
        prompt.answers = c.answers;
        makeProject({"P0", "P1", "P2"});
        auto device = makeDevice(factory, {"U"});
        ASSERT_EQ(storedPresets(device.get()), before);
        upload(device.get(), c.developer);
        EXPECT_EQ(asked(), c.asked);
        EXPECT_EQ(told(), c.told);
        EXPECT_EQ(storedPresets(device.get()), c.after);
        if (!c.asked.isEmpty()) {
            EXPECT_TRUE(prompt.of(ScriptedUserPrompt::Ask).first().cancelIsDefault);
        }
        if (c.developer) {
            EXPECT_TRUE(prompt.of(ScriptedUserPrompt::Tell).first().text.contains(QLatin1String("P3, P4, P5")));
        }
        project.reset();
    }

    // The same names in the same places destroy nothing: the user preset stays and nobody is asked about it.
    prompt.shown.clear();
    prompt.answers = {true};
    makeProject(factory);
    auto device = makeDevice(factory, {"U"});
    upload(device.get(), false);
    EXPECT_EQ(asked(), QStringList {"Assigning Model Identity"});
    EXPECT_EQ(storedPresets(device.get()), before);
}

// A row name the amplifier cannot store goes out made storable (cut to length, other characters replaced); the
// presets it left on the device are that project's own, and uploading the project again keeps the user presets.
TEST_F(ProjectDeviceUploaderTest, RowNamesAreComparedAsTheyWentOut)
{
    const QStringList names {"Speech / Music", "A name longer than the device keeps", "Delay"};
    for (bool developer : {true, false}) {
        SCOPED_TRACE(developer ? "developer" : "user");
        prompt.shown.clear();
        prompt.answers = {true};
        makeProject({"R0", "R1", "R2"});
        // Renamed in the list, as the developer window does, with the names as typed.
        for (int row = 0; row < names.size(); ++row)
            ASSERT_TRUE(project->presetListModel()->renamePresetInRow(row, names.at(row)));
        auto device = makeDevice({"P0", "P1", "P2", "P3"});
        upload(device.get(), developer);
        const QStringList uploaded = storedPresets(device.get());
        ASSERT_EQ(uploaded.size(), names.size());
        ASSERT_TRUE(device->addPreset(userPreset(QStringLiteral("U"), 1).get(), true));

        EXPECT_EQ(ProjectDeviceUploader::presetsDestroyedByUpload(device->presetInfoList(), project->presetListModel()),
                  QStringList());
        prompt.shown.clear();
        prompt.answers = {true};
        upload(device.get(), developer);
        EXPECT_TRUE(told().isEmpty()) << told().join(", ").toStdString();
        EXPECT_TRUE(asked().isEmpty()) << asked().join(", ").toStdString();
        EXPECT_EQ(storedPresets(device.get()), uploaded + QStringList {"u0:U"});
        project.reset();
    }
}

TEST_F(ProjectDeviceUploaderTest, AProjectWithoutVendorAsksFirstAndLeavesTheIdentity)
{
    Identity notSet = defaultIdentity();
    notSet.vendorId = 255;
    for (bool consent : {false, true}) {
        SCOPED_TRACE(consent);
        prompt.shown.clear();
        prompt.answers = {consent};
        makeProject({"A"}, notSet);
        auto device = makeDevice({"P0", "P1"});
        LogCapture log;
        upload(device.get(), true);
        ASSERT_EQ(asked(), QStringList {"Project Vendor Id NOT_SET"});
        EXPECT_EQ(prompt.of(ScriptedUserPrompt::Ask).first().acceptText, QStringLiteral("Update Presets Only"));
        const QStringList expected = consent ? QStringList {"0:A"} : QStringList {"0:P0", "1:P1"};
        EXPECT_EQ(storedPresets(device.get()), expected);
        EXPECT_EQ(device->deviceData().vendorId(), QelTypes::VendorId(1));
        EXPECT_EQ(Zub::modelId(device->deviceDataExtension()), 0xFFFF);
        EXPECT_EQ(log.contains(QStringLiteral("Setting vendorId skipped, as project has NOT_SET")), consent);
        EXPECT_EQ(log.contains(QStringLiteral("Skipping upload of model information: No vendor id set on project")),
                  consent);
        project.reset();
    }
}

TEST_F(ProjectDeviceUploaderTest, IdentityQuestionsFollowTheDevicesModel)
{
    // The device carries vendor 3 and model 7 "Old" before each upload.
    const auto identify = [](Device *device, int model) {
        for (const QByteArray &block : {makeIdentityBlock(device->deviceData(), QelTypes::VendorId(3)),
                                        makeModelBlock(QStringLiteral("Old"), quint16(model))}) {
            BasicRequest *request = device->submitDeviceDataExtension(block);
            QSignalSpy done(request, &BasicRequest::finished);
            ASSERT_TRUE(done.wait(Wait_ms));
        }
    };
    const struct
    {
        const char *what;
        bool developer;
        int deviceModel;
        QList<bool> answers;
        bool pressReturn;
        QStringList asked;
        int modelAfter;
    } cases[] = {
        {"developer, other model, refused", true, 7, {false}, false, {"Model ID Change"}, 7},
        {"developer, other model, agreed", true, 7, {true}, false, {"Model ID Change"}, 0x12},
        // The device's identity cannot be taken back: Return must not change it.
        {"developer, other model, Return", true, 7, {}, true, {"Model ID Change"}, 7},
        {"developer, same model", true, 0x12, {}, false, {}, 0x12},
        {"user, other model, refused", false, 7, {false}, false, {"Assigning Model Identity"}, 7},
        {"user, other model, Return", false, 7, {}, true, {"Assigning Model Identity"}, 7},
        {"user, same model", false, 0x12, {}, false, {}, 0x12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        prompt.shown.clear();
        prompt.answers = c.answers;
        makeProject({"A"});
        auto device = makeDevice({"P0"});
        identify(device.get(), c.deviceModel);
        if (c.pressReturn) {
            EXPECT_EQ(uploadPressingReturn(device.get(), c.developer), c.asked);
            EXPECT_EQ(Zub::modelId(device->deviceDataExtension()), c.modelAfter);
            EXPECT_EQ(storedPresets(device.get()), QStringList {"0:P0"});
            project.reset();
            continue;
        }
        upload(device.get(), c.developer);
        EXPECT_EQ(asked(), c.asked);
        EXPECT_EQ(Zub::modelId(device->deviceDataExtension()), c.modelAfter);
        if (c.asked == QStringList {"Model ID Change"}) {
            EXPECT_EQ(prompt.of(ScriptedUserPrompt::Ask).first().text,
                      QStringLiteral("<p>The project you are uploading belongs to model id 0x03:0084:0012 (Column 12), "
                                     "but the device is currently assigned to: 0x03:0084:0007 (Old)</p><p>Do you want "
                                     "to change the device model?</p>"));
        }
        if (c.asked == QStringList {"Assigning Model Identity"}) {
            EXPECT_TRUE(prompt.of(ScriptedUserPrompt::Ask).first().text.contains(QLatin1String("<li>Column 12 (")));
            // The identity cannot be taken back: Return must not assign it.
            EXPECT_TRUE(prompt.of(ScriptedUserPrompt::Ask).first().cancelIsDefault);
        }
        project.reset();
    }
}

// The questions are rich text: a device's name and the model name it reports are shown as they are stored, markup
// characters and all, so that the user can tell which device is meant.
TEST_F(ProjectDeviceUploaderTest, NamesInTheQuestionsAreShownAsStored)
{
    const QString name = QStringLiteral("Amp <b>Main</b> & Co");
    const QString shown = QStringLiteral("Amp &lt;b&gt;Main&lt;/b&gt; &amp; Co");

    prompt.answers = {false};
    makeProject({"P0"});
    auto withUserPresets = makeDevice({"P0", "P1", "P2"}, {"U"}, name);
    upload(withUserPresets.get(), false);
    ASSERT_EQ(asked(), QStringList {"Update Breaks User Preset Compatibility"});
    EXPECT_TRUE(prompt.of(ScriptedUserPrompt::Ask).first().text.contains(shown))
        << prompt.of(ScriptedUserPrompt::Ask).first().text.toStdString();
    project.reset();

    prompt.shown.clear();
    prompt.answers = {false};
    makeProject({"A"});
    auto otherModel = makeDevice({"P0"}, {}, name);
    for (const QByteArray &block : {makeIdentityBlock(otherModel->deviceData(), QelTypes::VendorId(3)),
                                    makeModelBlock(QStringLiteral("<i>Old</i>"), quint16(7))}) {
        BasicRequest *request = otherModel->submitDeviceDataExtension(block);
        QSignalSpy done(request, &BasicRequest::finished);
        ASSERT_TRUE(done.wait(Wait_ms));
    }
    upload(otherModel.get(), true);
    ASSERT_EQ(asked(), QStringList {"Model ID Change"});
    EXPECT_TRUE(prompt.of(ScriptedUserPrompt::Ask).first().text.contains(QLatin1String("(&lt;i&gt;Old&lt;/i&gt;)")))
        << prompt.of(ScriptedUserPrompt::Ask).first().text.toStdString();
}

TEST_F(ProjectDeviceUploaderTest, TheDeveloperIsAskedAboutInputsTheDeviceLacks)
{
    const struct
    {
        const char *what;
        QList<bool> answers;
        bool pressReturn;
        QStringList storedAfter;
    } cases[] = {
        {"refused", {false}, false, {"0:P0"}},
        {"agreed", {true}, false, {"0:Stage", "1:Fill"}},
        // Going ahead erases the device's presets: Return must not.
        {"Return", {}, true, {"0:P0"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        prompt.shown.clear();
        prompt.answers = c.answers;
        makeProject({"Stage", "Fill"});
        // Stage and Fill take Dante 1, which a device without the Dante option does not have.
        PresetListSqlModel *presets = project->presetListModel();
        for (int row = 0; row < 2; ++row) {
            std::unique_ptr<DevicePreset> preset = presets->preset(row, false);
            preset->itemForAddress({TuvTags::Device, TuvTags::Input, 0, TuvTags::Inputtype})
                ->setDataFromBinaryImported(10);
            ASSERT_TRUE(presets->savePresetToRow(row, preset.get()));
        }
        auto device = makeDevice({"P0"});
        if (c.pressReturn) {
            EXPECT_EQ(uploadPressingReturn(device.get(), true), QStringList {"Project Not Fully Compatible"});
        } else {
            upload(device.get(), true);
            ASSERT_EQ(asked(), QStringList {"Project Not Fully Compatible"});
            EXPECT_EQ(prompt.of(ScriptedUserPrompt::Ask).first().text,
                      QStringLiteral("<p>The presets you are trying to upload to \"Mock Device\" are not fully "
                                     "compatible to the device:</p> <ul><li>In preset \"Stage\": Reference to "
                                     "uninstalled input \"Dante 1\"</li><li>In preset \"Fill\": Reference to "
                                     "uninstalled input \"Dante 1\"</li></ul>"));
        }
        EXPECT_EQ(storedPresets(device.get()), c.storedAfter);
        project.reset();
    }
}

TEST_F(ProjectDeviceUploaderTest, TheQuestionAboutManyMissingInputsFitsOnTheScreen)
{
    // Every preset of a large project takes an input the device lacks: a box of one line per reference would run
    // far past the screen, with its buttons below its edge.
    prompt.answers = {false};
    QStringList names;
    for (int k = 0; k < 120; ++k)
        names << QStringLiteral("Preset %1").arg(k);
    makeProject(names);
    PresetListSqlModel *presets = project->presetListModel();
    for (int row = 0; row < presets->rowCount(); ++row) {
        std::unique_ptr<DevicePreset> preset = presets->preset(row, false);
        preset->itemForAddress({TuvTags::Device, TuvTags::Input, 0, TuvTags::Inputtype})->setDataFromBinaryImported(10);
        ASSERT_TRUE(presets->savePresetToRow(row, preset.get()));
    }
    auto device = makeDevice({"P0"});

    upload(device.get(), true);

    ASSERT_EQ(asked(), QStringList {"Project Not Fully Compatible"});
    const QString text = prompt.of(ScriptedUserPrompt::Ask).first().text;
    EXPECT_TRUE(text.contains(QLatin1String("In preset \"Preset 0\": Reference to uninstalled input \"Dante 1\"")))
        << text.toStdString();
    // The references left out are counted.
    EXPECT_TRUE(text.contains(QLatin1String("115 more"))) << text.toStdString();
    // As the application asks it.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Project Not Fully Compatible"), text, QMessageBox::NoButton);
    box.addButton(QStringLiteral("Continue"), QMessageBox::AcceptRole);
    box.addButton(QMessageBox::Cancel);
    box.show();
    const QRect screen = box.screen()->availableGeometry();
    EXPECT_LE(box.frameGeometry().height(), screen.height());
    EXPECT_EQ(storedPresets(device.get()), QStringList {"0:P0"});
}

TEST_F(ProjectDeviceUploaderTest, ProjectsThatCannotBeUploadedWholeAreRefusedBeforeAnythingIsSent)
{
    enum Damage { None, UnreadableRow, NanFirCoefficient, RenamedOutsideLatin1, ModelNameOutsideLatin1, NoRows };
    const struct
    {
        const char *what;
        QStringList names;
        Damage damage;
        const char *reason;
    } cases[] = {
        {"more presets than numbers", {}, None, "at most 255"},
        // Nothing would replace the factory presets that the upload erases.
        {"no presets", {"R0"}, NoRows, "The project holds no presets."},
        // A legal preset name, but the amplifier stores names in Latin-1.
        {"name outside Latin-1",
         {"R0", QStringLiteral("Saal \u03a9")},
         None,
         "\"Saal \u03a9\" cannot be written to the device: The value Saal \u03a9 of device/name has characters "
         "outside Latin-1"},
        // The list's name goes out, not the one stored inside the preset.
        {"row renamed outside Latin-1",
         {"R0", "R1"},
         RenamedOutsideLatin1,
         "\"Saal \u03a9\" cannot be written to the device: The value Saal \u03a9 of device/name has characters "
         "outside Latin-1"},
        // A project of an earlier version may name its model in any script; the model block holds Latin-1.
        {"model name outside Latin-1",
         {"R0", "R1"},
         ModelNameOutsideLatin1,
         "The model name \"\u039b-Series\" has characters outside Latin-1, which the device cannot store."},
        {"FIR coefficient that is no number",
         {"R0", "R1"},
         NanFirCoefficient,
         "The preset \"R1\" holds values outside their ranges: device/output/fir holds a coefficient that is no "
         "finite number."},
        // Last: the working project keeps the broken row.
        {"unreadable row", {"R0", "R1"}, UnreadableRow, "\"R1\" of the project cannot be read"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        prompt.shown.clear();
        // Whatever would be asked is agreed to: the refusal comes first.
        prompt.answers = {true, true, true};
        QStringList names = c.names;
        for (int i = 0; c.names.isEmpty() && i < 256; ++i)
            names << QStringLiteral("R%1").arg(i);
        makeProject(names);
        if (c.damage == NoRows) {
            execOn(*project, {QStringLiteral("DELETE FROM presets;")});
            project->reloadModels();
            ASSERT_EQ(project->presetListModel()->rowCount(), 0);
        } else if (c.damage == UnreadableRow) {
            execOn(*project, {QStringLiteral("UPDATE presets SET xml = 'broken' WHERE pos = 1;")});
            project->reloadModels();
        } else if (c.damage == RenamedOutsideLatin1) {
            ASSERT_TRUE(project->presetListModel()->renamePresetInRow(1, QStringLiteral("Saal \u03a9")));
        } else if (c.damage == ModelNameOutsideLatin1) {
            ASSERT_TRUE(project->projectSettings()->set(QStringLiteral("model_name"), QStringLiteral("\u039b-Series")));
        } else if (c.damage == NanFirCoefficient) {
            PresetListSqlModel *presets = project->presetListModel();
            std::unique_ptr<DevicePreset> preset = presets->preset(1, false);
            preset->itemForAddress({TuvTags::Device, TuvTags::Output, 0, TuvTags::Fir})
                ->setDataFromVariant(QVariant::fromValue(FloatVector {0.5f, std::numeric_limits<float>::quiet_NaN()}));
            ASSERT_TRUE(presets->savePresetToRow(1, preset.get()));
        }
        // Three factory presets: a project of two would erase the third before its own went out.
        auto device = makeDevice({"P0", "P1", "P2"});
        upload(device.get(), false);
        ASSERT_EQ(told(), QStringList {"Failed Uploading Project"});
        EXPECT_TRUE(prompt.of(ScriptedUserPrompt::Tell).first().text.contains(QString::fromUtf8(c.reason)))
            << prompt.of(ScriptedUserPrompt::Tell).first().text.toStdString();
        EXPECT_TRUE(asked().isEmpty());
        EXPECT_EQ(storedPresets(device.get()), QStringList({"0:P0", "1:P1", "2:P2"}));
        project.reset();
    }
}

TEST_F(ProjectDeviceUploaderTest, TheFirstFailureIsTheOnlyMessage)
{
    makeProject({"A", "B", "C"});
    ZubMockDeviceFactory factory(&ApplicationRepository::repository());
    FlakyAmplifier device(factory.deviceData());
    device.setAnswerDelay(0);
    for (const char *name : {"A", "B", "C"})
        ASSERT_TRUE(device.addPreset(amplifierPreset(QLatin1String(name)).get(), false));
    device.transport.timesOut = [&](const DeviceCommand &cmd) { return device.isPresetWrite(cmd) || device.isRecall(cmd); };
    prompt.answers = {true};
    upload(&device, false);
    ASSERT_EQ(told(), QStringList {"Failed Uploading Project"});
    EXPECT_EQ(prompt.of(ScriptedUserPrompt::Tell).first().text,
              QStringLiteral("I could not upload the preset \"A\" to \"Mock Device\": No answer was received from the "
                             "device."));
}

// The device names its error by the low 16 bits of the code it sends, as every other box of a refused request shows it.
TEST_F(ProjectDeviceUploaderTest, ARefusedPresetWriteShowsTheDevicesErrorCode)
{
    makeProject({"A"});
    ZubMockDeviceFactory factory(&ApplicationRepository::repository());
    FlakyAmplifier device(factory.deviceData());
    device.setAnswerDelay(0);
    ASSERT_TRUE(device.addPreset(amplifierPreset(QStringLiteral("P0")).get(), false));
    device.transport.refusal = [&](const DeviceCommand &cmd) -> std::optional<quint32> {
        if (device.isPresetWrite(cmd))
            return 0x00010000u | DeviceError::OutOfResource;
        return std::nullopt;
    };
    prompt.answers = {true};
    upload(&device, false);
    ASSERT_EQ(told(), QStringList {"Failed Uploading Project"});
    EXPECT_EQ(prompt.of(ScriptedUserPrompt::Tell).first().text,
              QStringLiteral("I could not upload the preset \"A\" to \"Mock Device\": The request was rejected by "
                             "device (Code 4)."));
}

// Device and preset names may look like markup: the refusal and the failure name them as they are.
TEST_F(ProjectDeviceUploaderTest, RefusalsAndFailuresShowNamesAsTheyAre)
{
    const QString name = QStringLiteral("<b>Amp</b> & <A>");
    prompt.answers = {true};
    makeProject({"A"});
    ZubMockDeviceFactory factory(&ApplicationRepository::repository());
    factory.setName(name);
    FlakyAmplifier device(factory.deviceData());
    device.setAnswerDelay(0);
    ASSERT_TRUE(device.addPreset(amplifierPreset(QStringLiteral("P0")).get(), false));
    device.transport.timesOut = [&](const DeviceCommand &cmd) { return device.isPresetWrite(cmd); };
    upload(&device, false);
    ASSERT_EQ(told(), QStringList {"Failed Uploading Project"});
    EXPECT_EQ(TestSupport::shownText(prompt.of(ScriptedUserPrompt::Tell).first().text),
              QStringLiteral("I could not upload the preset \"A\" to \"<b>Amp</b> & <A>\": No answer was received "
                             "from the device."));
    project.reset();

    // Last: the working project keeps the broken row.
    prompt.shown.clear();
    prompt.answers = {true, true, true};
    makeProject({"R0", "R1"});
    execOn(*project, {QStringLiteral("UPDATE presets SET xml = 'broken' WHERE pos = 1;")});
    project->reloadModels();
    ASSERT_TRUE(project->presetListModel()->renamePresetInRow(1, QStringLiteral("<i>Stage</i> <A>")));
    auto refusing = makeDevice({"P0", "P1", "P2"}, {}, name);
    upload(refusing.get(), false);
    ASSERT_EQ(told(), QStringList {"Failed Uploading Project"});
    EXPECT_EQ(TestSupport::shownText(prompt.of(ScriptedUserPrompt::Tell).first().text),
              QStringLiteral("Nothing was sent to \"<b>Amp</b> & <A>\": The preset \"<i>Stage</i> <A>\" of the "
                             "project cannot be read."));
}

TEST_F(ProjectDeviceUploaderTest, ATimedOutListReadEndsTheUploadWithoutRecall)
{
    makeProject({"A", "B", "C"});
    ZubMockDeviceFactory factory(&ApplicationRepository::repository());
    FlakyAmplifier device(factory.deviceData());
    device.setAnswerDelay(0);
    for (const char *name : {"A", "B", "C"})
        ASSERT_TRUE(device.addPreset(amplifierPreset(QLatin1String(name)).get(), false));
    device.transport.timesOut = [&](const DeviceCommand &cmd) { return device.isListRead(cmd); };
    prompt.answers = {true};
    upload(&device, false);
    ASSERT_EQ(told(), QStringList {"Error After Uploading Project"});
    EXPECT_EQ(prompt.of(ScriptedUserPrompt::Tell).first().text,
              QStringLiteral("Refreshing preset list failed after uploading the project to \"Mock Device\": No answer "
                             "was received from the device."));
    int recalls = 0;
    for (const DeviceCommand &cmd : qAsConst(device.transport.queued))
        recalls += device.isRecall(cmd);
    EXPECT_EQ(recalls, 0);
}

// The device goes in the middle of an upload, as the application's devices go when it quits: the aborted requests
// end the upload with a log line, without a box and without a call into the device that has gone.
// An upload started again while the one before is still carried out would take what to erase from the presets that
// the device listed before the earlier one wrote its own: presets of the earlier project beyond the later one's would
// stay on the device. The later upload is refused until the earlier one has ended.
TEST_F(ProjectDeviceUploaderTest, AnUploadWhileAnotherToTheDeviceRunsIsRefused)
{
    for (bool developer : {true, false}) {
        SCOPED_TRACE(developer ? "developer" : "user");
        prompt.shown.clear();
        prompt.answers = {true, true, true, true};
        makeProject({"A", "B", "C", "D", "E"});
        auto device = makeDevice({"P0", "P1"});
        auto other = makeDevice({"Q0", "Q1", "Q2", "Q3", "Q4", "Q5"}, {}, QStringLiteral("Other"));
        ProjectDeviceUploader::tryUpload(project.get(), device.get(), developer, &window);
        ASSERT_EQ(window.findChildren<ProjectDeviceUploader *>().size(), 1);
        ProjectDevice::fill(*project, {"X", "Y", "Z"}, defaultIdentity(), DeviceType);
        ProjectDeviceUploader::tryUpload(project.get(), device.get(), developer, &window);
        // Another device is no obstacle.
        ProjectDeviceUploader::tryUpload(project.get(), other.get(), developer, &window);
        ASSERT_TRUE(
            TestSupport::waitUntil([&] { return window.findChildren<ProjectDeviceUploader *>().isEmpty(); }, Wait_ms));
        TestSupport::waitUntil([] { return false; }, 50);

        EXPECT_EQ(storedPresets(device.get()), (QStringList {"0:A", "1:B", "2:C", "3:D", "4:E"}));
        EXPECT_EQ(storedPresets(other.get()), (QStringList {"0:X", "1:Y", "2:Z"}));
        ASSERT_EQ(told(), QStringList {"Failed Uploading Project"});
        EXPECT_EQ(prompt.of(ScriptedUserPrompt::Tell).at(0).text,
                  QStringLiteral("Nothing was sent to \"Mock Device\": an upload to it is still running. Try again "
                                 "once it has ended."));
        project.reset();
    }
}

TEST_F(ProjectDeviceUploaderTest, AnUploadWhoseDeviceGoesEndsQuietly)
{
    makeProject({"A", "B", "C"});
    auto device = makeDevice({"P0", "P1", "P2", "P3"});
    prompt.answers = {true};
    LogCapture log;
    ProjectDeviceUploader::tryUpload(project.get(), device.get(), false, &window);
    QPointer<ProjectDeviceUploader> uploader = window.findChild<ProjectDeviceUploader *>();
    ASSERT_FALSE(uploader.isNull());
    device.reset();
    // The requests failed while the device went; the uploader has let itself go.
    TestSupport::drainDeferredDeletes();
    EXPECT_TRUE(uploader.isNull());
    EXPECT_TRUE(told().isEmpty()) << told().join(", ").toStdString();
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("as the device has gone")));
}

// The amplifier is unplugged while a question of a DDD upload is open, and another one may take its serial line
// meanwhile: nothing of the upload, which erases presets, may reach that line, and the user is told so.
struct QuestionOpenWhileUnplugged
{
    const char *question;
    QStringList userPresets;
};

void PrintTo(const QuestionOpenWhileUnplugged &openQuestion, std::ostream *os)
{
    *os << openQuestion.question;
}

class ProjectDeviceUploaderUnpluggedDuringQuestion : public ProjectDeviceUploaderTest,
                                                     public testing::WithParamInterface<QuestionOpenWhileUnplugged>
{
};

TEST_P(ProjectDeviceUploaderUnpluggedDuringQuestion, NothingIsSentAndTheUserIsTold)
{
    makeProject({"A", "B", "C"});
    ZubMockDeviceFactory factory(&ApplicationRepository::repository());
    FlakyAmplifier device(factory.deviceData());
    device.setAnswerDelay(0);
    for (const char *name : {"P0", "P1", "P2", "P3"})
        ASSERT_TRUE(device.addPreset(amplifierPreset(QLatin1String(name)).get(), false));
    for (const QString &name : GetParam().userPresets)
        ASSERT_TRUE(device.addPreset(userPreset(name, 0).get(), true));
    const QStringList before = storedPresets(&device);
    prompt.answers = {true, true};
    prompt.meanwhile = [&](const ScriptedUserPrompt::Shown &shown) {
        if (shown.title == QLatin1String(GetParam().question))
            device.setOnline(false);
    };

    ProjectDeviceUploader::tryUpload(project.get(), &device, false, &window);
    TestSupport::drainDeferredDeletes();
    EXPECT_EQ(asked(), QStringList {GetParam().question});
    EXPECT_TRUE(device.transport.queued.isEmpty()) << device.transport.queued.size() << " commands went out";
    ASSERT_EQ(told(), QStringList {"Failed Uploading Project"});
    EXPECT_EQ(TestSupport::shownText(prompt.of(ScriptedUserPrompt::Tell).first().text),
              QStringLiteral("Nothing was sent to \"Mock Device\": it is no longer connected."));
    EXPECT_TRUE(window.findChildren<ProjectDeviceUploader *>().isEmpty());
    EXPECT_EQ(storedPresets(&device), before);
}

INSTANTIATE_TEST_SUITE_P(Questions, ProjectDeviceUploaderUnpluggedDuringQuestion,
                         testing::Values(QuestionOpenWhileUnplugged {"Update Breaks User Preset Compatibility", {"U"}},
                                         QuestionOpenWhileUnplugged {"Assigning Model Identity", {}}),
                         [](const testing::TestParamInfo<QuestionOpenWhileUnplugged> &info) {
                             return info.param.userPresets.isEmpty() ? std::string("IdentityQuestion")
                                                                     : std::string("UserPresetQuestion");
                         });

// Requests that fail once the application has begun to quit (its transports and devices going) end the upload
// without a box: no window is there any more to show one on.
TEST_F(ProjectDeviceUploaderTest, FailuresWhileTheApplicationQuitsShowNoBox)
{
    makeProject({"A", "B", "C"});
    ZubMockDeviceFactory factory(&ApplicationRepository::repository());
    FlakyAmplifier device(factory.deviceData());
    device.setAnswerDelay(0);
    for (const char *name : {"P0", "P1"})
        ASSERT_TRUE(device.addPreset(amplifierPreset(QLatin1String(name)).get(), false));
    device.transport.timesOut = [&](const DeviceCommand &cmd) { return device.isPresetWrite(cmd); };
    prompt.answers = {true};
    ProjectDeviceUploader::tryUpload(project.get(), &device, false, &window);
    QPointer<ProjectDeviceUploader> uploader = window.findChild<ProjectDeviceUploader *>();
    ASSERT_FALSE(uploader.isNull());
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    ASSERT_TRUE(TestSupport::waitUntil([&] { return uploader.isNull(); }, Wait_ms));
    EXPECT_TRUE(told().isEmpty()) << told().join(", ").toStdString();
    // Nothing new is started while the application quits: the first preset is not recalled.
    int recalls = 0;
    for (const DeviceCommand &cmd : qAsConst(device.transport.queued))
        recalls += device.isRecall(cmd);
    EXPECT_EQ(recalls, 0);
}

TEST(ProjectDeviceUploader, FirmwareBelow1005NeedsAnUpdate)
{
    const struct
    {
        FirmwareVersionNumber version;
        bool needed;
    } cases[] = {
        {{1, 0, 0, 4}, true}, {{1, 0, 0, 5}, false}, {{0, 9, 10, 0}, true}, {{2, 0, 0, 0}, false}, {{1, 0, 1, 0}, false},
    };
    for (const auto &c : cases) {
        tDeviceData record;
        record.setFirmwareVersion(c.version);
        EXPECT_EQ(ProjectDeviceUploader::isFirmwareUpdateNeeded(DeviceData(record)), c.needed) << c.version.toString().toStdString();
    }
}

} // namespace

} // namespace test_projectdeviceuploader
