#pragma once

// A designer project for the side view and the rigging plot: line arrays of a frame and cabinets that splay 0 to 10
// degrees by 1, rectangular audience areas (polygon areas of the test helpers) and a listener position, over a
// library written for it, with a prediction engine. The benchmark and the viewer use it.
#include "presetlogic/applicationrepository.h"
#include "support/woxarchivewriter.h"
#include "system/library/speakerlibrarymodel.h"
#include "system/model/devicesmodel.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/scenario.h"
#include "system/model/scenariodbmanager.h"
#include "system/prediction/simulation.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <memory>

namespace SideViewBench {

using W = WoxArchiveWriter;

// A closed cabinet outline of about nEdges edges, 0.4 m deep and 0.3 m tall.
inline QByteArray cabinetDrawing(int nEdges)
{
    QByteArray json = R"({"format_version": 1, "edges": [)";
    for (int i = 0; i < nEdges; ++i) {
        const double a0 = 2 * M_PI * i / nEdges;
        const double a1 = 2 * M_PI * (i + 1) / nEdges;
        const auto point = [](double a) {
            return "[" + QByteArray::number(0.2 + 0.2 * std::cos(a)) + "," + QByteArray::number(0.1 * std::sin(a))
                + ",-" + QByteArray::number(0.15 + 0.15 * std::sin(a)) + "]";
        };
        json += (i ? ",[" : "[") + point(a0) + "," + point(a1) + "]";
    }
    return json + "]}";
}

struct Setup
{
    // Arrays of one frame and `cabinets` cabinets whose drawings have `edges` edges each.
    Setup(const QString &spectraFolder, int edges)
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("HOME", QFile::encodeName(home.path()));
        Scenario::setExcitationSpectraFolder(spectraFolder);
        const QDir folder(home.filePath(QStringLiteral("library/speaker_library")));
        QDir().mkpath(folder.path());
        W writer;
        writer.addEntry(QStringLiteral("cab.json"), cabinetDrawing(edges));
        writer.addSpk("flat.spk", {W::constantChannel(1.0f)});
        QJsonArray angles;
        for (int k = 0; k <= 10; ++k)
            angles << k;
        const QJsonArray toK {QJsonObject {{"to", "K"}, {"allowed_angles", angles}}};
        QJsonObject k = W::component("K", {W::pistonElement("flat.spk", {"bypass", "bypass"})}, {"flat", "long throw"});
        k.insert("next_pivot", QJsonArray {0.0, 0.0, -0.3});
        k.insert("reference_point", QJsonArray {0.0, 0.0, -0.15});
        k.insert("connections", toK);
        QJsonObject h = W::frame("H", 0);
        h.insert("pin_points", QJsonArray {QJsonArray {0.0, 0.0, 0.1}, QJsonArray {0.2, 0.0, 0.1},
                                           QJsonArray {0.4, 0.0, 0.1}});
        h.insert("gravity_centre", QJsonArray {0.2, 0.0, 0.0});
        h.insert("connections", toK);
        const QJsonObject array {{"speaker_system_id", "LA"}, {"name", "LA"},           {"manufacturer", "Bench"},
                                 {"system_category", 0},      {"n_max_components", 24}, {"frame_ids", QJsonArray {"H"}},
                                 {"component_ids", QJsonArray {"K"}}};
        const auto element = [](double z, double theta) {
            return QJsonObject {{"component_id", "K"}, {"position", QJsonArray {0.0, 0.0, z}},
                                {"direction", QJsonArray {theta, 0.0, 0.0}}};
        };
        const QJsonObject cluster {
            {"speaker_system_id", "CL"}, {"name", "CL"}, {"manufacturer", "Bench"}, {"system_category", 1},
            {"component_ids", QJsonArray {"K"}},
            {"setups", QJsonArray {QJsonObject {{"setup_id", "two"}, {"name", "Two"},
                                                {"elements", QJsonArray {element(0, 0), element(-0.3, 15)}}}}}};
        const QJsonObject single {{"speaker_system_id", "SG"}, {"name", "SG"},      {"manufacturer", "Bench"},
                                  {"system_category", 2},      {"component_ids", QJsonArray {"K"}}};
        QJsonObject document = W::definition("sideview", {k}, {}, {}, {h}, {array, cluster, single});
        document.insert("vendor_id", 1);
        writer.setDocument(document);
        writer.write(folder.filePath(QStringLiteral("sideview.wox")));

