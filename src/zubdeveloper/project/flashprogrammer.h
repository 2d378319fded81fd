#pragma once

#include "tools/toollocator.h"

#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>

// Writes a flash image into a DSP module without USB connector through the flash programmer tool and an FT2232H
// programmer. Every region of the layout file is written. A started tool's output begins with one line of ours; its
// standard output and error follow merged, as the tool writes them, up to MaxOutput bytes; its end is one finished
// signal: the exit code, Failed when it could not start, Aborted after abort().
class FlashProgrammer : public QObject
{
    Q_OBJECT

public:
    static constexpr int Failed = -1;
    static constexpr int Aborted = -2;
    static constexpr const char *ToolName = "flashrom";
    static constexpr const char *LayoutFileName = "zub-layout.txt";
    static constexpr const char *Programmer = "ft2232_spi:type=2232H,divisor=8";
    // How much of the tool's output a run shows; the rest is read and dropped.
    static constexpr int MaxOutput = 1 << 20;

    explicit FlashProgrammer(QObject *parent = nullptr);
    ~FlashProgrammer() override;

    void setToolLocator(const ToolLocator &locator) { m_locator = locator; }

    // Starts the tool on the image and returns at once; a missing tool or layout file, or one that cannot be
    // read, reports its reason as output and finishes with Failed on the next turn of the event loop.
    void start(const QString &imagePath);
    // Ends a running tool; outside a run nothing happens.
    void abort();
    bool isRunning() const { return m_process != nullptr; }

signals:
    void outputAvailable(const QString &text);
    void finished(int code);

private:
    void failLater(const QString &reason);
    void announceStart();
    void readOutput();
    void onErrorOccurred(QProcess::ProcessError error);
    void onFinished(int exitCode, QProcess::ExitStatus status);
    void end(int code);

    ToolLocator m_locator;
    QPointer<QProcess> m_process;
    bool m_aborted = false;
    bool m_announced = false;
    // Bytes of the tool's output shown in this run.
    int m_outputShown = 0;
};
