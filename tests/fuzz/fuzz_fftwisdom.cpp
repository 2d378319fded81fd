// Reads arbitrary bytes as a kept FFT wisdom file, then checks that plans made afterwards still transform right.
// Seed: tests/fuzz/corpus/fuzz_fftwisdom.
#include "fuzzsupport.h"

#include "algo/fftbuffer.h"

#include <armadillo>

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>

namespace {

QTemporaryDir *folder = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceLogging();
    // Planning keeps wisdom in the application data folder: not the user's.
    QStandardPaths::setTestModeEnabled(true);
    folder = new QTemporaryDir;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QString path = folder->filePath(QStringLiteral("fftw-wisdom"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
        return 0;
    file.close();
    QelAlgo::FftBuffer::loadWisdom(path);

    // Whatever was taken in, a new size plans and an impulse still gives a flat spectrum.
    static std::uint64_t nBins = 2;
    nBins = nBins % 300 + 1;
    const QelAlgo::FftBuffer buffer(nBins + 1);
    arma::fvec impulse(buffer.nTimeSamples(), arma::fill::zeros);
    impulse[0] = 1.0f;
    const arma::cx_fvec spectrum = buffer.rfft(impulse);
    for (const std::complex<float> &bin : spectrum)
        FuzzSupport::check(std::abs(bin - std::complex<float>(1.0f, 0.0f)) < 1e-5f);
    return 0;
}
