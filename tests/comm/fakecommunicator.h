#pragma once

#include "comm/base/abstractheader.h"
#include "comm/base/devicecommand.h"
#include "comm/base/devicecommunicator.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>

// A transport double for request tests. It records the commands that requests queue and cancel, and answers,
// times out or reports progress only when the test says so, synchronously, as the serial transport does inside
// its handling of incoming bytes.
class FakeCommunicator : public DeviceCommunicator
{
    Q_OBJECT

public:
    // The unique id the answers carry.
    static constexpr quint32 DeviceUniqueId = 0x00C0FFEE;

    explicit FakeCommunicator(QObject *parent = nullptr);

    void queueCmd(DeviceCommand cmd) override;
    void cancelCmd(DeviceCommand cmd) override;

    // Runs the event loop until at least n commands have been queued in all; false after timeout_ms.
    bool waitForQueued(int n, int timeout_ms = 2000);

    // Second-generation answer: the command's header with RES set, REQ cleared, the given message data and, for
    // an error answer, ERR set and the error code in front of the message data.
    static AbstractHeaderPtr v2Answer(const DeviceCommand &cmd, const QByteArray &msgData = QByteArray(4, '\0'));
    static AbstractHeaderPtr v2ErrorAnswer(const DeviceCommand &cmd, quint32 errorCode);
    // First-generation answer with the given answer value (at most its first two bytes travel).
    static AbstractHeaderPtr v1Answer(const DeviceCommand &cmd, const QByteArray &value = QByteArray(2, '\0'),
                                      bool accepted = true);

    void respond(const DeviceCommand &cmd, const AbstractHeaderPtr &header, const QByteArray &blockData = {});
    // The answer of the command's own protocol generation with the given message data (second generation) or
    // value (first generation).
    void answer(const DeviceCommand &cmd, const QByteArray &msgData = QByteArray(4, '\0'),
                const QByteArray &blockData = {});
    void answerError(const DeviceCommand &cmd, quint32 errorCode);
    void timeOut(const DeviceCommand &cmd);
    void progress(const DeviceCommand &cmd, double value);

    // What a network transport answers when a request retains its local address.
    Q_INVOKABLE QHostAddress localIpForIpAddr(const QHostAddress &host);

    QList<DeviceCommand> queued;
    QList<DeviceCommand> cancelled;
    QHostAddress localIp;
    QList<QHostAddress> localIpLookups;

signals:
    void cmdQueued(const DeviceCommand &cmd);
};
