// Reads arbitrary bytes as a kept FFT wisdom file. The first byte chooses the form: odd, the rest is the whole file,
// header and all; even, the rest is FFTW's own text, framed with the header this FFTW version and its digest give,
// so that text our checks pass reaches FFTW too. Wisdom that is refused leaves FFTW's as it was; after wisdom that
// is taken in, a new plan still transforms right. FFTW's wisdom is forgotten after each run, so every run starts
// from the same small state and plans little. Seeds: tests/fuzz/corpus/fuzz_fftwisdom.
#include "fuzzsupport.h"

#include "algo/fftbuffer.h"

#include <armadillo>
#include <fftw3.h>

#include <QCryptographicHash>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>
#include <string>

namespace {

QTemporaryDir *folder = nullptr;

std::string wisdomOfFftw()
{
    char *text = fftwf_export_wisdom_to_string();
    const std::string wisdom = text ? text : "";
    fftwf_free(text);
    return wisdom;
}

QByteArray framed(const QByteArray &wisdom)
{
    return QByteArrayLiteral("quorlin-fftw-wisdom ") + QByteArray(fftwf_version) + ' '
        + QCryptographicHash::hash(wisdom, QCryptographicHash::Sha256).toHex() + '\n' + wisdom;
}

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
    if (size < 1 || size > 1 << 20)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data + 1), int(size - 1));
    const QByteArray content = (data[0] & 1) ? rest : framed(rest);
    const QString path = folder->filePath(QStringLiteral("fftw-wisdom"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        return 0;
    file.close();

    const std::string before = wisdomOfFftw();
    if (!QelAlgo::FftBuffer::loadWisdom(path)) {
        FuzzSupport::check(wisdomOfFftw() == before);
        return 0;
    }
    // Whatever was taken in, a new size plans and an impulse gives a flat spectrum. Sizes with a prime factor above
    // five are planned afresh by every buffer, against the wisdom just read.
    static const std::uint64_t HalfSizes[] = {7, 11, 13, 14, 17, 19, 21, 22};
    static unsigned turn = 0;
    const QelAlgo::FftBuffer buffer(HalfSizes[turn++ % 8] + 1);
    arma::fvec impulse(buffer.nTimeSamples(), arma::fill::zeros);
    impulse[0] = 1.0f;
    const arma::cx_fvec spectrum = buffer.rfft(impulse);
    for (const std::complex<float> &bin : spectrum)
        FuzzSupport::check(std::abs(bin - std::complex<float>(1.0f, 0.0f)) < 1e-5f);
    fftwf_forget_wisdom();
    return 0;
}
