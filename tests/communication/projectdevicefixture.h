#pragma once

// Developer projects in the working project database of the test's own home, and simulated amplifiers of the
// application's repository that answer on the next turn of the event loop, for the tests that put projects onto
// devices.

#include "zubdeveloper/project/projectdbfixture.h"

#include "communication/projectdeviceuploader.h"
#include "communication/zubmockdevice.h"
#include "communication/zubmockdevicefactory.h"
#include "preset/devicepreset.h"
#include "preset/treeitemaddress.h"
#include "preset/tuvtags.h"
#include "presetlogic/applicationrepository.h"
#include "zubdeveloper/project/demodevicesingletontable.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/projectsettings.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace ProjectDevice {

struct Identity
{
    QVariant vendorId;
    int modelId;
    QString modelName;
};

inline Identity defaultIdentity()
{
    return {3, 0x12, QStringLiteral("Column 12")};
}

// Empties the project's presets, then adds a row per name in that order and sets the device type and identity.
inline void fill(DbManager &project, const QStringList &names, const Identity &identity, int deviceType)
{
    project.setDeviceTypeId(deviceType);
    QSqlQuery query(project.database());
    ASSERT_TRUE(query.exec(QStringLiteral("DELETE FROM presets;")));
    for (int row = 0; row < names.size(); ++row) {
        const QString statement
            = ProjectDb::presetRowSql(100 + row, names.at(row), ProjectDb::presetXml(names.at(row)), row);
        ASSERT_TRUE(query.exec(statement)) << statement.toStdString();
    }
    project.projectSettings()->setBatch({{QStringLiteral("vendor_id"), identity.vendorId},
                                         {QStringLiteral("model_id"), identity.modelId},
                                         {QStringLiteral("model_name"), identity.modelName}});
    project.reloadModels();
    ASSERT_EQ(project.presetListModel()->rowCount(), names.size());
}

// Exports a project of the device type with a preset row per name, in that order, and the default identity as a DDD.
inline bool exportDdd(const QString &path, const QStringList &names, int deviceType)
{
    const std::unique_ptr<DbManager> project = DbManager::makeProjectDbManager(&ApplicationRepository::repository());
    fill(*project, names, defaultIdentity(), deviceType);
    return project->exportProject(path);
}

// Starts the upload of the DDD to the device as the main window does, the DDD closed once it has started; the uploader
// (a child of the window), none when the upload did not start.
inline QPointer<ProjectDeviceUploader> startDddUpload(const QString &ddd, Device *device, QWidget *window)
{
    {
        const std::unique_ptr<DbManager> view
            = DbManager::makeReadonlyDbManager(&ApplicationRepository::repository(), ddd);
        ProjectDeviceUploader::tryUpload(view.get(), device, false, window);
    }
    return window->findChild<ProjectDeviceUploader *>();
}

} // namespace ProjectDevice

class ProjectDeviceTest : public ProjectDbTest
{
protected:
    static constexpr int DeviceType = 132;

    using Identity = ProjectDevice::Identity;
    static Identity defaultIdentity() { return ProjectDevice::defaultIdentity(); }

    void TearDown() override
    {
        project.reset();
        ProjectDbTest::TearDown();
    }

    // A project file from a fixture of tests/data/project.
    using ProjectDbTest::makeProject;
    // The working project of the device type with a preset row per name, in that order, and nothing else.
    void makeProject(const QStringList &names, const Identity &identity = defaultIdentity(), int deviceType = DeviceType)
    {
        project.reset();
        project = openWorking();
        ASSERT_EQ(project->fileState(), DbManager::FileState::Ok);
        ProjectDevice::fill(*project, names, identity, deviceType);
    }

    // A preset of the amplifiers named as given.
    static std::unique_ptr<DevicePreset> amplifierPreset(const QString &name)
    {
        std::unique_ptr<DevicePreset> preset(ApplicationRepository::repository().createEmptyPreset(6500));
        preset->setName(name);
        return preset;
    }
    // A user preset on the base preset of the number.
    static std::unique_ptr<DevicePreset> userPreset(const QString &name, int baseNumber)
    {
        std::unique_ptr<DevicePreset> preset(ApplicationRepository::repository().createEmptyPreset(6501));
        preset->setName(name);
        preset->writeValue(TreeItemAddress {TuvTags::Device, TuvTags::Base, TuvTags::PresetIdx}, baseNumber);
        return preset;
    }

    // A simulated amplifier answering on the next turn, with the factory presets (numbers 0, 1, 2...) and a user
    // preset on base preset 0 for each user preset name; "Mock Device" unless named.
    static std::unique_ptr<ZubMockDevice>
    makeDevice(const QStringList &factoryPresets, const QStringList &userPresets = {}, const QString &name = QString())
    {
        ZubMockDeviceFactory factory(&ApplicationRepository::repository());
        factory.setFirmwareVersion(FirmwareVersionNumber(1, 0, 0, 5));
        if (!name.isEmpty())
            factory.setName(name);
        std::unique_ptr<ZubMockDevice> device = factory.buildDevice();
        device->setAnswerDelay(0);
        for (const QString &name : factoryPresets)
            EXPECT_TRUE(device->addPreset(amplifierPreset(name).get(), false));
        for (const QString &name : userPresets)
            EXPECT_TRUE(device->addPreset(userPreset(name, 0).get(), true));
        return device;
    }

    // The stored presets of the device as "number:name", user presets marked "u".
    static QStringList storedPresets(const Device *device)
    {
        const PresetInfoList list = device->presetInfoList();
        QStringList result;
        for (int position = 0; position < list.size(); ++position) {
            const PresetInfoList::Index index(list.presetIdx(position));
            result << QStringLiteral("%1%2:%3")
                          .arg(index.isUserPreset ? QStringLiteral("u") : QString())
                          .arg(index.number)
                          .arg(list.name(position));
        }
        return result;
    }

    std::unique_ptr<DbManager> project;
};
