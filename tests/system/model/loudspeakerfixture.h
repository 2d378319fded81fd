#pragma once

#include "preset/qelexception.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "system/library/speakerlibrary.h"
#include "system/model/devicesmodel.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/presetssystemmodel.h"
#include "system/model/routingmodel.h"
#include "system/model/virtualmatrixobject.h"

#include "designerfixture.h"
#include "support/woxarchivewriter.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThreadPool>

// A designer project on a real SQLite file with foreign keys on, its devices and routing models, and a speaker
// library of test systems read from one definition file:
// - frame "F" (10 kg, gravity centre 0.05 m down, pins at x -0.2, 0.1 and 0.5, at most 4 components in total and 3
//   "box"), hanging "box" cabinets (20 kg, gravity centre 0.1 m forward and 0.25 m down) that may follow each other at
//   0 to 4 degrees and may be followed by a "sub" (30 kg, a sub-woofer, two filter settings) at 5 degrees only; nothing
//   follows a sub;
// - frames "Flow", "Fhigh", "Fnoanchor" carrying boxes with a working load limit (below and above the 75.66 kg that
//   the front pin of three boxes takes, and one without a rear anchor), "Fflat" carrying a "flat" box whose gravity
//   centre lies level with the pin, "Fzero" (0 kg) carrying a "ghost" (0 kg), "G" with two pins at equal distance,
//   "Fsub" carrying a box at 0 to 4 degrees or a sub at 2 or 4 degrees only;
// - line arrays "line" (F, 3 boxes by default), "line0", "lineneg" (0 and -1 default boxes), "noframe" (no frames),
//   "wlllow", "wllhigh", "noanchor", "flat", "ghost", "tie", "subs" (Fsub and subs only); cluster "cluster" (setups
//   "A": box, sub and "B": sub, box); cluster "emptysetup" (setups "E": no elements and "A": box); single speaker
//   "single" (sub first); cluster "framed" (setup "M": frame F, box) and single speaker "mounted" (F first); "odd" of a
//   category the designer does not know (3).
class LoudspeakerFixture : public DesignerFixture<DevicesModel>
{
protected:
    using W = WoxArchiveWriter;

    static QJsonObject connection(const QString &to, const QJsonArray &angles, double loadLimit = -1,
                                  const QJsonArray &rearAnchor = {})
    {
        QJsonObject c {{"to", to}, {"allowed_angles", angles}};
        if (loadLimit > 0)
            c.insert("load_limit", loadLimit);
        if (!rearAnchor.isEmpty())
            c.insert("rear_anchor", rearAnchor);
        return c;
    }

    static QJsonObject box(const QString &id, const QString &name, double weight, const QJsonArray &gravity,
                           const QJsonArray &connections, const QStringList &filterSettings = {"normal"},
                           bool isSub = false)
    {
        // The element's filter per filter setting.
        QStringList filters;
        for (int i = 0; i < filterSettings.size(); ++i)
            filters << QStringLiteral("gain");
        QJsonObject c = W::component(id, QJsonArray {W::pistonElement("w.spk", filters)}, filterSettings, isSub);
        c.insert("name", name);
        c.insert("weight", weight);
        c.insert("gravity_centre", gravity);
        c.insert("connections", connections);
        return c;
    }

    static QJsonObject frame(const QString &id, double weight, const QJsonArray &pins, const QJsonArray &connections,
                             const QJsonObject &limits = {}, const QString &name = {})
    {
        QJsonObject f = W::frame(id);
        f.insert("name", name.isEmpty() ? QStringLiteral("Frame ") + id : name);
        f.insert("weight", weight);
        f.insert("gravity_centre", QJsonArray {0.0, 0.0, -0.05});
        f.insert("next_pivot", QJsonArray {0.0, 0.0, -0.1});
        f.insert("pin_points", pins);
        f.insert("connections", connections);
        if (!limits.isEmpty())
            f.insert("limit", QJsonObject {{"number", limits}});
        return f;
    }

    static QJsonObject lineArray(const QString &id, const QJsonArray &frames, int nDefault,
                                 const QJsonArray &components = {"box", "sub"})
    {
        return {{"speaker_system_id", id}, {"name", "Line " + id}, {"manufacturer", "Maker"},
                {"system_category", 0},    {"n_max_components", 8}, {"n_default_components", nDefault},
                {"frame_ids", frames},     {"component_ids", components}};
    }

    static QJsonObject element(const QString &component, double z)
    {
        return {{"component_id", component}, {"position", QJsonArray {0.0, 0.0, z}},
                {"direction", QJsonArray {0.0, 0.0, 0.0}}};
    }

