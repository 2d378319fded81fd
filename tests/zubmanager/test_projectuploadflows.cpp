#include "managerwindowfixture.h"

#include "communication/projectdevicefixture.h"

#include "communication/projectdeviceuploader.h"
#include "communication/zubdevicemanager.h"
#include "presetlogic/zubdevicehelper.h"
#include "support/eventloop.h"
#include "zubmanager/projectuploadflows.h"
#include "zubmanager/zubdeviceoverviewmodel.h"

namespace {

constexpr int Wait_ms = 20000;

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

TEST(ProjectUploadFlows, DddCompatibilityRule)
{
    const struct
    {
        int deviceType, deviceModel, deviceVendor, dddType, dddModel, dddVendor;
        bool compatible;
    } cases[] = {
        {132, 0xFFFF, 255, 132, 0x12, 3, true}, {132, 0xFFFF, 1, 132, 0x99, 4, true},
        {132, 0xFFFF, 2, 132, 0x12, 2, true},   {132, 0xFFFF, 2, 132, 0x12, 3, false},
        {132, 0x0012, 3, 132, 0x12, 3, true},   {132, 0x0012, 3, 132, 0x13, 3, false},
        {132, 0x0012, 3, 132, 0x12, 4, false},  {132, 0x0012, 3, 133, 0x12, 3, false},
        {132, 0xFFFF, 255, 133, 0x12, 3, false}, {132, 0x0012, 255, 132, 0x12, 3, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ProjectUploadFlows::isDddCompatible(c.deviceType, c.deviceModel, c.deviceVendor, c.dddType,
                                                      c.dddModel, c.dddVendor),
                  c.compatible)
            << c.deviceType << " " << c.deviceModel << " " << c.deviceVendor << " / " << c.dddType << " "
            << c.dddModel << " " << c.dddVendor;
    }
}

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
