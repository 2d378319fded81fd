/*
 * Checks the simulated amplifiers that ZubMockDeviceFactory builds from a project database, and
 * the DemoDeviceController that offers such devices from a demo project file. A test saves a
 * working project, reopens the file read-only and hands that view to the factory. Identity and
 * presets are on the device as soon as it is returned, while the recalled preset, the input and
 * the model arrive later as answers and have to be waited for. For the controller the demo file
 * has to be prepared first, because its device count and problems are checked right after
 * construction. Switching it active then announces the device through the manager's deviceFound
 * signal, which the fixture collects.
 */
#include "projectdevicefixture.h"

#include "communication/demodevicecontroller.h"
#include "communication/mockcommunicator.h"
#include "communication/zubdevicemanager.h"
#include "preset/treeitem.h"
#include "presetlogic/zubdevicehelper.h"
#include "support/eventloop.h"
#include "support/logcapture.h"

#include <QHostAddress>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlQuery>

namespace {

constexpr int Wait_ms = TestSupport::WillHappenMs;

class ProjectMockDeviceTest : public ProjectDeviceTest
{
protected:
    // The working project, with its demo-device row as given, saved as the file.
    void saveProject(const QString &file, const QStringList &names, const QString &demoName, bool analog2, bool aes,
                     bool dante, const Identity &identity = defaultIdentity())
    {
        // A failed ASSERT in this helper returns from the helper alone; the calling test goes on.
        makeProject(names, identity);
        ASSERT_TRUE(project->demoDevices()->setAll(demoName, analog2, aes, dante));
        ASSERT_TRUE(project->writeProject(file));
        // The working project is released here, so a test that needs it again has to make a new
        // one; what the tests read afterwards comes from the saved file.
        project.reset();
    }

