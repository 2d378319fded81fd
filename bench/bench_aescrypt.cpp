// The encrypted container against OpenSSL's AES-128-CBC on the same megabyte. The peer runs first; each
// container benchmark then shows how many times the peer's time it takes (counter "x_openssl").
#include "peers/opensslaes.h"
#include "threadcputime.h"

#include "preset/aescrypt.h"

#include <benchmark/benchmark.h>

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace {
namespace QUORLIN_BENCH_FILE {
constexpr int DataSize = 1 << 20;

const QByteArray &plainData()
{
    static const QByteArray data = [] {
        QByteArray bytes(DataSize, '\0');
        QRandomGenerator random(7);
        for (char &c : bytes)
            c = char(random.bounded(256));
        return bytes;
    }();
    return data;
}

// What the container hands to the cipher: the MD5 digest of the file key, and a zero IV.
QByteArray cipherKey()
{
    return QCryptographicHash::hash(AesCrypt::commonFileKey(), QCryptographicHash::Md5);
}

const QByteArray ZeroIv(16, '\0');

enum Operation { Encrypt, Decrypt };
// Seconds per iteration of the peer, 0 until it has run.
double peerSeconds[2] = {0.0, 0.0};

// Runs the loop, timing it on the thread's CPU time for the ratio.
template<typename Work> double timedLoop(benchmark::State &state, Work work)
{
    const double start = threadCpuMicroseconds();
    for (auto _ : state)
        work();
    const double elapsedSeconds = (threadCpuMicroseconds() - start) / 1e6;
    state.SetBytesProcessed(state.iterations() * DataSize);
    return state.iterations() > 0 ? elapsedSeconds / double(state.iterations()) : 0.0;
}

void reportRatio(benchmark::State &state, Operation operation, double seconds)
{
    if (peerSeconds[operation] > 0.0)
        state.counters["x_openssl"] = seconds / peerSeconds[operation];
}

void BM_OpensslAes128CbcEncrypt(benchmark::State &state)
{
    const QByteArray key = cipherKey();
    // The same work as the container: its cipher text is the peer's.
    if (OpensslAes::cbc128Encrypt(plainData(), key, ZeroIv)
        != AesCrypt::encrypt(plainData(), AesCrypt::commonFileKey()).mid(AesCrypt::HeaderSize)) {
        state.SkipWithError("OpenSSL and the container disagree");
        return;
    }
    peerSeconds[Encrypt]
        = timedLoop(state, [&] { benchmark::DoNotOptimize(OpensslAes::cbc128Encrypt(plainData(), key, ZeroIv)); });
}
BENCHMARK(BM_OpensslAes128CbcEncrypt)->Unit(benchmark::kMillisecond);

void BM_OpensslAes128CbcDecrypt(benchmark::State &state)
{
    const QByteArray key = cipherKey();
    const QByteArray cipher = OpensslAes::cbc128Encrypt(plainData(), key, ZeroIv);
    if (OpensslAes::cbc128Decrypt(cipher, key, ZeroIv) != plainData()) {
        state.SkipWithError("OpenSSL does not decrypt its own cipher text");
        return;
    }
    peerSeconds[Decrypt]
        = timedLoop(state, [&] { benchmark::DoNotOptimize(OpensslAes::cbc128Decrypt(cipher, key, ZeroIv)); });
}
BENCHMARK(BM_OpensslAes128CbcDecrypt)->Unit(benchmark::kMillisecond);

void BM_AesCryptEncrypt(benchmark::State &state)
{
    const QByteArray key = AesCrypt::commonFileKey();
    const double seconds = timedLoop(state, [&] { benchmark::DoNotOptimize(AesCrypt::encrypt(plainData(), key)); });
    reportRatio(state, Encrypt, seconds);
}
BENCHMARK(BM_AesCryptEncrypt)->Unit(benchmark::kMillisecond);

void BM_AesCryptDecrypt(benchmark::State &state)
{
    const QByteArray key = AesCrypt::commonFileKey();
    const QByteArray container = AesCrypt::encrypt(plainData(), key);
    if (AesCrypt::decrypt(container, key) != plainData()) {
        state.SkipWithError("the container does not decrypt");
        return;
    }
    const double seconds = timedLoop(state, [&] { benchmark::DoNotOptimize(AesCrypt::decrypt(container, key)); });
    reportRatio(state, Decrypt, seconds);
}
BENCHMARK(BM_AesCryptDecrypt)->Unit(benchmark::kMillisecond);
} // namespace QUORLIN_BENCH_FILE
} // namespace
