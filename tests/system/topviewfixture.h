#pragma once

#include "planarea.h"
#include "simulationfixture.h"

#include "system/listenerareaplotitem.h"
#include "system/listenerobjectsmodel.h"
#include "system/listenerposition.h"
#include "system/topviewwidget.h"

#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent>

#include <qwt_scale_map.h>

// A designer project with the prediction engine over the small piston library, plan areas the listener objects
// model builds as PlanArea, and helpers to add listener objects and to hold the global thread pool.
class TopViewFixture : public SimulationFixture
{
protected:
    void SetUp() override
    {
        PlanArea::install();
        SimulationFixture::SetUp();
    }
    void TearDown() override
    {
        releasePool();
        view.reset();
        SimulationFixture::TearDown();
        PlanArea::uninstall();
    }

    ListenerObjectsModel *listeners() const { return manager->listenerObjectsModel(); }

    // A listener position (type 0) or a plan area (any other type, shape planted under its id).
    void addListener(int id, int type, const QString &name, const QPointF &pos, double z = 1.2, double dirPhi = 0,
                     const QString &colour = QStringLiteral("#3070c0"))
    {
        exec(QStringLiteral("INSERT INTO listener_object(id, name, object_type, dir_phi, pos_x, pos_y, pos_z, colour) "
                            "VALUES(%1, '%2', %3, %4, %5, %6, %7, '%8')")
                 .arg(id)
                 .arg(name)
                 .arg(type)
                 .arg(dirPhi)
                 .arg(pos.x())
                 .arg(pos.y())
                 .arg(z)
                 .arg(colour));
    }
    void addRectangle(int id, const QString &name, const QPointF &corner, double width, double depth)
    {
        PlanArea::Shape shape;
        shape.width = width;
        shape.depth = depth;
        PlanArea::shapes()[id] = shape;
        addListener(id, 1, name, corner);
    }
    template <typename T>
    T *listener(int id) const
    {
        return dynamic_cast<T *>(listeners()->listenerObject(listeners()->rowById(id)));
    }

    void makeEngine() { engine = std::make_unique<Simulation>(manager.get()); }

    // A shown view of the given size with everything laid out and drawn once.
    void makeView(int width = 800, int height = 600)
    {
        view = std::make_unique<TopViewWidget>(manager.get(), engine.get());
        view->resize(width, height);
        view->show();
        QCoreApplication::processEvents();
        view->replot();
    }

    // Maps with 16 pixels per metre on both axes, plan y pointing up; plan (0, 0) at pixel (512, 512).
    static QwtScaleMap xMap16()
    {
        QwtScaleMap map;
        map.setPaintInterval(0, 1024);
        map.setScaleInterval(-32, 32);
        return map;
    }
    static QwtScaleMap yMap16()
    {
        QwtScaleMap map;
        map.setPaintInterval(1024, 0);
        map.setScaleInterval(-32, 32);
        return map;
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

    std::unique_ptr<TopViewWidget> view;

private:
    QSemaphore m_gate;
    QList<QFuture<void>> m_holders;
};