    // For simulated devices: the result of the cast is used unchecked, so the communicator has to
    // be a MockCommunicator.
    static int answerDelay(Device *device)
    {
        return qobject_cast<MockCommunicator *>(device->communicator())->answerDelay();
    }
};

TEST_F(ProjectMockDeviceTest, AProjectGivesItsIdentityToTheDeviceAndLaterBuilds)
{
    // Each row gives the demo-device settings and stored vendor, then what the built device has to
    // show. A name that is empty, has 40 characters or leaves Latin-1 is replaced by "Mock
    // Device", while one of 31 characters is kept whole.
    const struct
    {
        const char *what;
        QString demoName;
        bool analog2, aes, dante;
        // A QVariant, so that values no vendor byte can hold can be stored too: 300 and -1 both
        // come out as 255, while 0, 3 and 255 are kept.
        QVariant vendor;
        // One bit for each option: analog2 is 0b0001, aes 0b0010 and dante 0b0100; 0b1000 is set
        // in every row. With aes alone this makes 0b1000 + 0b0010 = 0b1010.
        quint32 features;
        QString name;
        int vendorAfter;
    } cases[] = {
        {"aes only", QStringLiteral("Stage"), false, true, false, 3, 0b1010, QStringLiteral("Stage"), 3},
        {"all options", QStringLiteral("Front Fill"), true, true, true, 0, 0b1111, QStringLiteral("Front Fill"), 0},
        {"empty name", QStringLiteral(""), false, false, true, 300, 0b1100, QStringLiteral("Mock Device"), 255},
        {"40 characters", QString(40, QLatin1Char('n')), true, false, false, -1, 0b1001, QStringLiteral("Mock Device"),
         255},
        {"31 characters", QString(31, QLatin1Char('n')), false, false, false, 255, 0b1000,
         QString(31, QLatin1Char('n')), 255},
        // The device keeps its name in Latin-1: the demo name would show with '?'.
        {"outside Latin-1", QStringLiteral("B\u00fchne \u03a9"), false, false, false, 3, 0b1000,
         QStringLiteral("Mock Device"), 3},
        {"Latin-1", QStringLiteral("B\u00fchne"), false, false, false, 3, 0b1000, QStringLiteral("B\u00fchne"), 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Identity identity = defaultIdentity();
        identity.vendorId = c.vendor;
        // Every case saves to this same path; the view of the case before is already closed, as it
        // lives for one pass of the loop.
        const QString file = path(QStringLiteral("identity.zubp"));
        saveProject(file, {"A"}, c.demoName, c.analog2, c.aes, c.dante, identity);
        const std::unique_ptr<DbManager> view = openReadonly(file);
        ZubMockDeviceFactory factory(&ApplicationRepository::repository());
        const std::unique_ptr<ZubMockDevice> device = factory.buildDeviceFromDb(view.get());
        const DeviceData data = device->deviceData();
        EXPECT_EQ(data.features(), c.features);
        EXPECT_EQ(data.name(), c.name);
        // Brought to 0 to 255 and then to int, so that the id is compared, and printed on failure,
        // as a number.
        EXPECT_EQ(int(quint8(data.vendorId())), c.vendorAfter);
        EXPECT_EQ(data.typeId(), DeviceType);
        EXPECT_EQ(answerDelay(device.get()), ZubMockDeviceFactory::AnswerDelay_ms);

        // The factory keeps the project's identity.
        const std::unique_ptr<ZubMockDevice> later = factory.buildDevice();
        // Built without a database, yet byte for byte the same device data as the device before
        // it. The presets are not carried over: its list is empty.
        EXPECT_EQ(later->deviceData().data().toByteArray(), data.data().toByteArray());
        EXPECT_EQ(later->presetInfoList().size(), 0);
    }
}

TEST_F(ProjectMockDeviceTest, ThePresetsAreStoredRecalledAndTheModelSent)
{
    const QString file = path(QStringLiteral("three.zubp"));
    saveProject(file, {"First", "Second", "Third"}, QStringLiteral("Stage"), false, true, false);
    const std::unique_ptr<DbManager> view = openReadonly(file);
    ZubMockDeviceFactory factory(&ApplicationRepository::repository());
    const std::unique_ptr<ZubMockDevice> device = factory.buildDeviceFromDb(view.get());
    // Each entry is the position, counted from 0, and the name. The presets are there before any
    // answer has been waited for.
    EXPECT_EQ(storedPresets(device.get()), (QStringList {"0:First", "1:Second", "2:Third"}));
    // Replaces the factory's AnswerDelay_ms, so the chain of answers awaited below is not slowed
    // by it.
    device->setAnswerDelay(0);

    // Recall, input and model arrive one answer after the other.
    ASSERT_TRUE(TestSupport::waitUntil(
        [&] { return Zub::modelId(device->deviceDataExtension()) == 0x12; }, Wait_ms));
    // The model is the last answer to arrive, so once its id is there the recall and the input
    // have been handled as well and need no wait of their own.
    EXPECT_EQ(device->state().activeIndex(), PresetInfoList::Index(0, false));
    EXPECT_EQ(Zub::activeInputId(device->deviceDataExtension()), 1);
    EXPECT_EQ(Zub::modelName(device->deviceDataExtension()), QStringLiteral("Column 12"));
}

// A project of an earlier version may name its model in any script; the model block holds Latin-1, so such a name
// would show as '?'. The model is sent without it and the device table names the type instead.
TEST_F(ProjectMockDeviceTest, AModelNameOutsideLatin1IsNotSent)
{
    const QString file = path(QStringLiteral("greek.zubp"));
    Identity identity = defaultIdentity();
    // U+039B lies beyond U+00FF, the end of Latin-1. The rest of the identity stays at its
    // default, so the model id 0x12 is still expected.
    identity.modelName = QStringLiteral("\u039b-Series");
    saveProject(file, {"First"}, QStringLiteral("Stage"), false, true, false, identity);
    const std::unique_ptr<DbManager> view = openReadonly(file);
    ZubMockDeviceFactory factory(&ApplicationRepository::repository());
    const std::unique_ptr<ZubMockDevice> device = factory.buildDeviceFromDb(view.get());
    device->setAnswerDelay(0);
    // The id shows that the model block has arrived; without this wait the empty name below could
    // just as well mean that nothing had been sent yet.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return Zub::modelId(device->deviceDataExtension()) == 0x12; }, Wait_ms));
    EXPECT_EQ(Zub::modelName(device->deviceDataExtension()), QString());
}

// Two files that lack something: an old one without vendor and model, and one with a damaged
// preset. Both still give a device with its identity, but the old project keeps its preset while
// the damaged one loses all of them.
TEST_F(ProjectMockDeviceTest, WithoutVendorColumnOrWithBrokenPresetsOnlyTheIdentityIsTaken)
{
    // A project of version 3 has no vendor and no model: vendor 255, and no model block is sent.
    const QString old = path(QStringLiteral("old.zubp"));
    makeProject(old, QStringLiteral("version-3.sql"),
                ProjectDb::presetRowSql(1, QStringLiteral("Old"), ProjectDb::presetXml(QStringLiteral("Old")), 0));
    {
        const std::unique_ptr<DbManager> view = openReadonly(old);
        ASSERT_EQ(view->fileState(), DbManager::FileState::Ok);
        ZubMockDeviceFactory factory(&ApplicationRepository::repository());
        const std::unique_ptr<ZubMockDevice> device = factory.buildDeviceFromDb(view.get());
        device->setAnswerDelay(0);
        EXPECT_EQ(device->deviceData().vendorId(), QelTypes::VendorId(255));
        EXPECT_EQ(device->deviceData().typeId(), 130);
        EXPECT_EQ(storedPresets(device.get()), QStringList {"0:Old"});
        ASSERT_TRUE(TestSupport::waitUntil([&] { return Zub::activeInputId(device->deviceDataExtension()) == 1; },
                                           Wait_ms));
        // The condition is never true, so this lets the full 100 ms pass. That a block does not
        // come can be shown only by giving it time to come; the input has arrived by now, and the
        // model would follow it.
        TestSupport::waitUntil([] { return false; }, 100);
        // 0xFFFF is the id read while the device has no model.
        EXPECT_EQ(Zub::modelId(device->deviceDataExtension()), 0xFFFF);
    }

    // One broken row: no preset at all is stored.
    const QString broken = path(QStringLiteral("broken.zubp"));
    saveProject(broken, {"A", "B"}, QStringLiteral("Stage"), false, false, false);
    // Damages the second preset, "B"; "A" at position 0 stays intact, and yet the list below is
    // empty, because the presets are taken all or none.
    ASSERT_TRUE(makeSqliteFile(broken, QStringLiteral("UPDATE presets SET xml = 'broken' WHERE pos = 1;")));
    const std::unique_ptr<DbManager> view = openReadonly(broken);
    // Set up before the device is built, as the message is logged during the build.
    LogCapture log;
    ZubMockDeviceFactory factory(&ApplicationRepository::repository());
    const std::unique_ptr<ZubMockDevice> device = factory.buildDeviceFromDb(view.get());
    EXPECT_EQ(device->deviceData().name(), QStringLiteral("Stage"));
    EXPECT_EQ(device->presetInfoList().size(), 0);
    EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("contains broken presets. Ignoring.")));
}

