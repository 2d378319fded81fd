/*
 * Holds the settings row of a project and finds the excitation spectra it refers to. The folder is
 * chosen once, when a Scenario is constructed, and the spectra are read from it then; the row's
 * own values arrive with reload. The stored index is text and is checked at each use before it
 * reaches the catalogue.
 */
#include "system/model/scenario.h"

#include "system/model/excitationspectrumrepo.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QStandardPaths>

namespace {
// Valid indexes are 0 to 4, so the default of 4 is the last one; it must stay below this count.
constexpr int SpectrumCount = 5;

// Shared by the whole process. As a local static it is made at the first call, so it can be used
// before the file-level objects of other sources exist.
QString &spectraFolderOverride()
{
    static QString folder;
    return folder;
}
} // namespace

Scenario::Scenario(const QSqlDatabase &db, QObject *parent)
    : SqlSingeltonTable(db, QStringLiteral("scenario"), parent)
    , m_spectra(std::make_unique<ExcitationSpectrumRepo>(excitationSpectraFolder()))
{
}

// Defined here because the unique_ptr needs the full type of ExcitationSpectrumRepo to delete it,
// and the header only declares the name.
Scenario::~Scenario() = default;

// The table's columns in their order, without the leading id.
QStringList Scenario::basicColumns()
{
    return {QStringLiteral("file_version"),       QStringLiteral("name"),
            QStringLiteral("description"),        QStringLiteral("temperature"),
            QStringLiteral("coherent_threshold"), QStringLiteral("excitation_spectrum"),
            QStringLiteral("system_input_voltage"), QStringLiteral("listener_colour_index")};
}

QString Scenario::excitationSpectraFolder()
{
    if (!spectraFolderOverride().isEmpty())
        return spectraFolderOverride();
    const QString name = QStringLiteral("excitation_spectra");
    const QDir beside(QCoreApplication::applicationDirPath());
    if (beside.exists(name))
        return beside.absoluteFilePath(name);
    // An installation that keeps its data apart from its programs; when neither has the folder, the error names the
    // one next to the application.
    const QString installed
        = QStandardPaths::locate(QStandardPaths::AppDataLocation, name, QStandardPaths::LocateDirectory);
    return installed.isEmpty() ? beside.absoluteFilePath(name) : installed;
}

void Scenario::setExcitationSpectraFolder(const QString &folder)
{
    spectraFolderOverride() = folder;
}

// The column is text, so the value is parsed: " 3 " passes, while "5", "-1", "2.5" and an empty
// text do not.
bool Scenario::isExcitationSpectrumIndex(const QVariant &stored)
{
    bool ok = false;
    const int index = stored.toString().trimmed().toInt(&ok);
    return ok && index >= 0 && index < SpectrumCount;
}

// A failed read throws before the signal, so reloaded() is emitted only after a successful one.
void Scenario::reload()
{
    cacheOrThrow(basicColumns());
    emit reloaded();
}

const QelAlgo::ExcitationSpectrum *Scenario::excitationSpectrum() const
{
    const QVariant stored = get(QStringLiteral("excitation_spectrum"));
    // The check has to come first: toInt gives 0 for an unreadable text, which would quietly pick
    // the first spectrum. The result points into the catalogue of this object, so callers must not
    // delete it or keep it longer than the Scenario.
    if (!isExcitationSpectrumIndex(stored)) {
        qWarning() << "No excitation spectrum has the index" << stored;
        return nullptr;
    }
    return &m_spectra->spectrum(stored.toString().trimmed().toInt());
}
