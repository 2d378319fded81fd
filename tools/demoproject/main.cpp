// Writes the demo project from which the application builds its demo device: a developer project of a four-channel
// amplifier with three presets, a model identity and a demo-device row, exported as a signed DDD file; with a second
// folder also saved there as a project file "Demo2Way-<device type id>.zubp", the DSP setup that the designer offers
// for a new amplifier.
//
//     demoproject FILE.ddd [SETUP-FOLDER]
//
// The working project it fills lives in a temporary home, so that the developer's own stays untouched.

#include "preset/devicepreset.h"
#include "preset/presetxmlreader.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "zubdeveloper/dbmanager.h"
#include "zubdeveloper/demodevicesingletontable.h"
#include "zubdeveloper/presetlistsqlmodel.h"
#include "zubdeveloper/projectsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <iterator>
#include <memory>

namespace {

constexpr int DemoDeviceType = 135;

struct DemoPreset
{
    const char *resource;
    const char *name;
};

constexpr DemoPreset DemoPresets[] = {
    {"default-zub-2way.xml", "Stage (2 way)"},
    {"default-zub-1way.xml", "Fullrange"},
    {"default-zub-3way.xml", "Install (3 way)"},
};

bool fill(DbManager &project, const ZUBDeviceConfigRepo &repo)
{
    project.setDeviceTypeId(DemoDeviceType);
    PresetListSqlModel *presets = project.presetListModel();
    for (const DemoPreset &demo : DemoPresets) {
        QFile file(QStringLiteral("://resources/presets/") + QLatin1String(demo.resource));
        const std::unique_ptr<DevicePreset> preset(PresetXmlReader::buildPreset(&file, &repo));
        if (!preset)
            return false;
        preset->setName(QLatin1String(demo.name));
        presets->addNewRow();
        if (!presets->savePresetToNewRow(QLatin1String(demo.name), preset.get()))
            return false;
    }
    project.demoDevices()->setAll(QStringLiteral("Demo A4-4000"), true, true, false);
    project.projectSettings()->setBatch({{QStringLiteral("vendor_id"), 2},
                                         {QStringLiteral("model_id"), 0x0101},
                                         {QStringLiteral("model_name"), QStringLiteral("Demo 2-Way")}});
    project.reloadModels();
    for (int row = 0; row < presets->rowCount(); ++row) {
        if (presets->presetState(row) != 0) {
            std::fprintf(stderr, "preset %s: state %d\n", qPrintable(presets->presetName(row)), presets->presetState(row));
            return false;
        }
    }
    if (presets->rowCount() != int(std::size(DemoPresets)))
        std::fprintf(stderr, "%d presets\n", presets->rowCount());
    return presets->rowCount() == int(std::size(DemoPresets)) && presets->allPresetsOkay();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2 && args.size() != 3) {
        std::fputs("usage: demoproject FILE.ddd [SETUP-FOLDER]\n", stderr);
        return 2;
    }
    const QString target = QFileInfo(args.at(1)).absoluteFilePath();
    // The designer reads the device type from the name of a setup.
    const QString setup = args.size() == 3
        ? QDir(args.at(2)).absoluteFilePath(QStringLiteral("Demo2Way-%1.zubp").arg(DemoDeviceType))
        : QString();
    if (qEnvironmentVariableIsEmpty("DEMOPROJECT_DEBUG"))
        QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QTemporaryDir home;
    if (!home.isValid() || !QDir().mkpath(QFileInfo(target).absolutePath())
        || (!setup.isEmpty() && !QDir().mkpath(QFileInfo(setup).absolutePath()))) {
        std::fputs("cannot create the folders\n", stderr);
        return 1;
    }
    qputenv("HOME", QFile::encodeName(home.path()));
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("ZENK"));
    QCoreApplication::setApplicationName(QStringLiteral("demoproject"));

    ZUBDeviceConfigRepo repo(QStringLiteral(":/config"), QStringLiteral(":/vk5config"), QStringLiteral(":/dolkconfig"),
                             QStringLiteral(":/userconfig"), QStringLiteral(":/vmconfig"));
    std::unique_ptr<DbManager> project = DbManager::makeProjectDbManager(&repo);
    if (project->fileState() != DbManager::FileState::Ok || !fill(*project, repo)) {
        std::fputs("cannot fill the demo project\n", stderr);
        return 1;
    }
    if (!project->exportProject(target)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
        return 1;
    }
    if (!setup.isEmpty() && !project->writeProject(setup)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(setup));
        return 1;
    }
    return 0;
}
