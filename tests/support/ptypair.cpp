/*
 * Runs socat as a child process and judges it by its links: a start succeeds once both paths exist
 * while the process still runs. A failed start leaves a reason in the error string and no process
 * behind. Starting again ends the running pair first.
 */
#include "ptypair.h"

#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

namespace {
// socat ends with the test process, even when that crashes, so no pair outlives its test.
class ChildProcess : public QProcess
{
protected:
    // The kernel sends the signal when the thread that started socat ends, so that thread has to
    // outlive the pair.
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
};
} // namespace

PtyPair::PtyPair(const QString &nameA, const QString &nameB)
    : m_pathA(m_dir.filePath(nameA))
    , m_pathB(m_dir.filePath(nameB))
{
}

PtyPair::~PtyPair()
{
    stop();
}

bool PtyPair::start(int timeout_ms)
{
    if (!m_dir.isValid()) {
        m_errorString = QStringLiteral("No temporary folder: ") + m_dir.errorString();
        return false;
    }
    stop();
    m_socat = std::make_unique<ChildProcess>();
    m_socat->start(
        QStringLiteral("socat"),
        {QStringLiteral("pty,raw,echo=0,link=") + m_pathA, QStringLiteral("pty,raw,echo=0,link=") + m_pathB});
    // The timeout applies to each of the two waits: start(1000) may wait nearly 2000 ms.
    if (!m_socat->waitForStarted(timeout_ms)) {
        m_errorString = QStringLiteral("socat did not start: ") + m_socat->errorString();
        m_socat.reset();
        return false;
    }
    // socat makes the links once it has opened both terminals.
    const bool linked = QTest::qWaitFor(
        [this] {
            // An exited socat ends the wait too, so its failure is reported at once; the state
            // check below tells it from success.
            return m_socat->state() != QProcess::Running || (QFileInfo::exists(m_pathA) && QFileInfo::exists(m_pathB));
        },
        timeout_ms);
    if (!linked || m_socat->state() != QProcess::Running) {
        m_errorString = m_socat->state() == QProcess::Running
            ? QStringLiteral("socat made no links in time")
            : QStringLiteral("socat ended early: ") + QString::fromLocal8Bit(m_socat->readAllStandardError());
        stop();
        return false;
    }
    return true;
}

void PtyPair::stop()
{
    if (!m_socat)
        return;
    if (m_socat->state() != QProcess::NotRunning) {
        m_socat->terminate();
        // Kill is for a socat that ignores the polite request for 5 seconds.
        if (!m_socat->waitForFinished(5000)) {
            m_socat->kill();
            m_socat->waitForFinished(5000);
        }
    }
    m_socat.reset();
}

bool PtyPair::isRunning() const
{
    return m_socat && m_socat->state() == QProcess::Running;
}
