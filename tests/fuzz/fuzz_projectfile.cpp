// Reads arbitrary bytes as a developer project or DDD file: judged by verifyFile, browsed read-only (models, DDD
// signature) and opened into a working project. Whatever the file holds, nothing crashes, and a file that cannot be
// opened leaves the working project as it was.
#include "preset/devicepreset.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "zubdeveloper/project/dbmanager.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"

#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdint>
#include <memory>

using FuzzSupport::check;

namespace {

QString rowsOf(DbManager &project)
{
    QSqlQuery query(project.database());
    QString rows;
    for (const char *table : {"presets", "measurements", "extra_measurements", "demo_devices", "project_settings"}) {
        query.exec(QStringLiteral("SELECT count(*) FROM %1;").arg(QLatin1String(table)));
        rows += query.next() ? query.value(0).toString() : QStringLiteral("-");
        rows += QLatin1Char(' ');
    }
    return rows;
}

struct Fixture
{
    Fixture()
        : repo(QStringLiteral(":/config"), QStringLiteral(":/vk5config"), QStringLiteral(":/dolkconfig"),
               QStringLiteral(":/userconfig"), QStringLiteral(":/vmconfig"))
    {
        qputenv("HOME", QFile::encodeName(home.path()));
        QStandardPaths::setTestModeEnabled(true);
        working = DbManager::makeProjectDbManager(&repo);
        workingRows = rowsOf(*working);
    }

    QTemporaryDir home;
    ZUBDeviceConfigRepo repo;
    std::unique_ptr<DbManager> working;
    // The working project's row counts, counted again only when a read changed them.
    QString workingRows;
};

Fixture *fixture = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::silenceLogging();
    static QCoreApplication app(*argc, *argv);
    fixture = new Fixture;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QString path = fixture->home.filePath(QStringLiteral("input.zubp"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            return 0;
    }

    const DbManager::FileInfo info = DbManager::verifyFile(&fixture->repo, path);
    {
        std::unique_ptr<DbManager> view = DbManager::makeReadonlyDbManager(&fixture->repo, path);
        check(view->fileState() == info.state);
        if (view->presetListModel()) {
            view->verifyDddSignature();
            for (int row = 0; row < view->presetListModel()->rowCount(); ++row)
                view->presetListModel()->preset(row, true);
        }
    }

    DbManager &working = *fixture->working;
    if (working.readProject(path))
        fixture->workingRows = rowsOf(working);
    else
        check(rowsOf(working) == fixture->workingRows);
    working.reloadModels();
    check(working.fileState() == DbManager::FileState::Ok || working.fileState() == DbManager::FileState::PresetsUnreadable);
    QFile::remove(path);
    return 0;
}
