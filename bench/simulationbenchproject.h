#pragma once

// The designer project of the prediction benchmark: four line arrays of twelve three-way cabinets (three pistons
// behind crossover filters each) and two subwoofers, fed from the virtual matrix, over a library written for it, with
// a prediction engine that has built its first system. The map viewer shows maps of the same project.
#include "presetlogic/applicationrepository.h"
#include "support/woxarchivewriter.h"
#include "system/library/speakerlibrarymodel.h"
#include "system/model/devicesmodel.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/scenario.h"
#include "system/model/scenariodbmanager.h"
#include "system/prediction/simulation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QJsonArray>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace SimulationBench {

constexpr int LineArrays = 4;
constexpr int Cabinets = 12;
constexpr int Subwoofers = 2;

using W = WoxArchiveWriter;

inline QJsonObject iir(const char *id, int type, double frequency)
{
    return QJsonObject {{"filter_id", id},   {"strategy", "iir"},        {"type", type},
                        {"freq", frequency}, {"char", "linkwitz-riley"}, {"order", 4}};
}

inline QJsonObject speakerSystem(const char *id, int category, const char *component, const char *frame = nullptr)
{
    QJsonObject s {{"name", id},
                   {"speaker_system_id", id},
                   {"manufacturer", "Bench"},
                   {"system_category", category},
                   {"component_ids", QJsonArray {component}}};
    if (frame) {
        s.insert("frame_ids", QJsonArray {frame});
        s.insert("n_max_components", 24);
    }
    return s;
}

// Runs the event loop until the engine has put a build in place; false after timeoutMs (a cancelled build is never
// put in place).
inline bool waitForBuild(Simulation &engine, int timeoutMs)
{
    bool changed = false;
    const QMetaObject::Connection c = QObject::connect(&engine, &Simulation::audioSystemChanged, [&] { changed = true; });
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.start(timeoutMs);
    while (!changed && deadline.isActive())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(c);
    return changed;
}

// Makes the folder the home of the run, with the speaker library folder in it, and reads the excitation spectra from
// spectraFolder; the library folder.
inline QDir benchHome(const QTemporaryDir &home, const QString &spectraFolder)
{
    QStandardPaths::setTestModeEnabled(true);
    qputenv("HOME", QFile::encodeName(home.path()));
    Scenario::setExcitationSpectraFolder(spectraFolder);
    const QDir folder(home.filePath(QStringLiteral("library/speaker_library")));
    QDir().mkpath(folder.path());
    return folder;
}

