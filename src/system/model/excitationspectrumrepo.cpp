#include "excitationspectrumrepo.h"

#include "algo/spkreader.h"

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
        m_spectra.push_back(std::make_unique<QelAlgo::ExcitationSpectrum>(path));
    } catch (const SpkReadError &e) {
        // The user has to be told which file of the installation is missing or damaged.
        const QString reason = QString::fromUtf8(e.what());
        if (reason.contains(path))
            throw;
        throw SpkReadError(QStringLiteral("%1 (%2)").arg(reason, QDir::toNativeSeparators(path)).toStdString());
    }
}
