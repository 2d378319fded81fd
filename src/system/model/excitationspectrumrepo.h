#pragma once

#include "algo/excitationspectrum.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// The fixed catalogue of test signals a loudspeaker system can be driven with. The id of a spectrum is its position
// in the catalogue; all files are read when the repository is made.
class ExcitationSpectrumRepo
{
public:
    // Reads the five spectrum files of the folder; SpkReadError naming the file leaves the constructor for a missing
    // or damaged file and for a spectrum the prediction cannot play (one that stops below 24 kHz, has no energy or
    // holds values that are no numbers).
    explicit ExcitationSpectrumRepo(const QString &folder);
    ~ExcitationSpectrumRepo();
    ExcitationSpectrumRepo(const ExcitationSpectrumRepo &) = delete;
    ExcitationSpectrumRepo &operator=(const ExcitationSpectrumRepo &) = delete;

    // Always 0 to 4.
    std::vector<int> availableIds() const;
    QStringList names() const { return m_names; }
    // std::out_of_range for an id outside the catalogue (a damaged stored value).
    const QelAlgo::ExcitationSpectrum &spectrum(int id) const;

private:
    void add(const QString &name, const QString &fileName);

    QDir m_folder;
    QStringList m_names;
    std::vector<std::unique_ptr<QelAlgo::ExcitationSpectrum>> m_spectra;
};
