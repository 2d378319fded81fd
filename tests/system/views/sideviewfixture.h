#pragma once

#include "system/model/scenariodbfixture.h"

#include "support/woxarchivewriter.h"
#include "system/model/devicesmodel.h"
#include "system/model/listenerareaobject.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/listenerposition.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/prediction/simulation.h"

#include <QJsonArray>
#include <QPainterPath>
#include <QThreadPool>

#include <algorithm>
#include <cmath>
#include <memory>

// A designer project in the working database of a fresh home over a library of rigging test systems:
// - cabinet "K" (full range, next pivot `pivot`, reference point at its origin), followed by K or the subwoofer "U"
//   at 0 to 10 degrees by 1; "U" followed by K at the same angles;
// - frames "H" (hanging, three pins) and "S" (standing, no pins), each followed by K or U at 0 to 10 degrees;
// - cabinet "N" (two filter settings), followed by K or U like K; K may carry N on frame H only, at the named
//   angles "flat", "mid" and "steep" (0, 2.5 and 5 degrees);
// - line arrays "hang" (on H) and "stand" (on S) of K, U and N, "bare" (on H, its frame alone), cluster "clu"
//   (setup "one" of one K, "three" of three K), single speaker "sgl" of K or N.
class SideViewFixture : public ScenarioDbFixture
{
protected:
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        writeLibrary();
        library = std::make_unique<SpeakerLibraryModel>(QDir(path(QStringLiteral("library"))));
        openNewProject();
    }

    void TearDown() override
    {
        engine.reset();
        QThreadPool::globalInstance()->waitForDone();
        TestSupport::drainDeferredDeletes();
        ScenarioDbFixture::TearDown();
    }

    // The next pivot of cabinets; zero puts every cabinet at the array's origin.
    virtual QJsonArray pivot() const { return QJsonArray {0.0, 0.0, 0.0}; }

    static QJsonArray steps(int from, int to)
    {
        QJsonArray a;
        for (int k = from; k <= to; ++k)
            a << k;
        return a;
    }

    void writeLibrary() const
    {
        using W = WoxArchiveWriter;
        const QString folder = path(QStringLiteral("library/speaker_library"));
        ASSERT_TRUE(QDir().mkpath(folder));
        W writer;
        writer.addCabinet();
        writer.addSpk("w.spk", {W::constantChannel(1.0f)});
        const QJsonArray angles = steps(0, 10);
        const QJsonArray toAny {QJsonObject {{"to", "K"}, {"allowed_angles", angles}},
                                QJsonObject {{"to", "U"}, {"allowed_angles", angles}}};
        QJsonObject k = W::component("K", {W::pistonElement("w.spk", {"bypass"})}, {"flat"});
        k.insert("next_pivot", pivot());
        k.insert("reference_point", QJsonArray {0.0, 0.0, 0.0});
        QJsonArray fromK = toAny;
        fromK << QJsonObject {{"to", "N"},
                              {"allowed_angles", QJsonArray {0, 2.5, 5}},
                              {"allowed_angle_names", QJsonArray {"flat", "mid", "steep"}},
                              {"restrict_to_configuration", "H"}};
        k.insert("connections", fromK);
        QJsonObject n = W::component("N", {W::pistonElement("w.spk", {"bypass", "bypass"})}, {"normal", "cut"});
        n.insert("next_pivot", pivot());
        n.insert("reference_point", QJsonArray {0.0, 0.0, 0.0});
        n.insert("connections", toAny);
        QJsonObject u = W::component("U", {W::pistonElement("w.spk", {"bypass"})}, {"flat"}, true);
        u.insert("next_pivot", pivot());
        u.insert("reference_point", QJsonArray {0.0, 0.0, 0.0});
        u.insert("connections", toAny);
        QJsonObject h = W::frame("H", 0);
        h.insert("pin_points", QJsonArray {QJsonArray {-0.2, 0.0, 0.0}, QJsonArray {0.1, 0.0, 0.0},
                                           QJsonArray {0.4, 0.0, 0.0}});
        h.insert("connections", toAny);
        QJsonObject s = W::frame("S", 1);
        s.insert("pin_points", QJsonArray {});
        s.insert("connections", toAny);
        const auto element = [](double z) {
            return QJsonObject {{"component_id", "K"}, {"position", QJsonArray {0.0, 0.0, z}},
                                {"direction", QJsonArray {0.0, 0.0, 0.0}}};
        };
        const auto lineArray = [](const QString &id, const QString &frame, int maxComponents = 24) {
            return QJsonObject {{"speaker_system_id", id},
                                {"name", id},
                                {"manufacturer", "Test"},
                                {"system_category", 0},
                                {"n_max_components", maxComponents},
                                {"frame_ids", QJsonArray {frame}},
                                {"component_ids", QJsonArray {"K", "U", "N"}}};
        };
        const QJsonObject cluster {
            {"speaker_system_id", "clu"},
            {"name", "clu"},
            {"manufacturer", "Test"},
            {"system_category", 1},
            {"component_ids", QJsonArray {"K"}},
            {"setups", QJsonArray {QJsonObject {{"setup_id", "one"}, {"name", "One"}, {"elements", QJsonArray {element(0)}}},
                                   QJsonObject {{"setup_id", "three"},
                                                {"name", "Three"},
                                                {"elements", QJsonArray {element(0), element(-0.5), element(-1)}}}}}};
        const QJsonObject single {{"speaker_system_id", "sgl"}, {"name", "sgl"}, {"manufacturer", "Test"},
                                  {"system_category", 2},       {"component_ids", QJsonArray {"K", "N"}}};
        QJsonObject bare = lineArray("bare", "H", 0);
        bare.insert("n_default_components", 0);
        QJsonObject d = W::definition(
            "rig", {k, u, n}, {}, {}, {h, s},
            {lineArray("hang", "H"), lineArray("stand", "S"), cluster, single, lineArray("short", "H", 8), bare});
        d.insert("vendor_id", 1);
        writer.setDocument(d);
        ASSERT_TRUE(writer.write(QDir(folder).filePath("rig.wox")));
    }

    // A loudspeaker system of the given type and components (type, mount angle) at pos, aimed along phi degrees.
    LoudspeakerSystemObject *addSystem(int id, const QString &type, const QVector<QPair<QString, double>> &components,
                                       const QVector3D &pos, double phi = 0.0, const QString &setup = QString())
    {
        exec(QStringLiteral("INSERT INTO device(id, category, name) VALUES(%1, 1, 'S%1')").arg(id));
        exec(QStringLiteral("INSERT INTO device_loudspeaker_system VALUES(%1, '%2', %3, %4, %5, %6, 0, 1, 0, %7, 0)")
                 .arg(id)
                 .arg(type)
                 .arg(double(pos.x()))
                 .arg(double(pos.y()))
                 .arg(double(pos.z()))
                 .arg(phi)
                 .arg(setup.isEmpty() ? QStringLiteral("NULL") : "'" + setup + "'"));
        for (const auto &c : components)
            exec(QStringLiteral("INSERT INTO line_array_component(device_id, component_type, mount_angle, gain, "
                                "filter_setting) VALUES(%1, '%2', %3, 0, 0)")
                     .arg(id)
                     .arg(c.first)
                     .arg(c.second));
        // Objects already loaded keep their identity.
        manager->devicesModel()->updateCache();
        DevicesModel *devices = manager->devicesModel();
        return qobject_cast<LoudspeakerSystemObject *>(devices->deviceObject(devices->rowById(id)));
    }

    // A listener row. An area takes a rectangle outline (as rect gives it) and becomes a level rectangular area
    // at pos.z() whose front edge is the outline's side at its least x; other shapes come from addShapedArea.
    ListenerObject *addListener(int id, int type, const QVector3D &pos, const QPolygonF &outline = {}, double phi = 0.0,
                                bool reload = true)
    {
        if (type == 0) {
            insertListener(id, 0, pos, phi);
        } else {
            const QRectF box = outline.boundingRect();
            const bool rectangle = outline.size() == 4 && QPolygonF(box).size() == 5
                && std::all_of(outline.begin(), outline.end(), [&](const QPointF &p) {
                       return (p.x() == box.left() || p.x() == box.right())
                           && (p.y() == box.top() || p.y() == box.bottom());
                   });
            if (!rectangle || box.isEmpty()) {
                ADD_FAILURE() << "area " << id << " needs a rectangle outline";
                return nullptr;
            }
            insertListener(id, 1, QVector3D(float(box.left()), float(box.center().y()), pos.z()), 0.0);
            insertShapeRow(id, 0, box.width(), box.height());
        }
        return reload ? reloadListener(id) : nullptr;
    }

    // A level area of the given type at pos (facing phi degrees) with its shape rows, vertex 0 first.
    ListenerObject *addShapedArea(int id, int type, const QVector3D &pos, double phi,
                                  const QVector<QPointF> &shapeRows)
    {
        insertListener(id, type, pos, phi);
        for (int v = 0; v < shapeRows.size(); ++v)
            insertShapeRow(id, v, shapeRows.at(v).x(), shapeRows.at(v).y());
        return reloadListener(id);
    }

    void insertListener(int id, int type, const QVector3D &pos, double phi)
    {
        exec(QStringLiteral("INSERT INTO listener_object VALUES(%1, 'L%1', %2, %3, %4, %5, %6, '#20a040')")
                 .arg(id)
                 .arg(type)
                 .arg(phi)
                 .arg(double(pos.x()))
                 .arg(double(pos.y()))
                 .arg(double(pos.z())));
    }
    void insertShapeRow(int id, int vertex, double x, double y)
    {
        exec(QStringLiteral("INSERT INTO listener_object_geometry VALUES(%1, %2, %3, %4, 0)")
                 .arg(id)
                 .arg(vertex)
                 .arg(x)
                 .arg(y));
    }
    ListenerObject *reloadListener(int id)
    {
        ListenerObjectsModel *model = manager->listenerObjectsModel();
        model->updateCache();
        return model->listenerObject(model->rowById(id));
    }

    static QPolygonF rect(double x0, double y0, double x1, double y1)
    {
        return QPolygonF({QPointF(x0, y0), QPointF(x1, y0), QPointF(x1, y1), QPointF(x0, y1)});
    }

    std::unique_ptr<Simulation> engine;
};
