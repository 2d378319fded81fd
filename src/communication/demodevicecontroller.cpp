#include "communication/demodevicecontroller.h"

#include "communication/mockdevice.h"
#include "communication/zubdevicemanager.h"
#include "zubdeveloper/dbmanager.h"

#include <QDebug>

DemoDeviceController::DemoDeviceController(ZUBDeviceConfigRepo *repo, ZubDeviceManager *deviceManager,
                                           QObject *parent)
    : QObject(parent)
    , m_repo(repo)
    , m_deviceManager(deviceManager)
{
}

DemoDeviceController::~DemoDeviceController() = default;

void DemoDeviceController::injectDdd(const DbManager *ddd)
{
    if (!ddd || ddd->fileState() != DbManager::FileState::Ok) {
        qDebug() << "No demo device: the DDD cannot be read";
        return;
    }
    // A readable DDD holds no presets a demo device could be built from yet.
    qDebug() << "No demo device: the DDD holds no presets";
}

void DemoDeviceController::setActive(bool active)
{
    m_active = active;
    if (active && !m_announced) {
        m_announced = true;
        if (m_devices.isEmpty())
            qDebug() << "No readable demo project: no demo devices";
        for (MockDevice *device : qAsConst(m_devices)) {
            device->setAnswerDelay(AnswerDelay_ms);
            m_deviceManager->injectDevice(device);
        }
    }
    for (MockDevice *device : qAsConst(m_devices))
        device->setOnline(active);
}
