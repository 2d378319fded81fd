#include "excitationspectrumrepo.h"

#include "algo/spkreader.h"

#include <cmath>

namespace {

// Refuses a spectrum the prediction cannot play: it evaluates the input signal on its own grid up to the Nyquist
// frequency and scales it to the voltage by its energy. Taken in, such a spectrum would fail every build, or make
// every level not a number.
void checkPlayable(const QelAlgo::ExcitationSpectrum &spectrum)
{
    const QelAlgo::SamplingMetaData &grid = spectrum.grid();
    if (!(std::isfinite(grid.omegaStep) && grid.omegaStep > 0.0))
        throw SpkReadError("The spectrum has no usable grid.");
    const QelAlgo::SamplingMetaData prediction;
    const double highest = prediction.omegaStep * double(prediction.nSamples() - 1);
    if (std::round(highest / grid.omegaStep) >= double(grid.nSamples()))
        throw SpkReadError(
            QStringLiteral("The spectrum does not reach %1 Hz.").arg(prediction.sampleRate / 2.0).toStdString());
    if (!std::isfinite(spectrum.energy()))
        throw SpkReadError("The spectrum holds values that are no numbers.");
    if (spectrum.energy() <= 0.0)
        throw SpkReadError("The spectrum has no energy.");
}

} // namespace

ExcitationSpectrumRepo::ExcitationSpectrumRepo(const QString &folder)
    : m_folder(folder)
{
    add(QStringLiteral("EIA 426b"), QStringLiteral("eia-426b-6s-48khz.spk"));
    add(QStringLiteral("IEC 268-1 progr"), QStringLiteral("iec268-1-48khz.spk"));
    add(QStringLiteral("IEC 268-16 female"), QStringLiteral("spw60268-48khz.spk"));
    add(QStringLiteral("IEC 268-16 male"), QStringLiteral("spm60286-48khz.spk"));
    add(QStringLiteral("Pink Noise"), QStringLiteral("noi18pnk-48khz-ls20hz.spk"));
}

ExcitationSpectrumRepo::~ExcitationSpectrumRepo() = default;

std::vector<int> ExcitationSpectrumRepo::availableIds() const
{
    return {0, 1, 2, 3, 4};
}

const QelAlgo::ExcitationSpectrum &ExcitationSpectrumRepo::spectrum(int id) const
{
    return *m_spectra.at(static_cast<std::size_t>(id));
}

void ExcitationSpectrumRepo::add(const QString &name, const QString &fileName)
{
    m_names.append(name);
    const QString path = m_folder.absoluteFilePath(fileName);
    try {
        auto spectrum = std::make_unique<QelAlgo::ExcitationSpectrum>(path);
        checkPlayable(*spectrum);
        m_spectra.push_back(std::move(spectrum));
    } catch (const SpkReadError &e) {
        // The user has to be told which file of the installation is missing or damaged.
        const QString reason = QString::fromUtf8(e.what());
        if (reason.contains(path))
            throw;
        throw SpkReadError(QStringLiteral("%1 (%2)").arg(reason, QDir::toNativeSeparators(path)).toStdString());
    }
}
