// Writes demo content with the application's own project code:
//
//     demoproject FILE.ddd [SETUP-FOLDER]       the DDD from which the application builds its demo device: a
//                                               developer project of a four-channel amplifier with three presets, a
//                                               model identity and a demo-device row; with a SETUP-FOLDER the same
//                                               project is also saved there as "Demo2Way-<device type id>.zubp", the
//                                               DSP setup that the designer offers for a new amplifier
//     demoproject --developer FILE.zubp         that developer project with a woofer and a tweeter measurement,
//                                               which the two-way preset's outputs use; a FILE.ddd gets it exported
//     demoproject --designer FILE.wem FOLDER    a designer project with a hanging line array over an audience area,
//                                               and in FOLDER the speaker definition "demo.wox" it is built from
//
// The working projects it fills live in a temporary home, so that the developer's own stay untouched.

#include "preset/devicepreset.h"
#include "preset/presetxmlreader.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "support/woxarchivewriter.h"
#include "system/library/speakerlibrarymodel.h"
#include "system/model/devicesmodel.h"
#include "system/model/listenerobject.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/scenario.h"
#include "system/model/scenariodbmanager.h"
#include "zubdeveloper/project/dbmanager.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"
#include "zubdeveloper/project/demodevicesingletontable.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/projectsettings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <complex>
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

// A loudspeaker driver as a measurement would show it: second-order high- and low-pass roll-offs around its band, a
// level and the flight time of a measuring distance.
struct Driver
{
    const char *name;
    double highPassHz;
    double lowPassHz;
    double levelDb;
    double delayMs;
};

constexpr Driver Drivers[] = {
    {"Woofer 12in", 45.0, 2200.0, 0.0, 2.9},
    {"Tweeter 1.4in", 1100.0, 22000.0, 4.0, 2.95},
};

QelAlgo::ComplexCurve measuredDriver(const Driver &driver)
{
    const QelAlgo::SamplingMetaData grid;
    QelAlgo::ComplexFloatVector values(int(grid.nSamples()));
    const double q = M_SQRT1_2;
    const double gain = std::pow(10.0, driver.levelDb / 20.0);
    for (int k = 0; k < values.size(); ++k) {
        const double f = k * grid.sampleRate / 2.0 / double(grid.nSamples() - 1);
        const std::complex<double> sh(0.0, f / driver.highPassHz);
        const std::complex<double> sl(0.0, f / driver.lowPassHz);
        const std::complex<double> highPass = sh * sh / (sh * sh + sh / q + 1.0);
        const std::complex<double> lowPass = 1.0 / (sl * sl + sl / q + 1.0);
        const std::complex<double> flight = std::polar(1.0, -2.0 * M_PI * f * driver.delayMs / 1000.0);
        values[k] = std::complex<float>(gain * highPass * lowPass * flight);
    }
    return {values, grid};
}

bool fillDemoPresets(DbManager &project, const ZUBDeviceConfigRepo &repo)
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
            std::fprintf(stderr, "preset %s: state %d\n", qPrintable(presets->presetName(row)),
                         presets->presetState(row));
            return false;
        }
    }
    if (presets->rowCount() != int(std::size(DemoPresets)))
        std::fprintf(stderr, "%d presets\n", presets->rowCount());
    return presets->rowCount() == int(std::size(DemoPresets)) && presets->allPresetsOkay();
}

// The two drivers measured, and the two-way preset's outputs (low, high) set to their measurements and left to the
// user's control.
bool addMeasurements(DbManager &project)
{
    DefaultFlatMeasurementListModel *measurements = project.measurementModel();
    QList<int> ids;
    for (const Driver &driver : Drivers) {
        const int row = measurements->addMeasurement(QLatin1String(driver.name), measuredDriver(driver));
        if (row < 0)
            return false;
        ids.append(measurements->record(row).value(QStringLiteral("id")).toInt());
    }
    PresetListSqlModel *presets = project.presetListModel();
    std::unique_ptr<DevicePreset> twoWay(presets->presetRef(0)->clone());
    for (int output = 0; output < ids.size(); ++output) {
        TreeItem *item = twoWay->outputItem(output);
        // The user of the amplifier may set the level of each way.
        if (!item || !item->setChildDataFromVariant(TuvTags::MeasurementId, ids.at(output))
            || !item->setChildDataFromVariant(TuvTags::IsSpecial, true))
            return false;
    }
    if (!presets->savePresetToRow(0, twoWay.get()))
        return false;
    // As the developer window does when it opens the project: the presets arrive as it would leave them.
    presets->tryRepairListedPresetErrors();
    return true;
}

