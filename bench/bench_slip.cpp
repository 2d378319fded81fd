// Throughput of the serial link's framing: SLIP encoding and decoding, and the datagram port header.
#include "comm/base/slipcodec.h"
#include "comm/base/slipudpdatagram.h"

#include <benchmark/benchmark.h>

#include <QRandomGenerator>

namespace {
namespace QUORLIN_BENCH_FILE {
// Random bytes, so END and ESC occur at their natural rate of 1 in 128.
QByteArray randomBytes(int size)
{
    QByteArray bytes(size, '\0');
    // The fixed seed gives the same bytes for a given size in every run, so the number of escapes,
    // and with it the work, stays comparable.
    QRandomGenerator random(42);
    for (char &c : bytes)
        c = static_cast<char>(random.bounded(256));
    return bytes;
}

void BM_SlipEncode(benchmark::State &state)
{
    const QByteArray datagram = randomBytes(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(SlipCodec::encode(datagram));
    state.SetBytesProcessed(state.iterations() * datagram.size());
}
BENCHMARK(BM_SlipEncode)->Arg(528)->Arg(SlipUdpDatagram::MaxSize);

void BM_SlipDecode(benchmark::State &state)
{
    const QByteArray datagram = randomBytes(int(state.range(0)));
    // Encoded once ahead of the loop, so that only decoding is timed.
    const QByteArray frame = SlipCodec::encode(datagram);
    SlipCodec codec;
    int frames = 0;
    for (auto _ : state)
        codec.decode(frame, [&frames](const QByteArray &) { ++frames; });
    // Using the count after the loop keeps the compiler from dropping the callback's increments.
    benchmark::DoNotOptimize(frames);
    // Counts the decoded bytes, not the longer frame, so the rate compares directly with that of
    // BM_SlipEncode.
    state.SetBytesProcessed(state.iterations() * datagram.size());
}
BENCHMARK(BM_SlipDecode)->Arg(528)->Arg(SlipUdpDatagram::MaxSize);

void BM_SlipUdpDatagramBuildAndUnwrap(benchmark::State &state)
{
    const QByteArray payload = randomBytes(int(state.range(0)));
    for (auto _ : state) {
        const QByteArray datagram
            = SlipUdpDatagram::build(payload, SlipUdpDatagram::HostPort, SlipUdpDatagram::DevicePort);
        benchmark::DoNotOptimize(SlipUdpDatagram::unwrap(datagram, SlipUdpDatagram::DevicePort));
    }
    // Each payload byte counts once, although an iteration both builds and unwraps.
    state.SetBytesProcessed(state.iterations() * payload.size());
}
// The argument sizes the payload before build adds the header, hence a different upper limit than
// above.
BENCHMARK(BM_SlipUdpDatagramBuildAndUnwrap)->Arg(528)->Arg(SlipUdpDatagram::MaxPayloadSize);
} // namespace QUORLIN_BENCH_FILE
} // namespace
