/*
 * Assembles a working project in a temporary home folder and builds the configuration pane on top
 * of it. The order is repository, project, manager, then pane, since each is constructed from the
 * ones before. A step that fails sets the error text and returns null, which also destroys the
 * partly built viewer.
 */
#include "speakersviewer.h"

#include "presetlogic/zubdeviceconfigrepo.h"
#include "zubdeveloper/project/dbmanager.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubdeveloper/window/basicconfigurationwidget.h"

#include <QFile>
#include <QStandardPaths>
#include <QThreadPool>

std::unique_ptr<SpeakersViewer> SpeakersViewer::open(const QString &projectFile, int deviceType,
                                                     const QStringList &measurementFiles,
                                                     const std::function<void(DevicePreset *)> &prepare,
                                                     QString *error)
{
    std::unique_ptr<SpeakersViewer> viewer(new SpeakersViewer);
    if (!viewer->m_home.isValid()) {
        *error = QStringLiteral("no temporary folder for the working project");
        return nullptr;
    }
    // Must come before the repository and project are created, so that any standard path they look
    // up already resolves away from the user's own data.
    qputenv("HOME", QFile::encodeName(viewer->m_home.path()));
    QStandardPaths::setTestModeEnabled(true);
    viewer->m_repository = std::make_unique<ZUBDeviceConfigRepo>(
        QStringLiteral(":/config"), QStringLiteral(":/vk5config"), QStringLiteral(":/dolkconfig"),
        QStringLiteral(":/userconfig"), QStringLiteral(":/vmconfig"));
    viewer->m_project = DbManager::makeProjectDbManager(viewer->m_repository.get());
    if (viewer->m_project->fileState() != DbManager::FileState::Ok) {
        *error = QStringLiteral("cannot create the working project");
        return nullptr;
    }
    // The device type applies only to a new project and is set before the manager is constructed
    // on it.
    if (projectFile.isEmpty())
        viewer->m_project->setDeviceTypeId(deviceType);
    viewer->m_manager
        = std::make_unique<PresetManager>(viewer->m_repository.get(), viewer->m_project.get(), 16);
    if (!projectFile.isEmpty()) {
        // Opening has two halves; when the first fails, the second is not run.
        if (!viewer->m_manager->beginOpenProject(projectFile)) {
            *error = QStringLiteral("cannot open the project %1").arg(projectFile);
            return nullptr;
        }
        viewer->m_manager->endOpenProject();
    }
    for (const QString &file : measurementFiles) {
        if (viewer->m_project->measurementModel()->importMeasurementFromSpkFile(file) < 0) {
            *error = QStringLiteral("cannot import the measurement %1").arg(file);
            return nullptr;
        }
    }
    // Runs after the project is opened and the measurements are imported, so it can refer to both,
    // and before the pane exists, so the pane is initialised from the changed preset.
    if (prepare)
        prepare(viewer->m_manager->workingPreset());
    viewer->m_pane = new BasicConfigurationWidget(viewer->m_manager.get(), viewer->m_project->projectSettings());
    viewer->m_pane->init();
    return viewer;
}

SpeakersViewer::~SpeakersViewer()
{
    // The pane goes before the working preset it edits; the FIR designs on the pool end before the manager.
    delete m_pane;
    // Members are destroyed only after this body ends, so the manager still exists while the pool
    // finishes.
    QThreadPool::globalInstance()->waitForDone();
}