// A two-way cabinet that hangs from a frame at 0 to 10 degrees of splay, drawn as a box 0.6 m deep and 0.35 m tall.
void writeSpeakerDefinition(const QString &path)
{
    using W = WoxArchiveWriter;
    W writer;
    writer.addEntry(QStringLiteral("cab.json"),
                    R"({"format_version": 1, "edges": [)"
                    R"([[0,-0.3,0],[0.6,-0.3,0]],[[0.6,-0.3,0],[0.6,-0.3,-0.35]],[[0.6,-0.3,-0.35],[0,-0.3,-0.35]],)"
                    R"([[0,-0.3,-0.35],[0,-0.3,0]],[[0,0.3,0],[0.6,0.3,0]],[[0.6,0.3,0],[0.6,0.3,-0.35]],)"
                    R"([[0.6,0.3,-0.35],[0,0.3,-0.35]],[[0,0.3,-0.35],[0,0.3,0]]]})");
    // A grid of 11.7 Hz: the spectra reach down to the low frequencies.
    const QelAlgo::SamplingMetaData grid(48000, 2049);
    writer.addSpk(QStringLiteral("flat.spk"), {W::constantChannel(1.0f, grid)}, grid);
    QJsonArray angles;
    for (int k = 0; k <= 10; ++k)
        angles << k;
    const QJsonArray toCabinet {QJsonObject {{"to", "DLA12"}, {"allowed_angles", angles}}};
    const auto iir = [](const char *id, int type) {
        return QJsonObject {{"filter_id", id}, {"strategy", "iir"},        {"type", type},
                            {"freq", 1200.0},  {"char", "linkwitz-riley"}, {"order", 4}};
    };
    QJsonObject high = W::pistonElement(QStringLiteral("flat.spk"), {QStringLiteral("hp")}, 0.04);
    high.insert("position", QJsonArray {0.0, 0.0, -0.1});
    QJsonObject cabinet = W::component(
        QStringLiteral("DLA12"), {W::pistonElement(QStringLiteral("flat.spk"), {QStringLiteral("lp")}, 0.15), high},
        {QStringLiteral("Normal")});
    cabinet.insert("name", "DLA12 Line Array Module");
    cabinet.insert("next_pivot", QJsonArray {0.0, 0.0, -0.35});
    cabinet.insert("reference_point", QJsonArray {0.0, 0.0, -0.175});
    cabinet.insert("connections", toCabinet);
    QJsonObject frame = W::frame(QStringLiteral("DFR"));
    frame.insert("name", "DFR Flying Frame");
    frame.insert("pin_points",
                 QJsonArray {QJsonArray {0.0, 0.0, 0.1}, QJsonArray {0.3, 0.0, 0.1}, QJsonArray {0.6, 0.0, 0.1}});
    frame.insert("gravity_centre", QJsonArray {0.3, 0.0, 0.0});
    frame.insert("connections", toCabinet);
    const QJsonObject array {{"speaker_system_id", "DLA"},      {"name", "DLA Line Array"},
                             {"manufacturer", "Demo"},          {"system_category", 0},
                             {"n_max_components", 16},          {"n_default_components", 8},
                             {"frame_ids", QJsonArray {"DFR"}}, {"component_ids", QJsonArray {"DLA12"}}};
    QJsonObject document
        = W::definition(QStringLiteral("demo"), {cabinet}, {iir("lp", 0), iir("hp", 1)}, {}, {frame}, {array});
    document.insert("name", "Demo Speakers");
    document.insert("vendor_id", 1);
    writer.setDocument(document);
    if (!writer.write(path))
        throw std::runtime_error("cannot write the speaker definition");
}