// A device manager that finds no port, and an application folder of the test's own.
class DemoDeviceControllerTest : public ProjectMockDeviceTest
{
protected:
    void SetUp() override
    {
        ProjectMockDeviceTest::SetUp();
        ASSERT_TRUE(appFolder.isValid());
        // The controller gets this manager as a plain pointer and announces its devices through
        // it.
        manager = std::make_unique<ZubDeviceManager>(&ApplicationRepository::repository(), QHostAddress());
        QObject::connect(manager.get(), &ZubDeviceManager::deviceFound, [this](Device *d) { found << d; });
    }
    void TearDown() override
    {
        // The controller goes before the manager it points to, and both go before the base fixture
        // is taken down.
        controller.reset();
        manager.reset();
        ProjectMockDeviceTest::TearDown();
    }

    // The first entry of the demo project list, taken relative to the test's own folder. It may
    // name a subfolder, which is why tests create the parent path before they export to it.
    QString demoFile() const { return appFolder.filePath(DemoDeviceController::demoProjectList().first()); }
    void makeController()
    {
        // Called again, it builds the new controller before the old one is destroyed, since the
        // assignment comes last.
        controller = std::make_unique<DemoDeviceController>(&ApplicationRepository::repository(), manager.get(),
                                                            nullptr, appFolder.path());
    }

    QTemporaryDir appFolder;
    std::unique_ptr<ZubDeviceManager> manager;
    std::unique_ptr<DemoDeviceController> controller;
    // Devices in the order they were announced; the pointers are not owned here.
    QList<Device *> found;
};

TEST_F(DemoDeviceControllerTest, DemoDevicesAreAnnouncedOnceAndFollowTheSwitch)
{
    makeProject({"A", "B"});
    ASSERT_TRUE(QDir().mkpath(QFileInfo(demoFile()).absolutePath()));
    ASSERT_TRUE(project->exportProject(demoFile()));
    project.reset();
    makeController();
    ASSERT_EQ(controller->deviceCount(), 1);
    // Building the controller creates the device but announces nothing; that waits for the switch.
    EXPECT_TRUE(found.isEmpty());

    controller->setActive(true);
    ASSERT_EQ(found.size(), 1);
    Device *device = found.first();
    EXPECT_EQ(device, controller->device(0));
    EXPECT_TRUE(device->isOnline());
    EXPECT_EQ(answerDelay(device), DemoDeviceController::AnswerDelay_ms);
    EXPECT_EQ(storedPresets(device), (QStringList {"0:A", "1:B"}));

    // Switching off takes the device offline without removing it. Switching on again brings back
    // the same object, and the count of found devices stays at 1.
    controller->setActive(false);
    EXPECT_FALSE(device->isOnline());
    controller->setActive(true);
    EXPECT_TRUE(device->isOnline());
    EXPECT_EQ(found.size(), 1);
}

