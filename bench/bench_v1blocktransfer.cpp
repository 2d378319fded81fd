// The first-generation protocol engine's own cost per 504-byte block of the largest block transfer (64 blocks) in
// either direction. The device is in-process and answers from packets prepared beforehand, so the figures hold
// the engine's parsing, bitmap handling, block building, timer restarts and signalling, and nothing of a link.
#include "comm/base/abstractdataexchanger.h"
#include "comm/base/blocktransfer.h"
#include "comm/base/tblocktxresponse.h"
#include "comm/base/v1dataexchangerprotocol.h"
#include "comm/base/v1devicecommandfactory.h"

#include <benchmark/benchmark.h>

#include <QLoggingCategory>
#include <QtEndian>

namespace {
namespace QUORLIN_BENCH_FILE {
constexpr int NBlocks = BlockTransfer::MaxBlocks;
constexpr int BlockSize = BlockTransfer::BlockSize;

// Takes every packet, counts it and sends nothing back; the benchmarks feed the replies to the
// engine themselves through processIncomingData().
class CountingLink : public AbstractDataExchanger
{
public:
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

// One bit per block, set while that block is still pending.
QByteArray ack(quint64 pendingBlocks)
{
    return tBlockTxResponse {pendingBlocks}.toByteArray();
}

// Builds the closing reply to a command: 12 bytes, little-endian, with the message type at offset
// 0 and the sequence number at 8, both copied from the command so that the reply belongs to it.
QByteArray answerTo(const DeviceCommand &cmd)
{
    QByteArray bytes(12, '\0');
    qToLittleEndian<quint16>(cmd.header->msgType(), bytes.data());
    qToLittleEndian<quint16>(0xC000, bytes.data() + 2);
    qToLittleEndian<quint32>(0x0A0B0C0D, bytes.data() + 4);
    qToLittleEndian<quint16>(cmd.header->seqNo(), bytes.data() + 8);
    return bytes;
}

// The pattern repeats every 256 bytes, which does not divide the 504 of a block, so neighbouring
// blocks differ: block 0 starts with 0, block 1 with 504 * 13 mod 256 = 152. A block put one place
// off shows in the final comparison.
QByteArray payload(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 13);
    return bytes;
}

// Bits first to 63 set: 62 leaves the top two. Shifting a 64-bit value by 64 is undefined in C++,
// so the end of the transfer is handled apart and gives 0.
quint64 blocksFrom(int first)
{
    return first >= NBlocks ? 0 : ~quint64(0) << first;
}

struct Rig
{
    Rig()
    {
        // The debug lines are still formatted, as in the application; only their output is left out.
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
        engine.disableConnectionTimeout();
        // The lambda holds this, so a Rig must stay where it was constructed for as long as its
        // engine lives.
        QObject::connect(&engine, &AbstractDEProtocol::receivedResponse,
                         [this](const DeviceCommand &, AbstractHeaderPtr, const QByteArray &data) {
                             ++responses;
                             received = data;
                         });
    }
    // Filter rules apply to the whole process, so the rule is taken back for the benchmarks that
    // run later.
    ~Rig() { QLoggingCategory::setFilterRules(QString()); }

    // Declared before the engine, which keeps a pointer to it: the link is constructed first and
    // destroyed last.
    CountingLink link;
    V1DataExchangerProtocol engine {&link, nullptr};
    V1DeviceCommandFactory factory {ConnectionInfo(QHostAddress(QHostAddress::LocalHost)), 1};
    int responses = 0;
    QByteArray received;
};

void BM_V1BlockWrite(benchmark::State &state)
{
    Rig rig;
    // The largest payload 64 blocks carry.
    const QByteArray image = payload(NBlocks * BlockSize - 1);
    const DeviceCommand cmd = rig.factory.sendPresetCmd(1, image, 0, false);
    // 65 acknowledgements, from all 64 blocks pending down to none, and then the closing reply.
    // The order matters, as each one reports one block more as arrived.
    QList<QByteArray> answers;
    for (int block = 0; block <= NBlocks; ++block)
        answers.append(ack(blocksFrom(block)));
    answers.append(answerTo(cmd));

    for (auto _ : state) {
        rig.engine.enqueue(cmd);
        for (const QByteArray &answer : qAsConst(answers))
            rig.engine.processIncomingData(answer);
    }
    // Checked after the loop, outside the timing: one response per iteration, no timeout, and the
    // last response carrying the image that was written.
    if (rig.responses != state.iterations() || rig.link.timeouts != 0 || rig.received != image)
        state.SkipWithError("the write did not complete");
    state.SetBytesProcessed(state.iterations() * qint64(image.size()));
    // An inverted rate, that is time per block: an iteration of 64 µs shows as 1 µs.
    state.counters["per_block"]
        = benchmark::Counter(NBlocks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_V1BlockWrite)->Unit(benchmark::kMicrosecond);

void BM_V1BlockRead(benchmark::State &state)
{
    Rig rig;
    const QByteArray data = payload(NBlocks * BlockSize);
    const DeviceCommand cmd = rig.factory.retrievePresetCmd(1, 0, false);
    // For a read the bitmap with all blocks pending comes first, then the data packets: header,
    // one byte of block number, 504 bytes. Block 3 carries bytes 1512 to 2015.
    QList<QByteArray> answers {ack(blocksFrom(0))};
    for (int block = 0; block < NBlocks; ++block)
        answers.append(BlockTransfer::BlockTxHeader + char(block) + data.mid(block * BlockSize, BlockSize));
    answers.append(answerTo(cmd));

    for (auto _ : state) {
        rig.engine.enqueue(cmd);
        for (const QByteArray &answer : qAsConst(answers))
            rig.engine.processIncomingData(answer);
    }
    if (rig.responses != state.iterations() || rig.received != data)
        state.SkipWithError("the read did not complete");
    state.SetBytesProcessed(state.iterations() * qint64(data.size()));
    state.counters["per_block"]
        = benchmark::Counter(NBlocks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_V1BlockRead)->Unit(benchmark::kMicrosecond);
} // namespace QUORLIN_BENCH_FILE
} // namespace
