// Reads arbitrary bytes as a designer project file: judged by a read-only manager and, when the judgement lets it,
// read into the working project. Whatever the file holds, nothing crashes; a file that cannot be read leaves the
// working project as it was, and one that was read leaves it complete and consistent.
#include "presetlogic/zubdeviceconfigrepo.h"
#include "system/library/speakerlibrarymodel.h"
#include "system/model/scenario.h"
#include "system/model/scenariodbmanager.h"

#include "fuzzsupport.h"

#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

using FuzzSupport::check;

namespace {

// Built once and shared by the inputs of a run. Members initialise in declaration order, so home
// must stand before library, whose folder lies inside it.
struct Fixture
{
    Fixture()
        : repo(QStringLiteral(":/config"), QStringLiteral(":/vk5config"), QStringLiteral(":/dolkconfig"),
               QStringLiteral(":/userconfig"), QStringLiteral(":/vmconfig"))
        , library(QDir(home.filePath(QStringLiteral("library"))))
    {
        // Both settings must be in place before the project manager is made, so that standard
        // paths looked up from then on avoid the user's own folders.
        qputenv("HOME", QFile::encodeName(home.path()));
        QStandardPaths::setTestModeEnabled(true);
        Scenario::setExcitationSpectraFolder(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR));
        working = ScenarioDbManager::makeProjectDbManager(&repo, &library);
    }

    QTemporaryDir home;
    ZUBDeviceConfigRepo repo;
    SpeakerLibraryModel library;
    ScenarioDbManager::ScenarioDbPtr working {nullptr, nullptr};
};

Fixture *fixture = nullptr;

// Joins the row counts of the listed tables into one string, such as "1 0 2 ", with "-" for a
// table whose query yields no row. Equal strings mean equal counts; cell contents are not
// compared.
QString rowsOf(ScenarioDbManager &project)
{
    QSqlQuery query(project.database());
    QString rows;
    for (const char *table : {"scenario", "dsp", "device", "device_loudspeaker_system", "line_array_component",
                              "listener_object", "listener_object_geometry", "routing", "auto_eq",
                              "auto_eq_speakers", "preset"}) {
        query.exec(QStringLiteral("SELECT count(*) FROM %1;").arg(QLatin1String(table)));
        rows += query.next() ? query.value(0).toString() : QStringLiteral("-");
        rows += QLatin1Char(' ');
    }
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::silenceLogging();
    // Listener positions draw their icons, which needs the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Static, so the application lives on through the later test calls, and made before the
    // fixture, whose project manager may need it.
    static QGuiApplication app(*argc, *argv);
    fixture = new Fixture;
    check(fixture->working->fileState() == ScenarioDbManager::Ok);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QString path = fixture->home.filePath(QStringLiteral("input.wem"));
    {
        // The inner block closes the file, which flushes the bytes before a manager opens the
        // path.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            return 0;
    }

    ScenarioDbManager::FileState state;
    {
        // The state is copied out because the view is released at the end of this block, before
        // the working project reads the same path.
        auto view = ScenarioDbManager::makeReadonlyDbManager(&fixture->repo, &fixture->library, path);
        state = view->fileState();
        if (view->initialisationStage() == 2)
            view->compileHtmlSummary();
    }
    if (state == ScenarioDbManager::Ok || state == ScenarioDbManager::Reserved) {
        ScenarioDbManager &working = *fixture->working;
        // Taken before the read, as a refused file must leave these counts unchanged.
        const QString before = rowsOf(working);
        if (working.readProject(path))
            check(working.fileState() == ScenarioDbManager::Ok);
        else
            check(rowsOf(working) == before);
        // Clears the shared project after a failed read as well, so that rows from one input do
        // not carry over to the next.
        working.clearProject();
    }
    QFile::remove(path);
    return 0;
}
