#pragma once

#include "presetlogic/zubdeviceconfigrepo.h"
#include "system/model/devicesmodel.h"
#include "system/model/presetssystemmodel.h"
#include "system/model/virtualmatrixobject.h"

#include "designerfixture.h"

// A designer project on a real SQLite file: the project tables, the virtual matrix's default rows, the rows a test
// adds, and the presets and devices models over them, loaded in the project's order (presets first).
class ProjectFixture : public DesignerFixture<DevicesModel>
{
protected:
    static void SetUpTestSuite()
    {
        repo = new ZUBDeviceConfigRepo(":/config", ":/vk5config", ":/dolkconfig", ":/userconfig", ":/vmconfig");
    }
    static void TearDownTestSuite()
    {
        delete repo;
        repo = nullptr;
    }

    // rows: further SQL run after the default rows were inserted.
    void openProject(const QString &rows = QString())
    {
        openDesignerTables(QString());
        VirtualMatrixObject::insertDefaultRows(m_db, repo);
        QSqlQuery q(m_db);
        for (const QString &statement : rows.split(';', Qt::SkipEmptyParts)) {
            if (!statement.trimmed().isEmpty()) {
                ASSERT_TRUE(q.exec(statement)) << statement.toStdString();
            }
        }
        presets = std::make_unique<PresetsSystemModel>(m_db, repo);
        model = std::make_unique<DevicesModel>(m_db, repo, nullptr, presets.get());
        presets->reload();
        model->reload();
    }

    void TearDown() override
    {
        model.reset();
        presets.reset();
        DesignerFixture<DevicesModel>::TearDown();
    }

    VirtualMatrixObject *matrix() const
    {
        return qobject_cast<VirtualMatrixObject *>(model->deviceObject(model->rowById(VirtualMatrixObject::DeviceId)));
    }

    static inline ZUBDeviceConfigRepo *repo = nullptr;
    std::unique_ptr<PresetsSystemModel> presets;
};
