// The second-generation protocol engine's own cost per 512-byte block of a 1 MB block transfer in either
// direction. The device is in-process and answers from packets prepared beforehand, so the figures hold the
// engine's parsing, block building, timer restarts and signalling, and nothing of a link.
#include "comm/base/abstractdataexchanger.h"
#include "comm/base/tv2blockmsg.h"
#include "comm/base/v2dataexchangerprotocol.h"
#include "comm/base/v2devicecommandfactory.h"

#include <benchmark/benchmark.h>

#include <QLoggingCategory>
#include <QtEndian>

namespace {
namespace QUORLIN_BENCH_FILE {
// Drives V2DataExchangerProtocol through complete preset transfers by playing the device's part.
// Rig joins the engine to an EchoDevice that accepts whatever is sent, and counts the responses
// the engine signals. Each benchmark builds its command and the full list of answer packets first,
// then in the timed loop enqueues the command and feeds the answers in order. A transfer has to
// finish within its own iteration, as the response count is compared with the iteration count
// afterwards.
constexpr int TransferSize = 1 << 20;
constexpr int BlockSize = tV2BlockMsg::MaxBlockData;
// With 512-byte blocks this is 1048576 / 512 = 2048 with no remainder, so there is no short last
// block.
constexpr int NBlocks = TransferSize / BlockSize;

// Counts what the engine sends; the answers are fed by the benchmark loop.
class EchoDevice : public AbstractDataExchanger
{
public:
    // Returning true reports the packet as sent, so the engine goes on to wait for an answer.
    bool sendDataForProtocol(const AbstractDEProtocol *, const QByteArray &bytes) override
    {
        ++packets;
        bytesSent += bytes.size();
        return true;
    }
    bool isReadyForComm(const AbstractDEProtocol *) const override { return true; }
    void notifyTimeout(const DeviceCommand &) override { ++timeouts; }

    qint64 packets = 0;
    qint64 bytesSent = 0;
    int timeouts = 0;
};

// Starts from the command's own header bytes, so the answer keeps the header fields that are not
// set here. The command's flags are cleared first; otherwise they would mix with the answer's.
QByteArray devicePacket(const AbstractHeaderPtr &to, std::initializer_list<BasicHeader::StatusBit> flags,
                        const QByteArray &msgData)
{
    BasicHeader packet(to->data().left(BasicHeader::HeaderSize));
    packet.clearFlags();
    for (BasicHeader::StatusBit flag : flags)
        packet.setFlag(flag, true);
    packet.setUniqueId(0x12345678);
    packet.addByteArray(msgData);
    return packet.data();
}

// Both numbers must fit 16 bits, which 2048 blocks do. Without data the message is the block
// header alone, as the write answers need it.
QByteArray blockMsg(int blockNo, int nBlocks, const QByteArray &data = QByteArray())
{
    return tV2BlockMsg {quint16(blockNo), quint16(nBlocks)}.toByteArray() + data;
}

// Multiplying by 13 and keeping the low byte gives a pattern that runs through all 256 values:
// index 20 gives 260, stored as 4.
QByteArray payload()
{
    QByteArray bytes(TransferSize, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 13);
    return bytes;
}

// The order of the members matters: the engine takes a pointer to device, so device is built
// before it and destroyed after it. The connected lambda holds this, so a Rig must stay where it
// was constructed.
struct Rig
{
    Rig()
    {
        // The debug lines are still formatted, as in the application; only their output is left out.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        engine.disableConnectionTimeout();
        QObject::connect(&engine, &AbstractDEProtocol::receivedResponse,
                         [this](const DeviceCommand &, AbstractHeaderPtr, const QByteArray &data) {
                             ++responses;
                             received = data;
                         });
    }
    ~Rig() { QLoggingCategory::setFilterRules(QString()); }

    EchoDevice device;
    V2DataExchangerProtocol engine {&device, nullptr};
    V2DeviceCommandFactory factory {ConnectionInfo(SerialPortInfo::fromPath("/dev/ttyBENCH")), 1, 0};
    int responses = 0;
    QByteArray received;
};

void BM_V2BlockWrite(benchmark::State &state)
{
    Rig rig;
    const DeviceCommand cmd = rig.factory.sendPresetCmd(1, payload(), 0, false);
    QList<QByteArray> answers;
    // The bound is inclusive, so blocks 0 to 2048 make 2049 answers.
    for (int block = 0; block <= NBlocks; ++block)
        answers.append(
            devicePacket(cmd.header, {BasicHeader::RES, BasicHeader::EXP, BasicHeader::BLO}, blockMsg(block, NBlocks)));
    // The closing answer carries RES without EXP or BLO, and brings an iteration to 2050 packets.
    answers.append(devicePacket(cmd.header, {BasicHeader::RES}, QByteArray(4, '\0')));

    // The same command and answers serve all iterations, so building them stays outside the
    // timing. No event loop runs in between; the engine has to do its work inside these calls.
    for (auto _ : state) {
        rig.engine.enqueue(cmd);
        for (const QByteArray &answer : qAsConst(answers))
            rig.engine.processIncomingData(answer);
    }
    if (rig.responses != state.iterations() || rig.device.timeouts != 0)
        state.SkipWithError("the write did not complete");
    state.SetBytesProcessed(state.iterations() * qint64(TransferSize));
    // The rate is blocks per second, and kInvert turns it into seconds per block: 10 iterations in
    // 0.1 s are 20480 blocks, about 4.9 microseconds each.
    state.counters["per_block"]
        = benchmark::Counter(NBlocks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_V2BlockWrite)->Unit(benchmark::kMillisecond);

void BM_V2BlockRead(benchmark::State &state)
{
    Rig rig;
    const QByteArray data = payload();
    const DeviceCommand cmd = rig.factory.retrievePresetCmd(1, 0, false);
    QByteArray size(4, '\0');
    // The size travels in little-endian order whatever the host's: 1048576 becomes the bytes 00 00
    // 10 00.
    qToLittleEndian<quint32>(quint32(TransferSize), size.data());
    QList<QByteArray> answers {devicePacket(cmd.header, {BasicHeader::RES, BasicHeader::EXP, BasicHeader::BLS}, size)};
    // Unlike the write, this stops at block 2047, because each answer carries its own slice: block
    // 3 holds bytes 1536 to 2047.
    for (int block = 0; block < NBlocks; ++block)
        answers.append(devicePacket(cmd.header, {BasicHeader::RES, BasicHeader::EXP, BasicHeader::BLO},
                                    blockMsg(block, NBlocks, data.mid(block * BlockSize, BlockSize))));

    for (auto _ : state) {
        rig.engine.enqueue(cmd);
        for (const QByteArray &answer : qAsConst(answers))
            rig.engine.processIncomingData(answer);
    }
    // The count covers all iterations, while the data comparison sees the last response, as Rig
    // keeps no earlier one.
    if (rig.responses != state.iterations() || rig.received != data)
        state.SkipWithError("the read did not complete");
    state.SetBytesProcessed(state.iterations() * qint64(TransferSize));
    state.counters["per_block"]
        = benchmark::Counter(NBlocks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_V2BlockRead)->Unit(benchmark::kMillisecond);
} // namespace QUORLIN_BENCH_FILE
} // namespace