// The array hangs 8 m high and splays down over a 24 m by 18 m audience area in front of it.
bool fillDesignerProject(ScenarioDbManager &project)
{
    DevicesModel *devices = project.devicesModel();
    const int arrayId = devices->addSpeakerSystem(QStringLiteral("DLA"), QStringLiteral("Main Array"));
    auto *array = qobject_cast<LoudspeakerSystemObject *>(devices->deviceObject(devices->rowById(arrayId)));
    ListenerObjectsModel *listeners = project.listenerObjectsModel();
    const int areaId = listeners->addListenerObject(1);
    ListenerObject *area = listeners->listenerObject(listeners->rowById(areaId));
    if (!array || !area)
        return false;
    array->set(QStringLiteral("ls.pos_z"), 8.0);
    const QVector<LoudspeakerComponentObject *> components = array->components();
    bool saved = true;
    for (int c = 1; c < components.size(); ++c) {
        components.at(c)->set(QStringLiteral("mount_angle"), c < 4 ? 1.0 : 2.0 * (c - 3));
        saved = components.at(c)->flush() && saved;
    }
    area->set(QStringLiteral("pos_x"), 4.0);
    area->set(QStringLiteral("rect.pos_x"), 24.0);
    area->set(QStringLiteral("rect.pos_y"), 18.0);
    return saved && array->flush() && area->flush()
        && project.scenario()->set(QStringLiteral("name"), QStringLiteral("Demo Hall"));
}

// The demo presets in a working project, with the measurements when asked; exported as DDD to a ".ddd" file,
// otherwise written as a project file.
int writeDeveloperProject(ZUBDeviceConfigRepo &repo, const QString &target, bool withMeasurements,
                          const QString &setup)
{
    std::unique_ptr<DbManager> project = DbManager::makeProjectDbManager(&repo);
    if (project->fileState() != DbManager::FileState::Ok || !fillDemoPresets(*project, repo)
        || (withMeasurements && !addMeasurements(*project))) {
        std::fputs("cannot fill the developer project\n", stderr);
        return 1;
    }
    const bool ddd = target.endsWith(QLatin1String(".ddd"), Qt::CaseInsensitive);
    if (!(ddd ? project->exportProject(target) : project->writeProject(target))) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
        return 1;
    }
    if (!setup.isEmpty() && !project->writeProject(setup)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(setup));
        return 1;
    }
    return 0;
}

int writeDesignerProject(ZUBDeviceConfigRepo &repo, const QString &target, const QString &libraryFolder,
                         const QTemporaryDir &home)
{
    const QDir working(home.filePath(QStringLiteral("library/speaker_library")));
    if (!QDir().mkpath(working.path()) || !QDir().mkpath(libraryFolder)) {
        std::fputs("cannot create the library folders\n", stderr);
        return 1;
    }
    try {
        writeSpeakerDefinition(working.filePath(QStringLiteral("demo.wox")));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    const QString copy = QDir(libraryFolder).filePath(QStringLiteral("demo.wox"));
    QFile::remove(copy);
    if (!QFile::copy(working.filePath(QStringLiteral("demo.wox")), copy)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(copy));
        return 1;
    }
    Scenario::setExcitationSpectraFolder(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR));
    SpeakerLibraryModel library(QDir(home.filePath(QStringLiteral("library"))));
    ScenarioDbManager::ScenarioDbPtr project = ScenarioDbManager::makeProjectDbManager(&repo, &library);
    if (!project || project->fileState() != ScenarioDbManager::Ok || library.rowCount() != 1
        || !fillDesignerProject(*project)) {
        std::fputs("cannot fill the designer project\n", stderr);
        return 1;
    }
    if (!project->writeProject(target)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(target));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // The designer's project objects carry icons: a GUI application, on no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool developer = args.size() == 3 && args.at(1) == QLatin1String("--developer");
    const bool designer = args.size() == 4 && args.at(1) == QLatin1String("--designer");
    const bool demoDdd = (args.size() == 2 || args.size() == 3) && !args.at(1).startsWith(QLatin1Char('-'));
    if (!demoDdd && !developer && !designer) {
        std::fputs("usage: demoproject FILE.ddd [SETUP-FOLDER]\n"
                   "       demoproject --developer FILE.zubp|FILE.ddd\n"
                   "       demoproject --designer FILE.wem FOLDER\n",
                   stderr);
        return 2;
    }
    const QString target = QFileInfo(args.at(developer || designer ? 2 : 1)).absoluteFilePath();
    // The designer reads the device type from the name of a setup.
    const QString setup = demoDdd && args.size() == 3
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
    if (designer)
        return writeDesignerProject(repo, target, QFileInfo(args.at(3)).absoluteFilePath(), home);
    return writeDeveloperProject(repo, target, developer, setup);
}
