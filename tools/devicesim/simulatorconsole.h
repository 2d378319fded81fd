#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

class DeviceSimulator;
class QSocketNotifier;

// The simulator's command lines on standard input, one command a line, each confirmed on standard output with
// "ok" once done (its messages written to the line) or "error: " and the reason:
//
//   recall N [user]          the preset starts running as if recalled at the device; the recall notification goes out
//   monitor                  one monitoring message goes out
//   send TYPE HEX            a message of the type with the message data given in hexadecimal goes out
//   uniqueid HEX             the device answers under another unique id from now on
//   fault none               device-data answers are sound again
//   fault truncate N         device-data answers are cut to N bytes
//   fault unterminated-name  the device name in device-data answers has no terminating zero
//   corrupt N [user]         the stored preset becomes an image no mapper reads
//   quit                     the simulator ends
class SimulatorConsole : public QObject
{
    Q_OBJECT

public:
    using Sender = std::function<void(const QByteArray &message)>;

    // Reads standard input from now on; send puts a message of the device's own on its lines.
    SimulatorConsole(DeviceSimulator &device, Sender send, QObject *parent = nullptr);

    // The answer to one command line.
    QString execute(const QString &line);

signals:
    void quitRequested();

private:
    void readInput();

    DeviceSimulator &m_device;
    Sender m_send;
    QSocketNotifier *m_notifier;
    QByteArray m_pending;
};
