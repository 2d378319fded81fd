#pragma once

#include "support/eventloop.h"

#include "system/model/scenariodbfixture.h"

#include "support/woxarchivewriter.h"
#include "system/model/devicesmodel.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/prediction/simulation.h"

#include <QJsonArray>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QtConcurrent>
#include <QVector3D>

#include <memory>

// A designer project in the working database of a fresh home, over an installed library of small piston-only
// definitions (and one whose measured component never builds), with the prediction engine over it.
//
// Library:
// - "alpha": speaker component "A" (one piston of 0.1 m, 500 W into 8 Ohm; filter settings "flat" = bypass and
//   "cut" = -6 dB), frame "FR" whose next pivot lies 0.1 m below it, line array "LA" and single speaker "SA" of A.
// - "beta": speaker component "B" (two pistons), single speaker "SB", cluster "CB" whose setup "one" holds one B.
// - "gamma": speaker component "M" measured from spectra the archive lacks, single speaker "SM".
class SimulationFixture : public ScenarioDbFixture
{
public:
    struct Component
    {
        Component(const QString &type, int filterSetting = 0, double gain = 0.0, double mountAngle = 0.0)
            : type(type)
            , filterSetting(filterSetting)
            , gain(gain)
            , mountAngle(mountAngle)
        {
        }
        QString type;
        int filterSetting;
        double gain; // dB
        double mountAngle; // degrees
    };

    struct System
    {
        System(int id, const QString &name, const QString &type, const QVector<Component> &components,
               const QVector3D &pos = QVector3D(0.0f, 0.0f, 4.0f), double dirPhi = 0.0, double gain = 0.0,
               bool mute = false)
            : id(id)
            , name(name)
            , type(type)
            , components(components)
            , pos(pos)
            , dirPhi(dirPhi)
            , gain(gain)
            , mute(mute)
        {
        }
        int id;
        QString name;
        QString type;
        QVector<Component> components;
        QVector3D pos;
        double dirPhi; // degrees
        double gain; // dB
        bool mute;
    };

protected:
    void SetUp() override
    {
        ScenarioDbFixture::SetUp();
        writeLibrary();
        library = std::make_unique<SpeakerLibraryModel>(QDir(path(QStringLiteral("library"))));
        ASSERT_EQ(library->rowCount(), 5);
        openNewProject();
    }

    void TearDown() override
    {
        releasePool();
        engine.reset();
        QThreadPool::globalInstance()->waitForDone();
        TestSupport::drainDeferredDeletes();
        ScenarioDbFixture::TearDown();
    }

    // Occupies every thread of the global pool until releasePool, so new computations wait in its queue.
    void holdPool()
    {
        const int n = QThreadPool::globalInstance()->maxThreadCount();
        QSemaphore started;
        for (int i = 0; i < n; ++i) {
            m_holders.append(QtConcurrent::run([this, &started] {
                started.release();
                m_gate.acquire();
            }));
        }
        started.acquire(n);
    }
    void releasePool()
    {
        m_gate.release(m_holders.size());
        for (QFuture<void> &f : m_holders)
            f.waitForFinished();
        m_holders.clear();
    }

    static QJsonObject system(const QString &id, int category, const QStringList &components,
                              const QStringList &frames = {})
    {
        QJsonObject s {
            {"name", id}, {"speaker_system_id", id}, {"manufacturer", "Test"}, {"system_category", category}};
        if (category == 0) {
            s.insert("n_max_components", 24);
            s.insert("frame_ids", QJsonArray::fromStringList(frames));
        }
        s.insert("component_ids", QJsonArray::fromStringList(components));
        return s;
    }

    QString libraryFolder() const { return path(QStringLiteral("library/speaker_library")); }

    // Writes the definition into the library folder under its wox id.
    void install(WoxArchiveWriter &writer, QJsonObject document) const
    {
        document.insert("vendor_id", 1);
        writer.setDocument(document);
        ASSERT_TRUE(writer.write(QDir(libraryFolder()).filePath(document.value("wox_id").toString() + ".wox")));
    }

