// Runs one operation on the developer's working project database, as the application does, and can stop inside it:
//
//     projectdbwriter [--stop-at N] ORGANISATION APPLICATION OPERATION [FILE]
//
// ORGANISATION and APPLICATION name the application whose data folder (in the standard paths' test mode, below
// $HOME) holds the working project. Operations:
//     open          open the working project, creating or migrating it
//     read FILE     open the working project, then load the project file into it
//     clear         open the working project, then empty it (new project)
//     save FILE     open the working project, then save it into the file
//     rename        open the working project, then store its first preset again under another name
//
// File operations are counted from the start of the operation ("open" counts its opening, the others only what
// follows it). With --stop-at N the program prints "stopped" before the N-th and waits to be killed; otherwise it
// prints "done", the number of file operations and the operation's result ("ok" or "failed"). The crash tests end
// it with SIGKILL at chosen operations and look at what is left on disk.

#include "stoppointvfs.h"

#include "preset/devicepreset.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "zubdeveloper/project/dbmanager.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QStringList>

#include <cstdio>
#include <memory>

namespace {

int usage()
{
    std::fputs("usage: projectdbwriter [--stop-at N] ORGANISATION APPLICATION open|read FILE|clear|save FILE|rename\n",
               stderr);
    return 2;
}

bool renameFirstPreset(DbManager &project)
{
    PresetListSqlModel *presets = project.presetListModel();
    std::unique_ptr<DevicePreset> preset = presets ? presets->preset(0, false) : nullptr;
    if (!preset)
        return false;
    preset->setName(preset->getName() + QStringLiteral(" (renamed)"));
    return presets->savePresetToRow(0, preset.get());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    quint64 stopAt = 0;
    if (args.size() >= 2 && args.at(0) == QLatin1String("--stop-at")) {
        stopAt = args.at(1).toULongLong();
        args = args.mid(2);
    }
    if (args.size() < 3)
        return usage();
    QCoreApplication::setOrganizationName(args.at(0));
    QCoreApplication::setApplicationName(args.at(1));
    const QString operation = args.at(2);
    const QString file = args.value(3);
    const bool needsFile = operation == QLatin1String("read") || operation == QLatin1String("save");
    if (needsFile == file.isEmpty())
        return usage();
    QStandardPaths::setTestModeEnabled(true);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    if (!StopPointVfs::install()) {
        std::fputs("cannot install the file system\n", stderr);
        return 1;
    }

    ZUBDeviceConfigRepo repo(QStringLiteral(":/config"), QStringLiteral(":/vk5config"), QStringLiteral(":/dolkconfig"),
                             QStringLiteral(":/userconfig"), QStringLiteral(":/vmconfig"));
    const bool opening = operation == QLatin1String("open");
    if (opening)
        StopPointVfs::arm(stopAt);
    std::unique_ptr<DbManager> project = DbManager::makeProjectDbManager(&repo);
    bool result = project->fileState() == DbManager::FileState::Ok;
    if (!opening) {
        StopPointVfs::arm(stopAt);
        if (operation == QLatin1String("read"))
            result = project->readProject(file);
        else if (operation == QLatin1String("clear"))
            result = project->clearDb();
        else if (operation == QLatin1String("save"))
            result = project->writeProject(file);
        else if (operation == QLatin1String("rename"))
            result = renameFirstPreset(*project);
        else
            return usage();
    }
    project.reset();
    std::printf("done %llu %s\n", static_cast<unsigned long long>(StopPointVfs::count()), result ? "ok" : "failed");
    return 0;
}
