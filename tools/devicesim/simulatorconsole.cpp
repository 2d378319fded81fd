/*
 * Turns text from standard input into calls on the simulated device. A socket notifier wakes
 * readInput, which gathers bytes in m_pending, cuts them into lines and prints what execute
 * returns for each. Commands that produce a message first change or query the device and then pass
 * the bytes to m_send; the others only change its state. A wrong command changes nothing and
 * yields an error text.
 */
#include "simulatorconsole.h"

#include "devicesimulator.h"

#include <QSocketNotifier>
#include <QStringList>

#include <cstdio>
#include <unistd.h>

namespace {
const QString Ok = QStringLiteral("ok");

QString error(const QString &reason)
{
    return QStringLiteral("error: ") + reason;
}

// Reads the preset number from the second word and an optional "user" from the third: "recall 3
// user" gives number 3 and true. An absent second word reads as an empty string, which fails the
// conversion. The index is written only on success.
bool parseIndex(const QStringList &words, PresetInfoList::Index &index)
{
    bool ok = false;
    const uint number = words.value(1).toUInt(&ok);
    if (!ok || number > 255 || words.size() > 3 || (words.size() == 3 && words.at(2) != QLatin1String("user")))
        return false;
    index = PresetInfoList::Index(quint8(number), words.size() == 3);
    return true;
}
} // namespace

SimulatorConsole::SimulatorConsole(DeviceSimulator &device, Sender send, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_send(std::move(send))
    , m_notifier(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this))
{
    connect(m_notifier, &QSocketNotifier::activated, this, &SimulatorConsole::readInput);
}

QString SimulatorConsole::execute(const QString &line)
{
    const QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString command = words.value(0);
    PresetInfoList::Index index;
    bool ok = false;

    if (command == QLatin1String("recall")) {
        if (!parseIndex(words, index))
            return error(QStringLiteral("usage: recall N [user]"));
        if (!m_device.recall(index))
            return error(QStringLiteral("no such preset"));
        // The preset is recalled before the notification is built, so a refused recall sends
        // nothing.
        m_send(m_device.recallNotification());
        return Ok;
    }
    if (command == QLatin1String("monitor") && words.size() == 1) {
        m_send(m_device.monitoringMessage());
        return Ok;
    }
    if (command == QLatin1String("send") && (words.size() == 2 || words.size() == 3)) {
        const uint type = words.at(1).toUInt(&ok);
        const QByteArray hex = words.value(2).toLatin1();
        const QByteArray msgData = QByteArray::fromHex(hex);
        // fromHex skips characters that are not hexadecimal digits instead of reporting them, so
        // converting back and comparing finds them. It also finds odd lengths: "abc" becomes
        // "0abc". Without a third word both sides are empty and the message goes out with no data.
        if (!ok || type > 255 || msgData.toHex() != hex.toLower())
            return error(QStringLiteral("usage: send TYPE HEX"));
        m_send(m_device.unsolicitedMessage(quint8(type), msgData));
        return Ok;
    }
    if (command == QLatin1String("uniqueid") && words.size() == 2) {
        const uint id = words.at(1).toUInt(&ok, 16);
        if (!ok)
            return error(QStringLiteral("usage: uniqueid HEX"));
        m_device.setUniqueId(id);
        return Ok;
    }
    if (command == QLatin1String("fault")) {
        const QString kind = words.value(1);
        if (kind == QLatin1String("none") && words.size() == 2) {
            m_device.setDeviceDataFault(DeviceSimulator::DeviceDataFault::None);
            return Ok;
        }
        if (kind == QLatin1String("unterminated-name") && words.size() == 2) {
            m_device.setDeviceDataFault(DeviceSimulator::DeviceDataFault::UnterminatedName);
            return Ok;
        }
        // The number after the kind: a size to truncate to, or the message type to ignore.
        const int number = words.value(2).toInt(&ok);
        if (kind == QLatin1String("truncate") && words.size() == 3 && ok && number >= 0) {
            m_device.setDeviceDataFault(DeviceSimulator::DeviceDataFault::Truncated, number);
            return Ok;
        }
        bool countOk = false;
        const int count = words.value(3).toInt(&countOk);
        const bool typeAndCount = words.size() == 4 && ok && number >= 0 && number <= 255 && countOk && count >= 0;
        if (kind == QLatin1String("ignore") && typeAndCount) {
            m_device.ignoreCommands(quint8(number), count);
            return Ok;
        }
        if (kind == QLatin1String("ignore-read") && typeAndCount) {
            m_device.ignoreReads(quint8(number), count);
            return Ok;
        }
        return error(
            QStringLiteral("usage: fault none | truncate N | unterminated-name | ignore TYPE N | ignore-read TYPE N"));
    }
    if (command == QLatin1String("corrupt")) {
        if (!parseIndex(words, index))
            return error(QStringLiteral("usage: corrupt N [user]"));
        return m_device.corruptPreset(index) ? Ok : error(QStringLiteral("no such preset"));
    }
    if (command == QLatin1String("quit") && words.size() == 1) {
        emit quitRequested();
        return Ok;
    }
    return error(QStringLiteral("unknown command: ") + line);
}

void SimulatorConsole::readInput()
{
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    // At the end of input the descriptor stays readable, so an enabled notifier would fire again
    // and again.
    if (n <= 0) {
        // End of input: the simulator keeps serving its lines.
        m_notifier->setEnabled(false);
        return;
    }
    // One read may end inside a line; the rest waits here until its newline arrives.
    m_pending.append(buffer, int(n));
    int end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromLatin1(m_pending.left(end)).trimmed();
        m_pending.remove(0, end + 1);
        if (line.isEmpty())
            continue;
        const QByteArray reply = execute(line).toLatin1() + '\n';
        std::fwrite(reply.constData(), 1, size_t(reply.size()), stdout);
        // Standard output is buffered in blocks when it is a pipe, so without the flush a
        // controlling program would wait for its answer.
        std::fflush(stdout);
    }
}