    static QJsonObject document()
    {
        const QJsonArray pins3 {QJsonArray {-0.2, 0.0, 0.0}, QJsonArray {0.1, 0.0, 0.0}, QJsonArray {0.5, 0.0, 0.0}};
        const QJsonArray toBox {connection("box", {0})};
        const QJsonArray anchor {-0.4, 0.0, 0.0};
        const QJsonArray components {
            box("box", "Box", 20, {0.1, 0.0, -0.25}, {connection("box", {0, 1, 2, 3, 4}), connection("sub", {5})}),
            box("sub", "Sub", 30, {0.0, 0.0, -0.25}, {}, {"normal", "cut"}, true),
            box("flat", "Flat", 20, {0.1, 0.0, 0.0}, {}),
            box("ghost", "Ghost", 0, {0.0, 0.0, -0.25}, {}),
            // Names as a maker may write them, with characters that mean markup.
            box("mark", "Top <b>1</b> & 2", 20, {0.1, 0.0, -0.25}, {connection("mark", {0})})};
        const QJsonArray frames {
            frame("F", 10, pins3, toBox, {{"total", 4}, {"box", 3}}),
            frame("Flow", 10, pins3, {connection("box", {0}, 75.0, anchor)}),
            frame("Fhigh", 10, pins3, {connection("box", {0}, 76.5, anchor)}),
            frame("Fnoanchor", 10, pins3, {connection("box", {0}, 1.0, {0.0, 0.3, 0.0})}),
            frame("Fflat", 10, pins3, {connection("flat", {0}, 1000.0, anchor)}),
            frame("Fzero", 0, pins3, {connection("ghost", {0}, 1.0, anchor)}),
            frame("G", 10, {QJsonArray {-0.2, 0.0, 0.0}, QJsonArray {0.2, 0.0, 0.0}}, toBox),
            frame("Fsub", 10, pins3, {connection("box", {0, 1, 2, 3, 4}), connection("sub", {2, 4})}),
            frame("Fmark", 10, pins3, {connection("mark", {0})}, {{"total", 1}, {"mark", 1}}, "Frame <M&S>")};
        const QJsonArray systems {
            lineArray("line", {"F"}, 3),
            lineArray("line0", {"F"}, 0),
            lineArray("lineneg", {"F"}, -1),
            lineArray("noframe", {}, 2),
            lineArray("wlllow", {"Flow"}, 3),
            lineArray("wllhigh", {"Fhigh"}, 3),
            lineArray("noanchor", {"Fnoanchor"}, 3),
            lineArray("flat", {"Fflat"}, 1, {"flat"}),
            lineArray("ghost", {"Fzero"}, 1, {"ghost"}),
            lineArray("tie", {"G"}, 0),
            lineArray("subs", {"Fsub"}, 1, {"sub"}),
            lineArray("marked", {"Fmark"}, 1, {"mark"}),
            QJsonObject {
                {"speaker_system_id", "cluster"},
                {"name", "Cluster"},
                {"manufacturer", ""},
                {"system_category", 1},
                {"component_ids", QJsonArray {"box", "sub"}},
                {"setups",
                 QJsonArray {QJsonObject {{"setup_id", "A"},
                                          {"name", "A"},
                                          {"elements", QJsonArray {element("box", 0.0), element("sub", -1.0)}}},
                             QJsonObject {{"setup_id", "B"},
                                          {"name", "B"},
                                          {"elements", QJsonArray {element("sub", 0.0), element("box", -1.0)}}}}}},
            QJsonObject {
                {"speaker_system_id", "emptysetup"},
                {"name", "Empty setup"},
                {"manufacturer", ""},
                {"system_category", 1},
                {"component_ids", QJsonArray {"box"}},
                {"setups",
                 QJsonArray {
                     QJsonObject {{"setup_id", "E"}, {"name", "E"}, {"elements", QJsonArray {}}},
                     QJsonObject {{"setup_id", "A"}, {"name", "A"}, {"elements", QJsonArray {element("box", 0.0)}}}}}},
            // Definitions may list a frame among a cluster's elements or a single speaker's components.
            QJsonObject {
                {"speaker_system_id", "framed"},
                {"name", "Framed"},
                {"manufacturer", ""},
                {"system_category", 1},
                {"component_ids", QJsonArray {"F", "box"}},
                {"setups",
                 QJsonArray {QJsonObject {{"setup_id", "M"},
                                          {"name", "M"},
                                          {"elements", QJsonArray {element("F", 0.0), element("box", -1.0)}}}}}},
            QJsonObject {{"speaker_system_id", "mounted"},
                         {"name", "Mounted"},
                         {"manufacturer", "Maker"},
                         {"system_category", 2},
                         {"component_ids", QJsonArray {"F", "box"}}},
            QJsonObject {{"speaker_system_id", "odd"},
                         {"name", "Odd"},
                         {"manufacturer", "Maker"},
                         {"system_category", 3},
                         {"component_ids", QJsonArray {"box"}}},
            QJsonObject {{"speaker_system_id", "single"},
                         {"name", "Single"},
                         {"manufacturer", "Maker"},
                         {"system_category", 2},
                         {"component_ids", QJsonArray {"sub", "box"}}}};
        const QJsonObject gain {{"filter_id", "gain"}, {"strategy", "gain_delay"}, {"gain_db", -6}, {"delay_ms", 1}};
        QJsonObject d = W::definition("T", components, QJsonArray {gain}, QJsonArray {}, frames, systems);
        d.insert("vendor_id", 1);
        return d;
    }

