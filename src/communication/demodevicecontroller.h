#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class DbManager;
class MockDevice;
class ZUBDeviceConfigRepo;
class ZubDeviceManager;
class ZubMockDevice;

// Demo devices for trying the application without hardware: simulated amplifiers built from the demo project files
// at construction, handed to the device manager at the first activation and switched on- and offline with the
// "Demo Devices" entry afterwards; never announced twice and never withdrawn.
class DemoDeviceController : public QObject
{
    Q_OBJECT

public:
    static constexpr int AnswerDelay_ms = 50;
    // Demo projects older than this file version are skipped.
    static constexpr int MinimumFileVersion = 5;

    // The demo project files, relative to the application's folder.
    static QStringList demoProjectList();

    // Neither the repository nor the device manager is owned. The demo projects are looked up in the application
    // folder (the executable's when empty), then in the application's data location.
    DemoDeviceController(ZUBDeviceConfigRepo *repo, ZubDeviceManager *deviceManager, QObject *parent = nullptr,
                         const QString &applicationFolder = QString());
    ~DemoDeviceController() override;

    bool isActive() const { return m_active; }
    // The devices built from the demo project files.
    int deviceCount() const { return int(m_devices.size()); }
    MockDevice *device(int index) const;

    // One more demo device from an opened developer project or DDD file, announced at once and kept; it does not
    // follow setActive. Nothing for a project that is not usable.
    void injectDdd(const DbManager *project);

    // For the user: one text per demo project file that is there but gave no device, naming the file and why. A
    // missing file is no problem of its own (the application may come without demo devices).
    const QStringList &problems() const { return m_problems; }

public slots:
    // Every demo device goes online or offline.
    void setActive(bool active);

private:
    QString demoProjectPath(const QString &entry) const;

    ZUBDeviceConfigRepo *m_repo;
    ZubDeviceManager *m_deviceManager;
    QString m_applicationFolder;
    std::vector<std::unique_ptr<ZubMockDevice>> m_devices;
    std::vector<std::unique_ptr<ZubMockDevice>> m_injectedDevices;
    QStringList m_problems;
    bool m_active = false;
    bool m_announced = false;
};
