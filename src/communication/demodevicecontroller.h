#pragma once

#include <QList>
#include <QObject>

class DbManager;
class MockDevice;
class ZUBDeviceConfigRepo;
class ZubDeviceManager;

// Demo devices for trying the application without hardware: simulated devices built from demo project files,
// handed to the device manager at the first activation and switched on- and offline with the "Demo Devices"
// entry. Demo projects cannot be read yet, so there are no demo devices to build.
class DemoDeviceController : public QObject
{
    Q_OBJECT

public:
    static constexpr int AnswerDelay_ms = 50;

    // Neither the repository nor the device manager is owned.
    DemoDeviceController(ZUBDeviceConfigRepo *repo, ZubDeviceManager *deviceManager, QObject *parent = nullptr);
    ~DemoDeviceController() override;

    bool isActive() const { return m_active; }
    int deviceCount() const { return m_devices.size(); }

    // One more demo device from a developer database; nothing for a database that is not usable.
    void injectDdd(const DbManager *ddd);

public slots:
    // Every demo device goes online or offline.
    void setActive(bool active);

private:
    ZUBDeviceConfigRepo *m_repo;
    ZubDeviceManager *m_deviceManager;
    QList<MockDevice *> m_devices;
    bool m_active = false;
    bool m_announced = false;
};