    static void SetUpTestSuite()
    {
        repo = new ZUBDeviceConfigRepo(":/config", ":/vk5config", ":/dolkconfig", ":/userconfig", ":/vmconfig");
        folder = new QTemporaryDir;
        library = new SpeakerLibrary;
        W writer;
        writer.setDocument(document());
        writer.addCabinet();
        writer.addSpk(QStringLiteral("w.spk"), {W::constantChannel(1.0f)});
        const QString path = QDir(folder->path()).absoluteFilePath("T.wox");
        ASSERT_TRUE(writer.write(path));
        try {
            library->parseWoxFile(path);
        } catch (const QelException &e) {
            FAIL() << e.message().toStdString();
        }
    }
    static void TearDownTestSuite()
    {
        QThreadPool::globalInstance()->waitForDone();
        delete library;
        delete folder;
        delete repo;
        library = nullptr;
        folder = nullptr;
        repo = nullptr;
    }

    void SetUp() override
    {
        SqlFixture::SetUp();
        openDesignerTables(QString());
        VirtualMatrixObject::insertDefaultRows(m_db, repo);
        presets = std::make_unique<PresetsSystemModel>(m_db, repo);
        model = std::make_unique<DevicesModel>(m_db, repo, library, presets.get());
        routing = std::make_unique<RoutingModel>(m_db, model.get());
        model->setRoutingModel(routing.get());
        presets->reload();
        model->reload();
        routing->reload();
    }

    void TearDown() override
    {
        routing.reset();
        model.reset();
        presets.reset();
        DesignerFixture<DevicesModel>::TearDown();
    }

    LoudspeakerSystemObject *system(int id) const
    {
        return qobject_cast<LoudspeakerSystemObject *>(model->deviceObject(model->rowById(id)));
    }

    // Adds a system of a library type; null when refused.
    LoudspeakerSystemObject *add(const QString &type, const QString &name = QStringLiteral("Main"))
    {
        const int id = model->addSpeakerSystem(type, name);
        return id < 0 ? nullptr : system(id);
    }

    // Rewrites the system's components as (type, angle) rows and lets it reload them.
    void setComponents(LoudspeakerSystemObject *s, const QVector<QPair<QString, double>> &rows)
    {
        s->forgetComponents();
        QSqlQuery q(m_db);
        ASSERT_TRUE(q.exec(QStringLiteral("DELETE FROM line_array_component WHERE device_id=%1").arg(s->myId())));
        for (const auto &row : rows) {
            q.prepare("INSERT INTO line_array_component(device_id, component_type, mount_angle, gain, filter_setting) "
                      "VALUES (?, ?, ?, 0, 0)");
            q.addBindValue(s->myId());
            q.addBindValue(row.first);
            q.addBindValue(row.second);
            ASSERT_TRUE(q.exec());
        }
    }

    // Connections as "out device/out port -> in device/in port" in id order.
    QStringList connections()
    {
        QStringList list;
        QSqlQuery q(m_db);
        q.exec("SELECT out_device_id, out_port_id, in_device_id, in_port_id FROM routing ORDER BY id");
        while (q.next())
            list << QStringLiteral("%1/%2->%3/%4")
                        .arg(q.value(0).toInt())
                        .arg(q.value(1).toString())
                        .arg(q.value(2).toInt())
                        .arg(q.value(3).toString());
        return list;
    }

    static inline ZUBDeviceConfigRepo *repo = nullptr;
    static inline QTemporaryDir *folder = nullptr;
    static inline SpeakerLibrary *library = nullptr;
    std::unique_ptr<PresetsSystemModel> presets;
    std::unique_ptr<RoutingModel> routing;
};
