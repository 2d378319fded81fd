#pragma once

#include "comm/base/abstractheader.h"
#include "comm/base/devicecommand.h"
#include "comm/base/devicecommunicator.h"
#include "comm/base/deviceerror.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>

// One device operation in flight. It hands its commands to a transport, recognises the transport's answers,
// time-outs and progress reports of its own commands, ends once with finished() or failed(reason) and deletes
// itself on the next return to the event loop. Callers connect to its signals and never delete it.
//
// Every answer of the transport reaches every request that sent a command through it, so matching an answer
// is kept cheap: sequence number and component first, the full command comparison only for a likely match.
class BasicRequest : public QObject
{
    Q_OBJECT

public:
    // Fixed underlying type: any number cast to a reason is a value of the type, so the empty text that
    // reasonToString gives an unknown one is defined behaviour.
    enum FailureReason : int {
        Aborted = 0,
        RejectedByDevice = 1,
        TimedOut = 2,
        ErrorProcessing = 3,
    };
    Q_ENUM(FailureReason)

    static constexpr int DefaultCmdTimeout_ms = 500;

    // A request without a transport is allowed (it sends nothing of its own); any command it tries to send
    // fails it.
    explicit BasicRequest(DeviceCommunicator *communicator);
    ~BasicRequest() override;

    // Applies to the commands sent afterwards.
    void setCmdTimeout(int ms) { m_cmdTimeout_ms = ms; }
    int cmdTimeout() const { return m_cmdTimeout_ms; }

    // The error of the device's last error answer; no error code until one came.
    DeviceError error() const { return *m_error; }

    static QString reasonToString(FailureReason reason);

    DeviceCommunicator *communicator() const { return m_communicator; }
    // The commands sent and not yet answered, in send order.
    const QList<DeviceCommand> &pendingCmds() const { return m_pendingCmds; }

    // For an operation that cannot be made: instead of being sent, the request fails with the reason on the next
    // turn of the event loop, so its creator can still return it and the caller connect to it.
    void failWithoutSending(FailureReason reason);

public slots:
    virtual void send() = 0;
    // Cancels every pending command, then fails with Aborted. Without pending commands nothing happens.
    void abort();

public:
    // Maps the progress of one transfer to the progress of the whole request.
    virtual double totalProgress(double progress) const;

signals:
    void progressed(double progress);
    void finished();
    void failed(BasicRequest::FailureReason reason);

protected:
    virtual void processResponse(const AbstractHeaderPtr &header, const QByteArray &data) = 0;

    // Stamps the request's time-out on the command, keeps it as pending and queues it on the transport when
    // control returns to the event loop, so the caller can still connect to the request after send().
    void sendCommand(DeviceCommand cmd);
    // Emit finished() or failed() once; whatever comes later is ignored. fail() first cancels the pending
    // commands on the transport, so nothing of a failed request keeps running on the device.
    void finish();
    void fail(FailureReason reason);
    // Ties the request to the device it works for: when the device goes, a request still waiting fails with
    // Aborted and is deleted with it instead of waiting for answers nobody reports on. Only within the device's
    // thread; none for a null device.
    void bindToDevice(QObject *device);

protected slots:
    void peekAtResponse(const DeviceCommand &cmd, const AbstractHeaderPtr &header, const QByteArray &data);
    void onFinish();
    void onTimeout(const DeviceCommand &cmd);
    void onProgress(const DeviceCommand &cmd, double progress);

private:
    int indexOfPending(const DeviceCommand &cmd) const;
    void cancelPendingCmds();

    QPointer<DeviceCommunicator> m_communicator;
    QList<DeviceCommand> m_pendingCmds;
    int m_cmdTimeout_ms = DefaultCmdTimeout_ms;
    QSharedPointer<DeviceError> m_error;
    bool m_connected = false;
    bool m_ended = false;
    bool m_noTransportFailureScheduled = false;
};
