#pragma once

#include "sql/sqlsingeltontable.h"

#include <QString>
#include <QStringList>

#include <memory>

class ExcitationSpectrumRepo;

namespace QelAlgo {
class ExcitationSpectrum;
}

// The one row of settings of a designer project (table "scenario"): name, description, file version, the conditions
// of the prediction and the colour counter of new listener objects. Owns the catalogue of excitation spectra the
// row's "excitation_spectrum" indexes.
class Scenario : public SqlSingeltonTable
{
    Q_OBJECT
public:
    static constexpr int DefaultExcitationSpectrum = 4;

    // Reads the excitation spectra (ExcitationSpectrumRepo throws SpkReadError when one is missing or damaged);
    // reads nothing from the database.
    explicit Scenario(const QSqlDatabase &db, QObject *parent = nullptr);
    ~Scenario() override;

    static QStringList basicColumns();

    // The folder of the excitation spectra unless one was set: "excitation_spectra" next to the application, else in
    // the application's data locations.
    static QString excitationSpectraFolder();
    // Where scenario rows made from now on read their spectra; empty restores the folder next to the application.
    static void setExcitationSpectraFolder(const QString &folder);

    // Whether a stored "excitation_spectrum" value names a spectrum of the catalogue.
    static bool isExcitationSpectrumIndex(const QVariant &stored);

    // Reads every basic column into the cache, then emits reloaded(). Throws DbSelectFailed.
    void reload();

    // The spectrum the row names; null (logged) when the stored index names none.
    const QelAlgo::ExcitationSpectrum *excitationSpectrum() const;
    const ExcitationSpectrumRepo &excitationSpectra() const { return *m_spectra; }

signals:
    void reloaded();

private:
    std::unique_ptr<ExcitationSpectrumRepo> m_spectra;
};
