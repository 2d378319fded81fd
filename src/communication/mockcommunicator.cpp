/*
 * Answers commands from a queue driven by a single-shot timer. queueCmd appends and starts the
 * timer when it is idle; processCmd takes one command, reports its outcome by a signal and starts
 * the timer again while commands remain. A caller therefore never gets its answer from within
 * queueCmd.
 */
#include "communication/mockcommunicator.h"

#include "comm/base/basicheader.h"
#include "communication/mockdevice.h"
#include "preset/qelexception.h"

#include <QDebug>
#include <QTimer>

#include <QSharedPointer>

MockCommunicator::MockCommunicator(MockDevice *device)
    : DeviceCommunicator(device)
    , m_device(device)
    , m_answerTimer(new QTimer(this))
{
    m_answerTimer->setSingleShot(true);
    m_answerTimer->setInterval(0);
    connect(m_answerTimer, &QTimer::timeout, this, &MockCommunicator::processCmd);
}

MockCommunicator::~MockCommunicator() = default;

void MockCommunicator::setAnswerDelay(int ms)
{
    m_answerTimer->setInterval(ms);
}

int MockCommunicator::answerDelay() const
{
    return m_answerTimer->interval();
}

void MockCommunicator::queueCmd(DeviceCommand cmd)
{
    m_cmdQueue.append(cmd);
    // A running timer is left alone, otherwise a steady stream of commands would keep pushing the
    // answers back. Three commands queued together with a delay of 50 ms are answered after about
    // 50, 100 and 150 ms.
    if (!m_answerTimer->isActive())
        m_answerTimer->start();
}

void MockCommunicator::cancelCmd(DeviceCommand) { }

void MockCommunicator::processCmd()
{
    if (m_cmdQueue.isEmpty())
        return;
    const DeviceCommand cmd = m_cmdQueue.takeFirst();
    // The state counts at the time of the answer: a command queued while online times out if the
    // device has gone offline since.
    if (m_device->isOnline()) {
        MockDevice::Answer answer;
        try {
            answer = m_device->executeCmd(cmd);
        } catch (const QelException &e) {
            // A state the simulated device cannot handle (an image it cannot read) rejects the command, as a
            // device does with a command it cannot carry out.
            qCritical().noquote() << "Simulated device failed to execute" << cmd.toString() << ":" << e.message();
            // The rejection starts from the command's own header bytes, or from none when it has
            // no header, and carries no data.
            auto header = QSharedPointer<BasicHeader>::create(cmd.header ? cmd.header->data() : QByteArray());
            header->setFlag(BasicHeader::RES, true);
            header->setFlag(BasicHeader::EXP, false);
            header->setFlag(BasicHeader::ERR, true);
            answer = {header, QByteArray()};
        }
        emit receivedResponse(cmd, answer.first, answer.second);
    } else {
        emit cmdTimedOut(cmd);
    }
    if (!m_cmdQueue.isEmpty())
        m_answerTimer->start();
}
