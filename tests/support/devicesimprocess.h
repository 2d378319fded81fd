#pragma once

#include "support/eventloop.h"

#include <QString>
#include <QStringList>

#include <memory>

class QProcess;

// The device simulator (tools/devicesim) run as a child process: started on the device end of a pseudo-terminal
// pair, or on a loopback UDP port, and driven by its command lines. It ends with its owner, even when the owner
// crashes.
class DeviceSimProcess
{
public:
    // The simulator program in the build tree.
    static QString programPath();

    DeviceSimProcess();
    ~DeviceSimProcess();
    DeviceSimProcess(const DeviceSimProcess &) = delete;
    DeviceSimProcess &operator=(const DeviceSimProcess &) = delete;

    // Starts the simulator with the arguments (--port, --unique-id, --device-type, --udp-port, --udp-address) and
    // waits until it is ready. False, with the reason in errorString(), when it does not start or ends early.
    bool start(const QStringList &arguments, int timeout_ms = TestSupport::WillHappenMs);
    // Sends one command line and waits for its confirmation, running the event loop meanwhile. True for "ok";
    // otherwise errorString() holds the reply or the reason.
    bool command(const QString &line, int timeout_ms = TestSupport::WillHappenMs);
    // Waits until the simulator has ended by itself (its line has gone, or "quit").
    bool waitForFinished(int timeout_ms = TestSupport::WillHappenMs);
    // Ends the simulator and waits for it.
    void stop();
    bool isRunning() const;
    // The UDP port the simulator serves, 0 when it serves none.
    quint16 udpPort() const { return m_udpPort; }
    QString errorString() const { return m_errorString; }

private:
    // The next line the simulator printed, running the event loop until one is there.
    bool readLine(QString &line, int timeout_ms);

    std::unique_ptr<QProcess> m_process;
    QString m_errorString;
    quint16 m_udpPort = 0;
};