TEST_F(DemoDeviceControllerTest, MissingBrokenAndOldDemoProjectsGiveNoDevice)
{
    const struct
    {
        const char *what;
        // Puts the demo file into the state under test; it runs after the file of the previous
        // case has been removed.
        std::function<void()> prepare;
        const char *logged;
        // What the user is told; nothing for a missing file.
        const char *problem;
    } cases[] = {
        {"missing", [] {}, "is broken, code 4", nullptr},
        {"not a database", [this] { ASSERT_TRUE(ProjectDb::writeFile(demoFile(), "no database")); }, "is broken, code",
         "the file cannot be read as a device definition"},
        {"version 4", [this] { makeProject(demoFile(), QStringLiteral("version-4.sql")); },
         "too old for Demo Device creation, version= 4", "its file version 4 is too old."},
        {"a gain out of range",
         [this] {
             makeProject({"A", "B"});
             std::unique_ptr<DevicePreset> a(project->presetListModel()->preset(0, true));
             // The value is set on the tree item and its XML written straight into the row, so the
             // exported file still holds -100.
             a->itemForAddress({TuvTags::Device, TuvTags::Output, 0, TuvTags::Gain})->setDataFromVariant(-100.0);
             QSqlQuery query(project->database());
             ASSERT_TRUE(query.prepare(QStringLiteral("UPDATE presets SET xml = ? WHERE pos = 0")));
             query.addBindValue(PresetXmlWriter::presetToXml(a.get()));
             ASSERT_TRUE(query.exec());
             ASSERT_TRUE(QDir().mkpath(QFileInfo(demoFile()).absolutePath()));
             ASSERT_TRUE(project->exportProject(demoFile()));
             project.reset();
         },
         "gives no device", "The value -100 of device/output/gain lies outside its range"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(demoFile());
        c.prepare();
        // Starts after the preparation, so that only messages from building the controller and
        // later are searched.
        LogCapture log;
        makeController();
        EXPECT_EQ(controller->deviceCount(), 0);
        EXPECT_TRUE(log.contains(QtCriticalMsg, QLatin1String(c.logged))) << log.texts().join('\n').toStdString();
        if (c.problem) {
            ASSERT_EQ(controller->problems().size(), 1);
            EXPECT_TRUE(
                controller->problems().first().startsWith(QDir::toNativeSeparators(QDir::cleanPath(demoFile()))));
            EXPECT_TRUE(controller->problems().first().contains(QLatin1String(c.problem)))
                << controller->problems().first().toStdString();
        } else {
            EXPECT_TRUE(controller->problems().isEmpty());
        }
        // Looking for a demo project creates none.
        EXPECT_EQ(QFile::exists(demoFile()), QString::fromLatin1(c.what) != QLatin1String("missing"));
        controller->setActive(true);
        // The list is shared by all cases, so it also shows that none of the earlier ones
        // announced a device.
        EXPECT_TRUE(found.isEmpty());
    }
}

TEST_F(DemoDeviceControllerTest, TheBuiltDemoProjectAndAnInjectedDdd)
{
    // The demo project that the build writes next to the application.
    QProcess tool;
    tool.start(QStringLiteral(QUORLIN_TOOLS_BIN_DIR "/demoproject/demoproject"), {demoFile()});
    // Allows the tool up to a minute; a tool that could not be started fails here too.
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    makeController();
    ASSERT_EQ(controller->deviceCount(), 1);
    Device *demo = controller->device(0);
    EXPECT_EQ(demo->deviceData().name(), QStringLiteral("Demo A4-4000"));
    EXPECT_EQ(demo->deviceData().firmwareVersion(), FirmwareVersionNumber(1, 0, 0, 5));
    EXPECT_EQ(storedPresets(demo).size(), 3);
    controller->setActive(true);
    // The model is sent some time after the device is built, so its id is awaited before the name
    // is read.
    ASSERT_TRUE(TestSupport::waitUntil([&] { return Zub::modelId(demo->deviceDataExtension()) != 0xFFFF; }, Wait_ms));
    EXPECT_EQ(Zub::modelName(demo->deviceDataExtension()), QStringLiteral("Demo 2-Way"));

    // One more from a DDD, announced at once; it does not follow the switch.
    const std::unique_ptr<DbManager> ddd = openReadonly(demoFile());
    controller->injectDdd(ddd.get());
    // The demo device came first, when the switch was set; the injected one follows as the second
    // entry although the switch was not touched again.
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(answerDelay(found.at(1)), DemoDeviceController::AnswerDelay_ms);
    controller->setActive(false);
    EXPECT_FALSE(demo->isOnline());
    EXPECT_TRUE(found.at(1)->isOnline());
    // The injected device is not counted among the controller's own.
    EXPECT_EQ(controller->deviceCount(), 1);
}

} // namespace
