#include "algo/fftbuffer.h"

#include "tools/filesaver.h"

#include <armadillo>
#include <fftw3.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QtDebug>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>

namespace QelAlgo {

// Outside the anonymous namespace: FftBuffer::Areas holds one.
struct FftPlanPair
{
    fftwf_plan forward = nullptr;
    fftwf_plan backward = nullptr;
};

namespace {

// FFTW's planner is not thread-safe, its execution is: plans are made and destroyed under this one lock and
// executed on each buffer's own areas (new-array execution), which fftwf_malloc aligns as the plans expect.
std::mutex &plannerMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Sizes of the form 2^a 3^b 5^c (every grid of the system) are planned by measuring, once, and shared for the life
// of the process; the wisdom file makes the plans of a later run the same ones, so its roundings do not change from
// run to run either. Other sizes come from damaged or unusual files: they are estimated, and their plans belong to
// the buffer, so that a stream of odd sizes neither piles up plans nor spends seconds measuring.
bool isSmooth(std::uint64_t n)
{
    for (const std::uint64_t p : {2u, 3u, 5u}) {
        while (n % p == 0)
            n /= p;
    }
    return n == 1;
}

void destroyPlans(FftPlanPair &pair);

// limitSeconds bounds each plan's measuring (none when negative); *cutShort tells whether either reached it.
FftPlanPair makePlans(int n, unsigned flags, double limitSeconds = -1.0, bool *cutShort = nullptr)
{
    // Plan on scratch areas of the alignment fftwf_malloc gives, which is what execution will check.
    float *real = fftwf_alloc_real(static_cast<size_t>(n));
    fftwf_complex *complex = fftwf_alloc_complex(static_cast<size_t>(n / 2 + 1));
    FftPlanPair pair;
    fftwf_set_timelimit(limitSeconds);
    QElapsedTimer planning;
    const auto reachedLimit = [&] {
        return limitSeconds >= 0 && planning.nsecsElapsed() >= qint64(limitSeconds * 1e9);
    };
    bool reached = false;
    if (real && complex) {
        planning.start();
        pair.forward = fftwf_plan_dft_r2c_1d(n, real, complex, flags | FFTW_PRESERVE_INPUT);
        reached = reachedLimit();
        planning.start();
        pair.backward = fftwf_plan_dft_c2r_1d(n, complex, real, flags);
        reached = reached || reachedLimit();
    }
    if (cutShort)
        *cutShort = reached;
    fftwf_free(real);
    fftwf_free(complex);
    if (!pair.forward || !pair.backward) {
        destroyPlans(pair);
        throw std::runtime_error("FftBuffer: no transform plan for " + std::to_string(n) + " samples");
    }
    return pair;
}

// Called under the planner lock.
void destroyPlans(FftPlanPair &pair)
{
    if (pair.forward)
        fftwf_destroy_plan(pair.forward);
    if (pair.backward)
        fftwf_destroy_plan(pair.backward);
    pair = FftPlanPair();
}

// Bounds the measuring of each plan; the system's largest grids measure well within the default on a quiet machine.
// Set under the planner lock.
double measureTimeLimitSeconds = FftBuffer::DefaultMeasureTimeLimitSeconds;

const char WisdomMagic[] = "quorlin-fftw-wisdom";
// Far above what the plans of a few sizes need; a larger file is not read.
constexpr qint64 MaxWisdomBytes = 4 * 1024 * 1024;

QByteArray wisdomDigest(const QByteArray &wisdom)
{
    return QCryptographicHash::hash(wisdom, QCryptographicHash::Sha256).toHex();
}

bool isHexWord(const QByteArray &token, quint32 *value)
{
    if (token.size() < 3 || token.size() > 10 || !token.startsWith("#x"))
        return false;
    bool ok = false;
    *value = token.mid(2).toUInt(&ok, 16);
    return ok && std::all_of(token.begin() + 2, token.end(), [](char c) { return std::isxdigit(uchar(c)) != 0; });
}

// FFTW's text in the form FFTW writes it. FFTW's importer stops the process (a failed assertion) on an entry whose
// flags do not fit its bit fields, so the text is checked before FFTW sees it: a header line, entries of a solver
// name, its registration number and seven hex words, and the closing line. The flags must fit in 20, 20 and
// 9 bits.
bool isWellFormedFftwWisdom(const QByteArray &wisdom)
{
    QList<QByteArray> lines = wisdom.split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() < 2 || lines.last() != ")")
        return false;
    const QList<QByteArray> header = lines.first().split(' ');
    quint32 word = 0;
    if (header.size() != 6 || !header[0].startsWith("(fftw-") || header[1] != "fftwf_wisdom"
        || !std::all_of(header.begin() + 2, header.end(), [&](const QByteArray &t) { return isHexWord(t, &word); }))
        return false;
    constexpr quint32 FlagLimits[] = {1u << 20, 1u << 20, 1u << 9};
    for (int i = 1; i < lines.size() - 1; ++i) {
        const QByteArray entry = lines[i].trimmed();
        if (!entry.startsWith('(') || !entry.endsWith(')'))
            return false;
        const QList<QByteArray> tokens = entry.mid(1, entry.size() - 2).split(' ');
        if (tokens.size() != 9 || tokens[0].isEmpty() || tokens[0].size() > 64
            || !std::all_of(tokens[0].begin(), tokens[0].end(),
                            [](char c) { return std::isalnum(uchar(c)) != 0 || c == '_'; }))
            return false;
        bool ok = false;
        tokens[1].toInt(&ok, 10);
        if (!ok || tokens[1].size() > 10)
            return false;
        for (int t = 2; t < 9; ++t) {
            if (!isHexWord(tokens[t], &word) || (t < 5 && word >= FlagLimits[t - 2]))
                return false;
        }
    }
    return true;
}

// Called under the planner lock.
bool importWisdom(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (file.size() > MaxWisdomBytes) {
        qWarning().noquote() << "Ignoring FFT wisdom that is too large:" << path;
        return false;
    }
    const QByteArray content = file.readAll();
    // First line: magic, FFTW version and digest of the rest, which is FFTW's own text.
    const int newline = content.indexOf('\n');
    const QList<QByteArray> header = content.left(newline).split(' ');
    const QByteArray wisdom = content.mid(newline + 1);
    if (newline < 0 || header.size() != 3 || header[0] != WisdomMagic || header[1] != QByteArray(fftwf_version)
        || header[2] != wisdomDigest(wisdom) || wisdom.contains('\0') || !isWellFormedFftwWisdom(wisdom)) {
        qWarning().noquote() << "Ignoring FFT wisdom that is damaged or from another FFTW version:" << path;
        return false;
    }
    // FFTW parses the text again and keeps what it had when it refuses any of it.
    if (fftwf_import_wisdom_from_string(wisdom.constData()) == 0) {
        qWarning().noquote() << "Ignoring FFT wisdom that FFTW does not accept:" << path;
        return false;
    }
    return true;
}

// Called under the planner lock.
bool exportWisdom(const QString &path)
{
    char *text = fftwf_export_wisdom_to_string();
    if (!text)
        return false;
    const QByteArray wisdom(text);
    fftwf_free(text);
    QDir().mkpath(QFileInfo(path).absolutePath());
    // A save cut short (a full disk) keeps the wisdom kept before.
    return FileSaver::save(path, QByteArray(WisdomMagic) + ' ' + QByteArray(fftwf_version) + ' '
                                     + wisdomDigest(wisdom) + '\n' + wisdom);
}

FftPlanPair sharedPlansFor(int n)
{
    // Never destroyed: a buffer living in another static object may still run its plans at exit.
    static auto *plans = new std::map<int, FftPlanPair>;
    const auto found = plans->find(n);
    if (found != plans->end())
        return found->second;
    static bool wisdomRead = false;
    if (!wisdomRead) {
        wisdomRead = true;
        importWisdom(FftBuffer::wisdomFilePath());
    }
    char *before = fftwf_export_wisdom_to_string();
    bool cutShort = false;
    const FftPlanPair pair = makePlans(n, FFTW_MEASURE, measureTimeLimitSeconds, &cutShort);
    plans->emplace(n, pair);
    const QString path = FftBuffer::wisdomFilePath();
    if (cutShort) {
        // The planner stopped measuring at the limit (a busy machine) and took what it had, often a far slower
        // plan. It serves this run, but its wisdom would make every later run take it at once: forget it.
        qWarning().noquote() << "FFT planning for" << n << "samples reached its time limit; its plan is not kept";
        if (before) {
            fftwf_forget_wisdom();
            fftwf_import_wisdom_from_string(before);
        }
    } else {
        // Only measuring adds wisdom; a size the file already knew leaves it as it was, unless the file is gone.
        char *after = fftwf_export_wisdom_to_string();
        if (before && after && (std::strcmp(before, after) != 0 || !QFile::exists(path))) {
            // Another running instance may have saved what it learnt since this one read the file: keep it.
            importWisdom(path);
            if (!exportWisdom(path))
                qWarning().noquote() << "Could not write FFT wisdom to" << path;
        }
        fftwf_free(after);
    }
    fftwf_free(before);
    return pair;
}

} // namespace