        library = std::make_unique<SpeakerLibraryModel>(QDir(home.filePath(QStringLiteral("library"))));
        manager = ScenarioDbManager::makeProjectDbManager(&ApplicationRepository::repository(), library.get());
        engine = std::make_unique<Simulation>(manager.get());
    }

    void exec(const QString &sql)
    {
        QSqlQuery q(manager->database());
        for (const QString &statement : sql.split(QLatin1Char(';'), Qt::SkipEmptyParts))
            q.exec(statement);
    }

    // A hanging array at (x, y, z) aimed along phi degrees, with a frame and `cabinets` cabinets at `angle` each.
    void addArray(int id, double x, double y, double z, double phi, int cabinets, double angle)
    {
        exec(QStringLiteral("INSERT INTO device(id, category, name) VALUES(%1, 1, 'Array %1');"
                            "INSERT INTO device_loudspeaker_system VALUES(%1, 'LA', %2, %3, %4, %5, 0, 0, 0, NULL, 0)")
                 .arg(id)
                 .arg(x)
                 .arg(y)
                 .arg(z)
                 .arg(phi));
        for (int c = 0; c <= cabinets; ++c)
            exec(QStringLiteral("INSERT INTO line_array_component(device_id, component_type, mount_angle, gain, "
                                "filter_setting) VALUES(%1, '%2', %3, 0, 0)")
                     .arg(id)
                     .arg(c == 0 ? "H" : "K")
                     .arg(c == 0 ? 0.0 : angle));
    }

    // A level rectangle from (x0, y0) to (x1, y1) with its floor at z (its front edge the side at x0), or a
    // listener position at the rectangle's centre.
    void addListener(int id, int type, double x0, double y0, double x1, double y1, double z)
    {
        const bool area = type != 0;
        exec(QStringLiteral("INSERT INTO listener_object VALUES(%1, 'Area %1', %2, 0, %3, %4, %5, '#3c8cdc')")
                 .arg(id)
                 .arg(area ? 1 : 0)
                 .arg(area ? x0 : (x0 + x1) / 2)
                 .arg((y0 + y1) / 2)
                 .arg(z));
        if (area)
            exec(QStringLiteral("INSERT INTO listener_object_geometry VALUES(%1, 0, %2, %3, 0)")
                     .arg(id)
                     .arg(x1 - x0)
                     .arg(y1 - y0));
    }

    // A cluster ("CL", setup "two") or a single speaker ("SG") at (x, y, z).
    void addSystem(int id, const QString &type, int components, double x, double y, double z)
    {
        exec(QStringLiteral("INSERT INTO device(id, category, name) VALUES(%1, 1, '%2 %1');"
                            "INSERT INTO device_loudspeaker_system VALUES(%1, '%2', %3, %4, %5, 0, 0, 0, 0, %6, 0)")
                 .arg(id)
                 .arg(type)
                 .arg(x)
                 .arg(y)
                 .arg(z)
                 .arg(type == QLatin1String("CL") ? QStringLiteral("'two'") : QStringLiteral("NULL")));
        for (int c = 0; c < components; ++c)
            exec(QStringLiteral("INSERT INTO line_array_component(device_id, component_type, mount_angle, gain, "
                                "filter_setting) VALUES(%1, 'K', 0, 0, 0)")
                     .arg(id));
    }

    LoudspeakerSystemObject *system(int id) const
    {
        return qobject_cast<LoudspeakerSystemObject *>(
            manager->devicesModel()->deviceObject(manager->devicesModel()->rowById(id)));
    }

    QTemporaryDir home;
    std::unique_ptr<SpeakerLibraryModel> library;
    ScenarioDbManager::ScenarioDbPtr manager {nullptr, nullptr};
    std::unique_ptr<Simulation> engine;
};

} // namespace SideViewBench
