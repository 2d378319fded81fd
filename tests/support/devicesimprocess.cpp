/*
 * Runs the simulator as a child process and talks to it in lines over its standard input and
 * output. start() has to succeed before command() can: it launches the program and takes its first
 * line as the sign of readiness, after which each command waits for one reply line. Both read
 * through readLine(), which keeps the event loop running, and leave the reason for a failure in
 * m_errorString.
 */
#include "devicesimprocess.h"

#include <QProcess>
#include <QTest>

#include <csignal>
#include <sys/prctl.h>

namespace {
class ChildProcess : public QProcess
{
protected:
    // Runs in the child between fork and exec. The kernel sends the SIGTERM when the thread that
    // started the child ends, so that thread has to live as long as the simulator is needed.
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
};
} // namespace

QString DeviceSimProcess::programPath()
{
    return QStringLiteral(QUORLIN_TOOLS_BIN_DIR "/devicesim/devicesim");
}

// Defined here because unique_ptr needs the complete QProcess type, which the header only
// declares.
DeviceSimProcess::DeviceSimProcess() = default;

DeviceSimProcess::~DeviceSimProcess()
{
    stop();
}

bool DeviceSimProcess::start(const QStringList &arguments, int timeout_ms)
{
    stop();
    m_udpPort = 0;
    m_process = std::make_unique<ChildProcess>();
    // The simulator's own complaints go straight to the test's output, so a full pipe never stalls it.
    m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process->start(programPath(), arguments);
    if (!m_process->waitForStarted(timeout_ms)) {
        m_errorString = QStringLiteral("devicesim did not start: ") + m_process->errorString();
        m_process.reset();
        return false;
    }
    // "ready", and " udp-port" with the port when it serves UDP.
    QString line;
    const QStringList words = readLine(line, timeout_ms) ? line.split(QLatin1Char(' ')) : QStringList();
    const bool ready = words.value(0) == QLatin1String("ready")
        && (words.size() == 1 || (words.size() == 3 && words.at(1) == QLatin1String("udp-port")));
    if (!ready) {
        m_errorString = QStringLiteral("devicesim is not ready: ") + (line.isEmpty() ? m_errorString : line);
        stop();
        return false;
    }
    // "ready udp-port 40000" gives 40000; after "ready" alone there is no third word, and the port
    // is 0.
    m_udpPort = quint16(words.value(2).toUInt());
    return true;
}

bool DeviceSimProcess::command(const QString &line, int timeout_ms)
{
    if (!isRunning()) {
        m_errorString = QStringLiteral("devicesim is not running");
        return false;
    }
    m_process->write(line.toLatin1() + '\n');
    QString reply;
    if (!readLine(reply, timeout_ms))
        return false;
    if (reply != QLatin1String("ok")) {
        m_errorString = reply;
        return false;
    }
    return true;
}

bool DeviceSimProcess::readLine(QString &line, int timeout_ms)
{
    const bool complete = QTest::qWaitFor(
        [this] { return m_process->canReadLine() || m_process->state() == QProcess::NotRunning; }, timeout_ms);
    // The line is looked for first, since the simulator may print a last one and end. Only without
    // a line does `complete` tell an ended process from a timeout.
    if (!m_process->canReadLine()) {
        m_errorString = complete ? QStringLiteral("devicesim ended") : QStringLiteral("devicesim did not answer");
        return false;
    }
    line = QString::fromLatin1(m_process->readLine()).trimmed();
    return true;
}

// No process counts as finished. The process object is kept afterwards, until stop() or the next
// start().
bool DeviceSimProcess::waitForFinished(int timeout_ms)
{
    if (!m_process)
        return true;
    return QTest::qWaitFor([this] { return m_process->state() == QProcess::NotRunning; }, timeout_ms);
}

// Asks with SIGTERM and waits up to 5 s, then kills and waits up to 5 s more. m_errorString stays
// untouched, so start() can set its reason before calling this.
void DeviceSimProcess::stop()
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        m_process->terminate();
        if (!m_process->waitForFinished(5000)) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

bool DeviceSimProcess::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}
