#include "zubdeveloper/project/flashprogrammer.h"

#include "zubdeveloper/project/flashlayout.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

FlashProgrammer::FlashProgrammer(QObject *parent)
    : QObject(parent)
{
}

FlashProgrammer::~FlashProgrammer()
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->kill();
        m_process->waitForFinished(-1);
    }
}

void FlashProgrammer::failLater(const QString &reason)
{
    qWarning().noquote() << reason;
    // A caller connects after start(); the failure reaches it like any other end.
    QTimer::singleShot(0, this, [this, reason] {
        emit outputAvailable(reason + QLatin1Char('\n'));
        emit finished(Failed);
    });
}

void FlashProgrammer::start(const QString &imagePath)
{
    if (m_process) {
        qWarning() << "The flash programmer is already running";
        return;
    }
    m_aborted = false;
    m_announced = false;
    m_outputShown = 0;
    const QString program = m_locator.findProgram(QLatin1String(ToolName));
    if (program.isEmpty()) {
        qWarning() << "The program" << ToolName << "was not found";
        failLater(tr("Failed to start flashrom."));
        return;
    }
    const QString layoutPath = m_locator.findDataFile(QLatin1String(LayoutFileName));
    QFile layoutFile(layoutPath);
    if (layoutPath.isEmpty() || !layoutFile.open(QIODevice::ReadOnly)) {
        failLater(tr("The layout file %1 was not found next to the application or in its data folder.")
                      .arg(QLatin1String(LayoutFileName)));
        return;
    }
    QStringList regions;
    QString layoutError;
    if (!FlashLayout::parse(layoutFile.read(1 << 20), &regions, &layoutError)) {
        failLater(tr("The layout file %1 cannot be used: %2").arg(layoutPath, layoutError));
        return;
    }

    // Without a region the tool writes nothing and still reports success.
    QStringList args {QStringLiteral("-p"), QLatin1String(Programmer), QStringLiteral("-l"),
                      QLatin1String(LayoutFileName)};
    for (const QString &region : qAsConst(regions))
        args << QStringLiteral("-i") << region;
    args << QStringLiteral("-f") << QStringLiteral("-w") << imagePath;

    auto *process = new QProcess(this);
    m_process = process;
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setProgram(program);
    process->setArguments(args);
    process->setWorkingDirectory(QFileInfo(layoutPath).absolutePath());
    connect(process, &QProcess::readyRead, this, &FlashProgrammer::readOutput);
    connect(process, &QProcess::started, this, &FlashProgrammer::announceStart);
    connect(process, &QProcess::errorOccurred, this, &FlashProgrammer::onErrorOccurred);
    connect(process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
            &FlashProgrammer::onFinished);
    qDebug() << args;
    process->start(QIODevice::ReadOnly);
}

void FlashProgrammer::abort()
{
    if (!m_process)
        return;
    m_aborted = true;
    m_process->kill();
}

void FlashProgrammer::readOutput()
{
    if (!m_process)
        return;
    QByteArray shown = m_process->readAll();
    // A zero byte shows as nothing; cutting the piece there would lose the lines read with it.
    shown.truncate(int(std::remove(shown.begin(), shown.end(), '\0') - shown.begin()));
    if (shown.isEmpty())
        return;
    announceStart();
    // A tool that floods its output would take the log, and the application's memory, with it.
    const int room = MaxOutput - m_outputShown;
    if (room <= 0)
        return;
    const bool cut = shown.size() > room;
    if (cut)
        shown.truncate(room);
    m_outputShown += shown.size();
    emit outputAvailable(QString::fromLatin1(shown));
    if (cut)
        emit outputAvailable(tr("\n(The programmer's further output is not shown.)\n"));
}

void FlashProgrammer::announceStart()
{
    // The tool's first output can be read before the process reports that it started.
    if (m_announced)
        return;
    m_announced = true;
    emit outputAvailable(tr("Starting to flash device..."));
}

void FlashProgrammer::onErrorOccurred(QProcess::ProcessError error)
{
    // A process that started reports its end through finished.
    if (error != QProcess::FailedToStart || !m_process)
        return;
    qWarning() << "flashrom failed to start:" << m_process->errorString();
    emit outputAvailable(tr("Failed to start flashrom."));
    end(Failed);
}

void FlashProgrammer::onFinished(int exitCode, QProcess::ExitStatus status)
{
    readOutput();
    // The kill ends the tool abnormally; a tool that had ended on its own before it reports its own result.
    if (m_aborted && status != QProcess::NormalExit) {
        emit outputAvailable(tr("\nFlashing aborted.\n"));
        end(Aborted);
    } else if (status != QProcess::NormalExit) {
        emit outputAvailable(tr("\nflashrom ended abnormally.\n"));
        end(Failed);
    } else {
        end(exitCode);
    }
}

void FlashProgrammer::end(int code)
{
    if (m_process) {
        m_process->disconnect(this);
        m_process->deleteLater();
        m_process = nullptr;
    }
    emit finished(code);
}