// The library, the project and an engine that has built its first system, made once.
struct Setup
{
    // The excitation spectra are read from the folder.
    explicit Setup(const QString &spectraFolder)
    {
        const QDir folder = benchHome(home, spectraFolder);

        W writer;
        writer.addCabinet();
        writer.addSpk("flat.spk", {W::constantChannel(1.0f, QelAlgo::SamplingMetaData())}, QelAlgo::SamplingMetaData());
        QJsonObject low = W::pistonElement("flat.spk", {"lp"}, 0.12);
        QJsonObject mid = W::pistonElement("flat.spk", {"bp"}, 0.08);
        mid.insert("position", QJsonArray {0.0, 0.0, -0.15});
        QJsonObject high = W::pistonElement("flat.spk", {"hp"}, 0.03);
        high.insert("position", QJsonArray {0.0, 0.0, -0.3});
        QJsonObject sub = W::pistonElement("flat.spk", {"sub"}, 0.2);
        const QJsonObject bandPass {{"filter_id", "bp"},
                                    {"strategy", "serial"},
                                    {"filters", QJsonArray {iir("bphp", 1, 300.0), iir("bplp", 0, 2500.0)}}};
        QJsonObject document = W::definition(
            "bench", {W::component("C3", {low, mid, high}, {"normal"}), W::component("SUB", {sub}, {"normal"}, true)},
            {iir("lp", 0, 300.0), bandPass, iir("hp", 1, 2500.0), iir("sub", 0, 100.0)}, {}, {W::frame("FR")},
            {speakerSystem("LA", 0, "C3", "FR"), speakerSystem("SUBS", 2, "SUB")});
        document.insert("vendor_id", 1);
        writer.setDocument(document);
        writer.write(folder.filePath(QStringLiteral("bench.wox")));

        library = std::make_unique<SpeakerLibraryModel>(QDir(home.filePath(QStringLiteral("library"))));
        manager = ScenarioDbManager::makeProjectDbManager(&ApplicationRepository::repository(), library.get());
        QSqlQuery q(manager->database());
        int id = 2;
        for (int a = 0; a < LineArrays; ++a, ++id) {
            q.exec(QStringLiteral("INSERT INTO device(id, category, name) VALUES(%1, 1, 'Array %1')").arg(id));
            q.exec(QStringLiteral("INSERT INTO device_loudspeaker_system VALUES(%1, 'LA', %2, %3, 9.0, %4, 0, NULL, "
                                  "NULL, NULL, 0)")
                       .arg(id)
                       .arg(a * 3.0)
                       .arg(a < 2 ? -6.0 : 6.0)
                       .arg(a * 10.0 - 15.0));
            for (int c = 0; c <= Cabinets; ++c) {
                q.exec(QStringLiteral("INSERT INTO line_array_component(device_id, component_type, mount_angle, gain, "
                                      "filter_setting) VALUES(%1, '%2', %3, 0, 0)")
                           .arg(id)
                           .arg(c == 0 ? "FR" : "C3")
                           .arg(c == 0 ? 0.0 : 1.0 + 0.5 * c));
                if (c > 0)
                    q.exec(QStringLiteral("INSERT INTO routing(out_device_id, out_port_id, in_device_id, in_port_id, "
                                          "connection_type) VALUES(1, 'vm.direct', %1, 'component.%2', 0)")
                               .arg(id)
                               .arg(c));
            }
        }
        for (int s = 0; s < Subwoofers; ++s, ++id) {
            q.exec(QStringLiteral("INSERT INTO device(id, category, name) VALUES(%1, 1, 'Sub %1')").arg(id));
            q.exec(QStringLiteral("INSERT INTO device_loudspeaker_system VALUES(%1, 'SUBS', 0, %2, 0.5, 0, 0, NULL, "
                                  "NULL, NULL, 0)")
                       .arg(id)
                       .arg(s == 0 ? -2.0 : 2.0));
            q.exec(QStringLiteral("INSERT INTO line_array_component(device_id, component_type, mount_angle, gain, "
                                  "filter_setting) VALUES(%1, 'SUB', 0, 0, 0)")
                       .arg(id));
            q.exec(QStringLiteral("INSERT INTO routing(out_device_id, out_port_id, in_device_id, in_port_id, "
                                  "connection_type) VALUES(1, 'vm.direct', %1, 'component.0', 0)")
                       .arg(id));
        }
        manager->reloadModels();
        moved = qobject_cast<LoudspeakerSystemObject *>(
            manager->devicesModel()->deviceObject(manager->devicesModel()->rowById(2)));
        engine = std::make_unique<Simulation>(manager.get());
        ok = library->rowCount() == 2 && moved && waitForBuild()
            && engine->currentSystem().first.speakers.size() == LineArrays + Subwoofers;
    }

    // Runs the event loop until the engine's build has been put in place; false when that takes ten seconds (a
    // cancelled build is never put in place).
    bool waitForBuild() { return SimulationBench::waitForBuild(*engine, 10000); }

    QTemporaryDir home;
    std::unique_ptr<SpeakerLibraryModel> library;
    ScenarioDbManager::ScenarioDbPtr manager {nullptr, nullptr};
    LoudspeakerSystemObject *moved = nullptr;
    std::unique_ptr<Simulation> engine;
    bool ok = false;
};


} // namespace SimulationBench
