#pragma once

#include "system/prediction/simulationfixture.h"

#include "system/model/listenerareaobject.h"
#include "system/model/listenerobjectsmodel.h"
#include "system/model/listenerposition.h"
#include "system/views/listenerareaplotitem.h"
#include "system/views/topviewwidget.h"

#include <QThreadPool>

#include <qwt_scale_map.h>

// A designer project with the prediction engine over the small piston library, helpers to add listener positions
// and audience areas.
class TopViewFixture : public SimulationFixture
{
protected:
    void TearDown() override
    {
        releasePool();
        view.reset();
        SimulationFixture::TearDown();
    }

    ListenerObjectsModel *listeners() const { return manager->listenerObjectsModel(); }

    // A listener object of the given type; areas take their shape rows from addShapeRow.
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
    void addShapeRow(int id, int vertex, double x, double y, double z = 0.0)
    {
        exec(QStringLiteral("INSERT INTO listener_object_geometry(listener_object_id, vertex_no, pos_x, pos_y, pos_z) "
                            "VALUES(%1, %2, %3, %4, %5)")
                 .arg(id)
                 .arg(vertex)
                 .arg(x)
                 .arg(y)
                 .arg(z));
    }
    // A level rectangular area from its corner along +x (width) and +y (depth), ears at 1.2 m: its front edge is
    // the side through the corner at x = corner.x.
    void addRectangle(int id, const QString &name, const QPointF &corner, double width, double depth)
    {
        addListener(id, 1, name, QPointF(corner.x(), corner.y() + depth / 2));
        addShapeRow(id, 0, width, depth);
    }
    // A level annular sector about the apex, opening theta degrees around the direction dirPhi.
    void addAnnularSector(int id, const QString &name, const QPointF &apex, double z, double dirPhi, double theta,
                          double inner, double outer, const QString &colour)
    {
        addListener(id, 5, name, apex, z, dirPhi, colour);
        addShapeRow(id, 0, inner, theta);
        addShapeRow(id, 1, outer, 0);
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

    std::unique_ptr<TopViewWidget> view;
};
