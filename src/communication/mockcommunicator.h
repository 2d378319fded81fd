#pragma once

#include "comm/base/devicecommunicator.h"

#include <QList>

class MockDevice;
class QTimer;

// The in-process transport of a simulated device. It answers the queued commands one at a time, in arrival
// order, one answer delay apart, with what the device's executeCmd returns; while the device is offline each
// command ends with cmdTimedOut instead. Queued commands cannot be withdrawn.
class MockCommunicator : public DeviceCommunicator
{
    Q_OBJECT

public:
    // The device is also the parent.
    explicit MockCommunicator(MockDevice *device);
    ~MockCommunicator() override;

    void setAnswerDelay(int ms);
    int answerDelay() const;

public slots:
    void queueCmd(DeviceCommand cmd) override;
    // Does nothing: the command is still answered in its turn.
    void cancelCmd(DeviceCommand cmd) override;

private:
    void processCmd();

    MockDevice *m_device;
    QTimer *m_answerTimer;
    QList<DeviceCommand> m_cmdQueue;
};
