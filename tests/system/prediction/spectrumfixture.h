#pragma once

#include "simulationfixture.h"

#include "modelgui/curveplotcurve.h"
#include "modelgui/dynamiceqtablemodel.h"
#include "support/eventloop.h"
#include "support/futurewait.h"
#include "system/model/autoeqobject.h"
#include "system/model/autoeqsmodel.h"
#include "system/model/listenerareaobject.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/listenerposition.h"
#include "system/prediction/listenercurveupdater.h"
#include "system/prediction/spectrum.h"

#include <QFutureWatcher>
#include <QIcon>
#include <QSqlField>
#include <QSqlRecord>
#include <QSignalSpy>

#include <qwt_plot_curve.h>

#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

// An audience area reduced to its sample points, which the test chooses.
class SampledArea : public ListenerAreaObject
{
public:
    SampledArea(AbstractPersistentObjectsModel *model, const QVector<QVector3D> &samples)
        : ListenerAreaObject(model, recordOf())
        , m_samples(samples)
    {
    }
    QVector<QVector3D> positionSamples(double) const override { return m_samples; }
    std::vector<QSqlRecord> geometryRecords() const override { return {}; }
    QRectF boundingRect() const override { return {}; }
    QIcon icon() const override { return {}; }
    QPolygonF xyPolygon() const override { return {}; }
    double zAtPoint(const QPointF &) const override { return 0.0; }
    QPointF centrePoint() const override { return {}; }
    bool hasStraightEdges() const override { return true; }
    void setIconColour(const QColor &) override {}

private:
    static QSqlRecord recordOf()
    {
        QSqlRecord record;
        const QList<QPair<QString, QVariant>> fields = {
            {"id", 90}, {"object_type", 1}, {"name", "Stalls"}, {"pos_x", 0.0},
            {"pos_y", 0.0}, {"pos_z", 0.0}, {"dir_phi", 0.0}, {"colour", "#00ff00"}};
        for (const auto &field : fields) {
            QSqlField f(field.first, field.second.type());
            f.setValue(field.second);
            record.append(f);
        }
        return record;
    }
    QVector<QVector3D> m_samples;
};

// The spectrum pane over a project with one single speaker "Left" (A at (0, 0, 4)) and the engine on.
class SpectrumFixture : public SimulationFixture
{
protected:
    void SetUp() override
    {
        SimulationFixture::SetUp();
        exec("INSERT INTO dsp VALUES(1, 100, 0, NULL)");
        addSystems({{3, "Left", "SA", {{"A"}}}});
        startEngine();
        engine->setActive(true);
    }

    void TearDown() override
    {
        spectrum.reset();
        SimulationFixture::TearDown();
    }

    void makeSpectrum()
    {
        spectrum = std::make_unique<Spectrum>(manager.get(), &eqModel, engine.get());
        spectrum->resize(900, 500);
    }

    ListenerObjectsModel *listeners() const { return manager->listenerObjectsModel(); }

    ListenerPosition *addPosition(int id, const QString &name, const QVector3D &pos,
                                  const QString &colour = QStringLiteral("#ff0000"))
    {
        exec(QStringLiteral("INSERT INTO listener_object(id, name, object_type, dir_phi, pos_x, pos_y, pos_z, colour) "
                            "VALUES(%1, '%2', 0, 0, %3, %4, %5, '%6')")
                 .arg(id)
                 .arg(name)
                 .arg(double(pos.x()))
                 .arg(double(pos.y()))
                 .arg(double(pos.z()))
                 .arg(colour));
        listeners()->updateCache();
        return qobject_cast<ListenerPosition *>(listeners()->listenerObject(listeners()->rowById(id)));
    }

    // A rectangular audience area whose front edge is centred on front; it reaches length metres back along +x and
    // is width metres wide, its floor level.
    ListenerAreaObject *addRectangle(int id, const QString &name, const QVector3D &front, double length, double width,
                                     const QString &colour = QStringLiteral("#00ff00"))
    {
        exec(QStringLiteral("INSERT INTO listener_object(id, name, object_type, dir_phi, pos_x, pos_y, pos_z, colour) "
                            "VALUES(%1, '%2', 1, 0, %3, %4, %5, '%6')")
                 .arg(id)
                 .arg(name)
                 .arg(double(front.x()))
                 .arg(double(front.y()))
                 .arg(double(front.z()))
                 .arg(colour));
        exec(QStringLiteral("INSERT INTO listener_object_geometry(listener_object_id, vertex_no, pos_x, pos_y, pos_z) "
                            "VALUES(%1, 0, %2, %3, 0)")
                 .arg(id)
                 .arg(length)
                 .arg(width));
        listeners()->updateCache();
        return qobject_cast<ListenerAreaObject *>(listeners()->listenerObject(listeners()->rowById(id)));
    }

    AutoEqObject *autoEq(int id) const
    {
        AutoEqsModel *eqs = manager->autoEqsModel();
        return eqs->autoEqObject(eqs->rowById(id));
    }

    // Runs the event loop until the watcher reports the end of a computation that was not cancelled; the ends of
    // computations that an update cancelled or overtook do not count.
    template<typename T> static bool waitForComputation(QFutureWatcher<T> *watcher)
    {
        return TestSupport::waitForResult(watcher);
    }

    // Runs the event loop until the updaters have drawn the results of computations that started after their last
    // updates: no update is pending and each watcher's computation is the one whose result was taken. Call it after
    // the updates, before the event loop has run.
    static bool waitForCurves(std::initializer_list<ListenerCurveUpdater *> updaters)
    {
        std::vector<std::unique_ptr<TestSupport::ResultSpy<QVector<QPointF>>>> results;
        for (ListenerCurveUpdater *updater : updaters)
            results.push_back(std::make_unique<TestSupport::ResultSpy<QVector<QPointF>>>(updater->watcher()));
        return TestSupport::waitUntil([&] {
            std::size_t i = 0;
            for (ListenerCurveUpdater *updater : updaters) {
                if (!drawn(*results.at(i++), updater->timer(), updater->watcher()))
                    return false;
            }
            return true;
        });
    }
    template<typename U> static bool waitForCurve(U *updater)
    {
        TestSupport::ResultSpy<typename WatchedResult<U>::Type> results(updater->watcher());
        return TestSupport::waitUntil([&] { return drawn(results, updater->timer(), updater->watcher()); });
    }

    template<typename U> struct WatchedResult
    {
        template<typename T> static T of(QFutureWatcher<T> *);
        using Type = decltype(of(std::declval<U *>()->watcher()));
    };
    template<typename T>
    static bool drawn(const TestSupport::ResultSpy<T> &results, const QTimer *debounce, QFutureWatcher<T> *watcher)
    {
        return results.count() > 0 && !debounce->isActive() && results.last() == watcher->future();
    }

    // Starts the computation of an update now, as the updater's debounce timer would; when the timer has fired
    // already, runs the event loop until it fires again.
    template<typename U> static bool waitForStart(U *updater)
    {
        QSignalSpy timeout(updater->timer(), &QTimer::timeout);
        return TestSupport::fireTimer(updater->timer()) || TestSupport::waitForSignals(timeout);
    }

    static QVector<QPointF> samplesOf(const QwtPlotCurve *curve)
    {
        QVector<QPointF> points;
        for (size_t i = 0; i < curve->dataSize(); ++i)
            points.append(curve->sample(int(i)));
        return points;
    }

    DynamicEqTableModel eqModel;
    std::unique_ptr<Spectrum> spectrum;
};
