#pragma once

#include "comm/base/serialportinfo.h"
#include "support/eventloop.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

class QProcess;

// Two pseudo-terminals joined by socat, like the two ends of a serial cable: what one end writes, the other
// reads. Each end is reached through a symbolic link in a temporary folder of its own, so tests may run in
// parallel. Stopping the pair makes both ends vanish at once, as an unplugged adapter does.
class PtyPair
{
public:
    // The file names of the two links; end A is meant for the application, end B for the simulated device.
    explicit PtyPair(const QString &nameA = QStringLiteral("ttyHost"),
                     const QString &nameB = QStringLiteral("ttyDevice"));
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    // Starts socat and waits until both links exist. False, with the reason in errorString(), when socat does
    // not start or the links do not appear in time.
    bool start(int timeout_ms = TestSupport::WillHappenMs);
    // Ends socat (which removes both links) and waits for it.
    void stop();
    bool isRunning() const;

    QString pathA() const { return m_pathA; }
    QString pathB() const { return m_pathB; }
    SerialPortInfo portA() const { return SerialPortInfo::fromPath(m_pathA); }
    SerialPortInfo portB() const { return SerialPortInfo::fromPath(m_pathB); }
    QString errorString() const { return m_errorString; }

private:
    QTemporaryDir m_dir;
    QString m_pathA;
    QString m_pathB;
    std::unique_ptr<QProcess> m_socat;
    QString m_errorString;
};