    void writeLibrary() const
    {
        using W = WoxArchiveWriter;
        ASSERT_TRUE(QDir().mkpath(libraryFolder()));
        {
            W alpha;
            alpha.addCabinet();
            alpha.addSpk("w.spk", {W::constantChannel(1.0f)});
            QJsonObject frame = W::frame("FR");
            frame.insert("next_pivot", QJsonArray {0.0, 0.0, -0.1});
            const QJsonObject cut {{"filter_id", "cut6"}, {"strategy", "gain_delay"}, {"gain_db", -6}, {"delay_ms", 0}};
            install(alpha,
                    W::definition("alpha",
                                  {W::component("A", {W::pistonElement("w.spk", {"bypass", "cut6"})}, {"flat", "cut"})},
                                  {cut}, {}, {frame}, {system("LA", 0, {"A"}, {"FR"}), system("SA", 2, {"A"})}));
        }
        {
            W beta;
            beta.addCabinet();
            beta.addSpk("b.spk", {W::constantChannel(0.5f)});
            QJsonObject cluster = system("CB", 1, {});
            cluster.insert(
                "setups",
                QJsonArray {QJsonObject {{"setup_id", "one"},
                                         {"name", "One"},
                                         {"elements",
                                          QJsonArray {QJsonObject {{"component_id", "B"},
                                                                   {"position", QJsonArray {0.0, 0.0, 0.0}},
                                                                   {"direction", QJsonArray {0.0, 0.0, 0.0}}}}}}});
            install(beta,
                    W::definition("beta",
                                  {W::component("B",
                                                {W::pistonElement("b.spk", {"bypass"}, 0.1),
                                                 W::pistonElement("b.spk", {"bypass"}, 0.05)},
                                                {"flat"})},
                                  {}, {}, {}, {system("SB", 2, {"B"}), cluster}));
        }
        {
            W gamma;
            gamma.addCabinet();
            install(gamma,
                    W::definition("gamma", {W::component("M", {W::measuredElement("gone", {"bypass"})}, {"flat"})}, {},
                                  {W::perAngleMeasurement("gone", "gone", "quarter")}, {}, {system("SM", 2, {"M"})}));
        }
    }

    // Stores the systems, a connection from the virtual matrix to every speaker input of theirs (frames have none),
    // and reloads the project.
    void addSystems(const QVector<System> &systems)
    {
        for (const System &s : systems) {
            exec(QStringLiteral("INSERT INTO device(id, category, name) VALUES(%1, 1, '%2')").arg(s.id).arg(s.name));
            exec(
                QStringLiteral("INSERT INTO device_loudspeaker_system VALUES(%1, '%2', %3, %4, %5, %6, %7, NULL, NULL, "
                               "NULL, %8)")
                    .arg(s.id)
                    .arg(s.type)
                    .arg(double(s.pos.x()))
                    .arg(double(s.pos.y()))
                    .arg(double(s.pos.z()))
                    .arg(s.dirPhi)
                    .arg(s.gain)
                    .arg(s.mute ? 1 : 0));
            for (int i = 0; i < s.components.size(); ++i) {
                const Component &c = s.components.at(i);
                exec(QStringLiteral("INSERT INTO line_array_component(device_id, component_type, mount_angle, gain, "
                                    "filter_setting) VALUES(%1, '%2', %3, %4, %5)")
                         .arg(s.id)
                         .arg(c.type)
                         .arg(c.mountAngle)
                         .arg(c.gain)
                         .arg(c.filterSetting));
                if (c.type != QLatin1String("FR"))
                    exec(QStringLiteral("INSERT INTO routing(out_device_id, out_port_id, in_device_id, in_port_id, "
                                        "connection_type) VALUES(1, 'vm.direct', %1, 'component.%2', 0)")
                             .arg(s.id)
                             .arg(i));
            }
        }
        manager->reloadModels();
    }

    DevicesModel *devices() const { return manager->devicesModel(); }
    LoudspeakerSystemObject *systemById(int id) const
    {
        return qobject_cast<LoudspeakerSystemObject *>(devices()->deviceObject(devices()->rowById(id)));
    }

    // Makes the engine and waits for its first system.
    void startEngine()
    {
        engine = std::make_unique<Simulation>(manager.get());
        ASSERT_TRUE(waitForSystem());
    }

    // Waits until the engine has no build running and its last build was put in place; false when that build was
    // cancelled or nothing arrives within ten seconds.
    bool waitForSystem()
    {
        QSignalSpy changed(engine.get(), &Simulation::audioSystemChanged);
        const bool idle = TestSupport::waitUntil([&] { return !engine->isBuilding(); }, TestSupport::WillHappenMs);
        // The watcher reports the end of the build through the event loop.
        return idle && (changed.count() > 0 || changed.wait(TestSupport::WillHappenMs));
    }

    // The speaker of a loudspeaker system in the current system; a test failure when it has none.
    QelAlgo::AudioSystem::Speaker speakerOf(int id) const
    {
        const Simulation::SpeakerHash &speakers = engine->currentSystem().second;
        const auto found = speakers.constFind(systemById(id));
        if (found == speakers.constEnd()) {
            ADD_FAILURE() << "no speaker for system " << id;
            return QelAlgo::AudioSystem::Speaker();
        }
        return *found;
    }

    std::unique_ptr<Simulation> engine;

private:
    QSemaphore m_gate;
    QList<QFuture<void>> m_holders;
};
