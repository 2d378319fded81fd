/*
 * Builds simulated devices from project files in the constructor, owns them for its whole lifetime
 * and lends plain pointers to the device manager. The first setActive(true) announces them; later
 * calls just switch their online state. injectDdd builds and announces a single device from a
 * project that is already open and keeps it in a list of its own, out of reach of setActive. A
 * project that cannot be used is logged and skipped, so it does not keep the next one from being
 * tried.
 */
#include "communication/demodevicecontroller.h"

#include "communication/zubdevicemanager.h"
#include "communication/zubmockdevice.h"
#include "communication/zubmockdevicefactory.h"
#include "preset/qelexception.h"
#include "zubdeveloper/project/dbmanager.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QStringList DemoDeviceController::demoProjectList()
{
    return {QStringLiteral("./demo-projects/zub-demo-2way.ddd")};
}

DemoDeviceController::DemoDeviceController(ZUBDeviceConfigRepo *repo, ZubDeviceManager *deviceManager,
                                           QObject *parent, const QString &applicationFolder)
    : QObject(parent)
    , m_repo(repo)
    , m_deviceManager(deviceManager)
    , m_applicationFolder(applicationFolder.isEmpty() ? QCoreApplication::applicationDirPath() : applicationFolder)
{
    ZubMockDeviceFactory factory(repo);
    // Set once for all projects of the loop. injectDdd uses a factory of its own without this
    // setting.
    factory.setFirmwareVersion(FirmwareVersionNumber(1, 0, 0, 5));
    for (const QString &entry : demoProjectList()) {
        const QString path = demoProjectPath(entry);
        // Holds path by reference, so it must not be kept beyond this turn of the loop. A missing
        // file is still logged below but adds no text for the user.
        const auto problem = [this, &path](const QString &reason) {
            if (QFileInfo::exists(path))
                m_problems << tr("%1: %2").arg(QDir::toNativeSeparators(path), reason);
        };
        const std::unique_ptr<DbManager> project = DbManager::makeReadonlyDbManager(repo, path);
        // Checked first, so that the file version is read and a device built only from a project
        // that could be opened.
        const DbManager::FileState state = project->fileState();
        if (state != DbManager::FileState::Ok) {
            qCritical().noquote() << "Project file used for Demo Device" << entry << "is broken, code" << int(state);
            problem(tr("the file cannot be read as a device definition (code %1).").arg(int(state)));
            continue;
        }
        const int version = project->getFileVersion();
        if (version < MinimumFileVersion) {
            qCritical().noquote() << "File version of" << entry
                                  << "too old for Demo Device creation, version=" << version;
            problem(tr("its file version %1 is too old.").arg(version));
            continue;
        }
        try {
            // The project is closed at the end of this turn, so a device must not depend on it
            // after being built.
            m_devices.push_back(factory.buildDeviceFromDb(project.get()));
        } catch (const QelException &e) {
            qCritical().noquote() << "Project file used for Demo Device" << entry << "gives no device:" << e.message();
            problem(e.message());
        }
    }
}

// Defined here because the header only declares ZubMockDevice, and destroying the lists needs the
// complete type.
DemoDeviceController::~DemoDeviceController() = default;

QString DemoDeviceController::demoProjectPath(const QString &entry) const
{
    const QString beside = QDir(m_applicationFolder).absoluteFilePath(entry);
    if (QFileInfo::exists(beside))
        return QDir::cleanPath(beside);
    // Returned without a check that the file exists there; the constructor notices a missing file
    // by its state. cleanPath removes the "./" of the entry.
    return QDir::cleanPath(
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).absoluteFilePath(entry));
}

MockDevice *DemoDeviceController::device(int index) const
{
    return index >= 0 && index < deviceCount() ? m_devices[size_t(index)].get() : nullptr;
}

void DemoDeviceController::injectDdd(const DbManager *project)
{
    if (!project || project->fileState() != DbManager::FileState::Ok) {
        qWarning() << "No demo device: the project cannot be read";
        return;
    }
    ZubMockDeviceFactory factory(m_repo);
    try {
        std::unique_ptr<ZubMockDevice> device = factory.buildDeviceFromDb(project);
        device->setAnswerDelay(AnswerDelay_ms);
        // The manager gets the plain pointer while the local variable still owns the device.
        // Moving the ownership into the list leaves the object at its address, so that pointer
        // stays good.
        m_deviceManager->injectDevice(device.get());
        m_injectedDevices.push_back(std::move(device));
    } catch (const QelException &e) {
        qWarning().noquote() << "No demo device from" << project->fnam() << ":" << e.message();
    }
}

void DemoDeviceController::setActive(bool active)
{
    m_active = active;
    // Runs before the announcement, so the manager receives devices that are already online. A
    // device whose state does not change emits nothing.
    for (const auto &device : m_devices)
        device->setOnline(active);
    if (active && !m_announced) {
        m_announced = true;
        for (const auto &device : m_devices) {
            // Set before the manager gets the device, so that commands sent as soon as it is
            // announced are delayed too.
            device->setAnswerDelay(AnswerDelay_ms);
            m_deviceManager->injectDevice(device.get());
        }
    }
}
