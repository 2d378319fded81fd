// The cost of handing a transport's answers to the requests waiting on it. Every answer reaches every live
// request on the transport, so N pending requests and N answers make N x N deliveries; each answer carries 10 KB
// of block data, which must not be copied on the way. The transport is in-process and answers from headers
// prepared beforehand, so the figures hold the signal delivery and the requests' matching alone.
#include "comm/base/basicheader.h"
#include "comm/base/devicecommunicator.h"
#include "comm/base/serialportinfo.h"
#include "comm/base/v2devicecommandfactory.h"
#include "comm/basicrequest.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QLoggingCategory>

namespace {
namespace QUORLIN_BENCH_FILE {
constexpr int BlockDataSize = 10 * 1024;

class QueueingTransport : public DeviceCommunicator
{
public:
    void queueCmd(DeviceCommand cmd) override { queued.append(cmd); }
    void cancelCmd(DeviceCommand) override { }

    QList<DeviceCommand> queued;
};

// A request of one command that finishes with its answer.
class OneCommandRequest : public BasicRequest
{
public:
    OneCommandRequest(DeviceCommunicator *transport, const DeviceCommand &cmd)
        : BasicRequest(transport)
        , m_cmd(cmd)
    {
    }

    void send() override { sendCommand(m_cmd); }

protected:
    void processResponse(const AbstractHeaderPtr &, const QByteArray &) override { finish(); }

private:
    DeviceCommand m_cmd;
};

AbstractHeaderPtr answerTo(const DeviceCommand &cmd)
{
    BasicHeader answer(cmd.header->data().left(BasicHeader::HeaderSize));
    answer.setFlag(BasicHeader::RES, true);
    answer.setFlag(BasicHeader::REQ, false);
    answer.addByteArray(QByteArray(4, '\0'));
    return AbstractHeaderPtr(new BasicHeader(answer));
}

struct PendingRequests
{
    QList<DeviceCommand> cmds;
    QList<AbstractHeaderPtr> answers;
    int finished = 0;
};

// Sends n requests of one command each and lets the transport queue them.
void sendRequests(PendingRequests &pending, QueueingTransport &transport, const V2DeviceCommandFactory &factory, int n)
{
    transport.queued.clear();
    for (int i = 0; i < n; ++i) {
        const DeviceCommand cmd = factory.activePresetIdCmd();
        auto *request = new OneCommandRequest(&transport, cmd);
        QObject::connect(request, &BasicRequest::finished, [&pending] { ++pending.finished; });
        request->send();
        pending.cmds.append(cmd);
        pending.answers.append(answerTo(cmd));
    }
    QCoreApplication::processEvents();
}

void deliverAll(QueueingTransport &transport, const PendingRequests &pending, const QByteArray &blockData)
{
    for (int i = 0; i < pending.cmds.size(); ++i)
        emit transport.receivedResponse(pending.cmds.at(i), pending.answers.at(i), blockData);
}

void checkAllFinished(benchmark::State &state, const QueueingTransport &transport, const PendingRequests &pending,
                      int n)
{
    if (transport.queued.size() != n || pending.finished != n)
        state.SkipWithError("not every request was queued and answered");
}

// One transport, a factory for its device and the block data every answer carries.
struct Setup
{
    explicit Setup(benchmark::State &state)
        : n(int(state.range(0)))
    {
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    }

    const int n;
    QueueingTransport transport;
    const V2DeviceCommandFactory factory {ConnectionInfo(SerialPortInfo::fromPath("/dev/ttyUSB0")), 1};
    const QByteArray blockData {BlockDataSize, '\x5A'};
};

// Only the stream of answers is timed: N pending requests, N answers.
void BM_AnswerDispatch(benchmark::State &state)
{
    Setup setup(state);
    for (auto _ : state) {
        state.PauseTiming();
        PendingRequests pending;
        sendRequests(pending, setup.transport, setup.factory, setup.n);
        state.ResumeTiming();

        deliverAll(setup.transport, pending, setup.blockData);

        state.PauseTiming();
        checkAllFinished(state, setup.transport, pending, setup.n);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
    state.counters["deliveries"]
        = benchmark::Counter(double(setup.n) * setup.n, benchmark::Counter::kIsIterationInvariantRate);
}

// A whole round: create and send N requests, queue their commands, answer them all, delete the requests.
void BM_RequestRound(benchmark::State &state)
{
    Setup setup(state);
    for (auto _ : state) {
        PendingRequests pending;
        sendRequests(pending, setup.transport, setup.factory, setup.n);
        deliverAll(setup.transport, pending, setup.blockData);
        checkAllFinished(state, setup.transport, pending, setup.n);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    state.SetItemsProcessed(state.iterations() * setup.n);
}

BENCHMARK(BM_AnswerDispatch)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RequestRound)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

} // namespace QUORLIN_BENCH_FILE
} // namespace
