// Moving a 64 KB preset image through the serial transport (SLIP, port header, second-generation block transfer in
// 512-byte blocks) to and from the device simulator over a socat pseudo-terminal pair, in bytes per second, beside
// a raw copy of the same bytes through such a pair: the most any protocol could get out of it.
#include "support/devicesimprocess.h"
#include "support/ptypair.h"

#include "comm/base/slipdataexchanger.h"
#include "comm/base/v2devicecommandfactory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSerialPort>

#include <memory>

namespace {
constexpr int ImageSize = 64 * 1024;
// A free preset number of the simulated device.
constexpr quint8 BenchPreset = 7;

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    QRandomGenerator random(7);
    for (char &c : bytes)
        c = static_cast<char>(random.bounded(256));
    return bytes;
}

// The transport of the application on one end of a pseudo-terminal pair, the simulator on the other.
class SimulatedLine
{
public:
    bool start(QString &error)
    {
        // The engine logs every packet at debug level; the benchmark measures the transfer, not the log.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
        if (!pty.start()) {
            error = pty.errorString();
            return false;
        }
        if (!simulator.start({QStringLiteral("--port"), pty.pathB()})) {
            error = simulator.errorString();
            return false;
        }
        return true;
    }

    // Runs the command to its end; false when it timed out or the device rejected it.
    bool run(const DeviceCommand &cmd, QByteArray *data = nullptr)
    {
        bool done = false;
        bool ok = false;
        const auto answered
            = QObject::connect(&transport, &DeviceCommunicator::receivedResponse,
                               [&](const DeviceCommand &answeredCmd, AbstractHeaderPtr header, QByteArray blockData) {
                                   if (answeredCmd != cmd)
                                       return;
                                   done = true;
                                   ok = header && !header->isError();
                                   if (data)
                                       *data = blockData;
                               });
        const auto timedOut
            = QObject::connect(&transport, &DeviceCommunicator::cmdTimedOut, [&](const DeviceCommand &timedOutCmd) {
                  if (timedOutCmd == cmd)
                      done = true;
              });
        transport.queueCmd(cmd);
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QObject::disconnect(answered);
        QObject::disconnect(timedOut);
        return ok;
    }

    PtyPair pty;
    DeviceSimProcess simulator;
    SlipDataExchanger transport;
    V2DeviceCommandFactory factory {ConnectionInfo(pty.portA()), 1};
};

// Skips the benchmark when the line does not start.
bool startLine(SimulatedLine &line, benchmark::State &state)
{
    QString error;
    if (line.start(error))
        return true;
    state.SkipWithError(qPrintable(error));
    return false;
}

void BM_SerialPresetWrite(benchmark::State &state)
{
    SimulatedLine line;
    if (!startLine(line, state))
        return;
    const QByteArray image = randomBytes(ImageSize);
    for (auto _ : state) {
        if (!line.run(line.factory.sendPresetCmd(BenchPreset, image, 0, false))) {
            state.SkipWithError("the write failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * image.size());
}
BENCHMARK(BM_SerialPresetWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SerialPresetRead(benchmark::State &state)
{
    SimulatedLine line;
    if (!startLine(line, state))
        return;
    const QByteArray image = randomBytes(ImageSize);
    if (!line.run(line.factory.sendPresetCmd(BenchPreset, image, 0, false))) {
        state.SkipWithError("storing the image failed");
        return;
    }
    QByteArray read;
    for (auto _ : state) {
        if (!line.run(line.factory.retrievePresetCmd(BenchPreset, 0, false), &read) || read != image) {
            state.SkipWithError("the read failed");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * image.size());
}
BENCHMARK(BM_SerialPresetRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same number of bytes written into one end of a pair and read from the other, without framing or protocol.
void BM_RawPtyCopy(benchmark::State &state)
{
    PtyPair pty;
    if (!pty.start()) {
        state.SkipWithError(qPrintable(pty.errorString()));
        return;
    }
    QSerialPort sender(pty.pathA());
    QSerialPort receiver(pty.pathB());
    if (!sender.open(QIODevice::ReadWrite) || !receiver.open(QIODevice::ReadWrite)) {
        state.SkipWithError("cannot open the pseudo-terminals");
        return;
    }
    const QByteArray bytes = randomBytes(ImageSize);
    for (auto _ : state) {
        sender.write(bytes);
        qint64 received = 0;
        while (received < bytes.size()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            received += receiver.readAll().size();
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_RawPtyCopy)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