struct FftBuffer::Areas
{
    FftPlanPair plans;
    bool ownsPlans = false;
    float *time = nullptr;
    fftwf_complex *spectrum = nullptr;

    ~Areas()
    {
        fftwf_free(time);
        fftwf_free(spectrum);
        if (ownsPlans) {
            std::lock_guard<std::mutex> lock(plannerMutex());
            destroyPlans(plans);
        }
    }
};

FftBuffer::FftBuffer(std::uint64_t nBins)
    : m_nBins(nBins)
{
    // FFTW counts samples in int.
    if (nBins < 2 || nBins > static_cast<std::uint64_t>(std::numeric_limits<int>::max() / 2))
        throw std::invalid_argument("FftBuffer: unsupported number of bins " + std::to_string(nBins));
    const int n = static_cast<int>(nTimeSamples());
    m_areas = std::make_unique<Areas>();
    {
        std::lock_guard<std::mutex> lock(plannerMutex());
        m_areas->ownsPlans = !isSmooth(static_cast<std::uint64_t>(n));
        m_areas->plans = m_areas->ownsPlans ? makePlans(n, FFTW_ESTIMATE) : sharedPlansFor(n);
    }
    m_areas->time = fftwf_alloc_real(static_cast<size_t>(n));
    m_areas->spectrum = fftwf_alloc_complex(static_cast<size_t>(nBins));
    if (!m_areas->time || !m_areas->spectrum)
        throw std::bad_alloc();
}

