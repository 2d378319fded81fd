// Moving a 64 KB preset image through the serial transport (SLIP, port header, second-generation block transfer in
// 512-byte blocks) to and from the device simulator over a socat pseudo-terminal pair, in bytes per second. The floor,
// timed in the same run on another such pair: the protocol's exchange without the protocol, both ends in this process
// passing raw bytes of the protocol's message sizes (the command and its answer, and per block a request and the
// block, each side waiting for the other's message before it answers). A raw copy of the image through such a pair,
// without any round trip, is printed too.
#include "support/devicesimprocess.h"
#include "support/ptypair.h"

#include "comm/base/basicheader.h"
#include "comm/base/slipdataexchanger.h"
#include "comm/base/slipudpdatagram.h"
#include "comm/base/tv2blockmsg.h"
#include "comm/base/v2devicecommandfactory.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QSerialPort>

#include <algorithm>
#include <memory>

namespace {
namespace QUORLIN_BENCH_FILE {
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

// The two ends of a pseudo-terminal pair, passing raw bytes between them through this process's event loop.
class RawLine
{
public:
    bool open(QString &error)
    {
        if (!m_pty.start()) {
            error = m_pty.errorString();
            return false;
        }
        host.setPortName(m_pty.pathA());
        device.setPortName(m_pty.pathB());
        if (!host.open(QIODevice::ReadWrite) || !device.open(QIODevice::ReadWrite)) {
            error = QStringLiteral("cannot open the pseudo-terminals");
            return false;
        }
        return true;
    }

    // Writes the bytes at one end and runs the event loop until the other end has read as many.
    static void pass(QSerialPort &from, QSerialPort &to, const QByteArray &bytes)
    {
        from.write(bytes);
        qint64 received = 0;
        while (received < bytes.size()) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            received += to.readAll().size();
        }
    }

    QSerialPort host;
    QSerialPort device;

private:
    PtyPair m_pty;
};

// Framed sizes of the protocol's messages: SLIP's two ends, the port header, the command header, the block index.
constexpr int RequestBytes = 2 + SlipUdpDatagram::HeaderSize + BasicHeader::HeaderSize + tV2BlockMsg::Size;
constexpr int BlockBytes = RequestBytes + tV2BlockMsg::MaxBlockData;
constexpr int Blocks = (ImageSize + tV2BlockMsg::MaxBlockData - 1) / tV2BlockMsg::MaxBlockData;

// Milliseconds of one image's worth of round trips: the command and its first answer, then per block the one side's
// request and the other side's block (from the host when writing, from the device when reading), then the closing
// request and the final answer.
double roundTripFloorMs(RawLine &line, bool writing)
{
    const QByteArray request(RequestBytes, '\x11');
    const QByteArray block(BlockBytes, '\x22');
    QElapsedTimer timer;
    timer.start();
    RawLine::pass(line.host, line.device, request);
    RawLine::pass(line.device, line.host, request);
    for (int i = 0; i < Blocks; ++i) {
        if (writing) {
            RawLine::pass(line.device, line.host, request);
            RawLine::pass(line.host, line.device, block);
        } else {
            RawLine::pass(line.host, line.device, request);
            RawLine::pass(line.device, line.host, block);
        }
    }
    RawLine::pass(writing ? line.device : line.host, writing ? line.host : line.device, request);
    RawLine::pass(line.device, line.host, request);
    return double(timer.nsecsElapsed()) / 1e6;
}

// Sets the floor's counters beside ours (milliseconds per transfer), the floor timed as many times as ours ran.
void reportFloor(benchmark::State &state, double oursMs, bool writing)
{
    RawLine line;
    QString error;
    if (!line.open(error))
        return;
    const int rounds = int(std::min<benchmark::IterationCount>(state.iterations(), 20));
    double floorMs = 0.0;
    for (int r = 0; r < rounds; ++r)
        floorMs += roundTripFloorMs(line, writing);
    floorMs /= rounds;
    QElapsedTimer raw;
    raw.start();
    RawLine::pass(line.host, line.device, randomBytes(ImageSize));
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio_to_floor"] = oursMs / floorMs;
    state.counters["raw_copy_ms"] = double(raw.nsecsElapsed()) / 1e6;
}

void BM_SerialPresetWrite(benchmark::State &state)
{
    SimulatedLine line;
    if (!startLine(line, state))
        return;
    const QByteArray image = randomBytes(ImageSize);
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        if (!line.run(line.factory.sendPresetCmd(BenchPreset, image, 0, false))) {
            state.SkipWithError("the write failed");
            return;
        }
    }
    const double oursMs = double(timer.nsecsElapsed()) / 1e6 / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * image.size());
    reportFloor(state, oursMs, true);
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
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state) {
        if (!line.run(line.factory.retrievePresetCmd(BenchPreset, 0, false), &read) || read != image) {
            state.SkipWithError("the read failed");
            return;
        }
    }
    const double oursMs = double(timer.nsecsElapsed()) / 1e6 / double(state.iterations());
    state.SetBytesProcessed(state.iterations() * image.size());
    reportFloor(state, oursMs, false);
}
BENCHMARK(BM_SerialPresetRead)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace QUORLIN_BENCH_FILE
} // namespace