FftBuffer::~FftBuffer() = default;

QString FftBuffer::wisdomFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/fftw-wisdom");
}

bool FftBuffer::loadWisdom(const QString &path)
{
    std::lock_guard<std::mutex> lock(plannerMutex());
    return importWisdom(path);
}

void FftBuffer::setMeasureTimeLimit(double seconds)
{
    std::lock_guard<std::mutex> lock(plannerMutex());
    measureTimeLimitSeconds = seconds;
}

bool FftBuffer::saveWisdom(const QString &path)
{
    std::lock_guard<std::mutex> lock(plannerMutex());
    return exportWisdom(path);
}

namespace {

// New-array execution needs arrays aligned as those the plans were made on (fftwf_malloc's alignment).
bool isAligned(const void *p)
{
    return fftwf_alignment_of(static_cast<float *>(const_cast<void *>(p))) == 0;
}

} // namespace

arma::cx_fvec FftBuffer::rfft(const arma::fvec &x) const
{
    const std::uint64_t n = nTimeSamples();
    if (x.n_elem < n)
        throw std::length_error("FftBuffer::rfft: " + std::to_string(x.n_elem) + " samples given, " + std::to_string(n)
                                + " needed");
    // Armadillo's memory is usually aligned enough to transform in place of the copies: the forward plan
    // preserves its input, and std::complex<float> is laid out as fftwf_complex.
    float *in = m_areas->time;
    if (isAligned(x.memptr()))
        in = const_cast<float *>(x.memptr());
    else
        std::copy(x.memptr(), x.memptr() + n, m_areas->time);

    // Not zero-filled first: the transform writes every value.
    arma::cx_fvec result(m_nBins, arma::fill::none);
    auto *out = reinterpret_cast<fftwf_complex *>(result.memptr());
    if (isAligned(out)) {
        fftwf_execute_dft_r2c(m_areas->plans.forward, in, out);
    } else {
        fftwf_execute_dft_r2c(m_areas->plans.forward, in, m_areas->spectrum);
        std::memcpy(out, m_areas->spectrum, m_nBins * sizeof(fftwf_complex));
    }
    // The transform of real data has real end bins; say so exactly rather than leave rounding noise.
    result[0].imag(0.0f);
    result[m_nBins - 1].imag(0.0f);
    return result;
}

arma::fvec FftBuffer::irfft(const arma::cx_fvec &spectrum) const
{
    if (spectrum.n_elem != m_nBins)
        throw std::length_error("FftBuffer::irfft: " + std::to_string(spectrum.n_elem) + " bins given, "
                                + std::to_string(m_nBins) + " needed");
    // The backward transform destroys its input: always work on the buffer's own copy.
    const auto *in = reinterpret_cast<const fftwf_complex *>(spectrum.memptr());
    std::memcpy(m_areas->spectrum, in, m_nBins * sizeof(fftwf_complex));
    m_areas->spectrum[0][1] = 0.0f;
    m_areas->spectrum[m_nBins - 1][1] = 0.0f;

    const std::uint64_t n = nTimeSamples();
    arma::fvec result(n, arma::fill::none);
    float *out = isAligned(result.memptr()) ? result.memptr() : m_areas->time;
    fftwf_execute_dft_c2r(m_areas->plans.backward, m_areas->spectrum, out);
    const float scale = static_cast<float>(n);
    float *values = result.memptr();
    if ((n & (n - 1)) == 0) {
        // 1/N is exact for a power of two, so multiplying gives the same floats as dividing, several times faster.
        const float inverse = 1.0f / scale;
        for (std::uint64_t t = 0; t < n; ++t)
            values[t] = out[t] * inverse;
    } else {
        for (std::uint64_t t = 0; t < n; ++t)
            values[t] = out[t] / scale;
    }
    return result;
}

} // namespace QelAlgo
