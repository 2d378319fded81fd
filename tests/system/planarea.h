#pragma once

#include "system/listenerareaobject.h"
#include "system/listenerobjectsmodel.h"

#include <QPainterPath>
#include <QtMath>

#include <map>

// A stand-in audience area for the plan view's tests: a rectangle from its position (its corner) along +x and +y,
// or an annular sector around its position; ears at pos_z everywhere. Shapes are planted by id before the project
// is loaded; PlanArea::install makes the listener objects model build them for every area type.
class PlanArea : public ListenerAreaObject
{
public:
    struct Shape
    {
        double width = 0.0; // rectangle: along x
        double depth = 0.0; // rectangle: along y
        // Annular sector when outer > 0: radii and the angles (degrees, counter-clockwise from +x).
        double inner = 0.0;
        double outer = 0.0;
        double startAngle = 0.0;
        double span = 0.0;
    };

    PlanArea(AbstractPersistentObjectsModel *model, QSqlRecord record)
        : ListenerAreaObject(model, std::move(record))
    {
    }

    static std::map<int, Shape> &shapes()
    {
        static std::map<int, Shape> table;
        return table;
    }
    static void install()
    {
        // Areas only: positions stay the model's own.
        ListenerObjectsModel::setFallbackFactory(
            [](ListenerObjectsModel *model, const QSqlRecord &record) -> AbstractPersistentObjectsModel::ObjectPtr {
                if (record.value(1).toInt() == 0)
                    return nullptr;
                return QelTools::make_qup<PlanArea>(model, record);
            });
    }
    static void uninstall()
    {
        ListenerObjectsModel::setFallbackFactory(nullptr);
        shapes().clear();
    }

    Shape shape() const
    {
        const auto found = shapes().find(myId());
        return found == shapes().end() ? Shape() : found->second;
    }
    QPointF origin() const { return QPointF(pos().x(), pos().y()); }

    QPainterPath xyPainterPath() const override
    {
        const Shape s = shape();
        QPainterPath path;
        if (s.outer > 0.0) {
            const QPointF c = origin();
            const QRectF outerRect(c.x() - s.outer, c.y() - s.outer, 2 * s.outer, 2 * s.outer);
            const QRectF innerRect(c.x() - s.inner, c.y() - s.inner, 2 * s.inner, 2 * s.inner);
            // Plan y points up, so the angles are mirrored for the painter's y-down arcs.
            path.arcMoveTo(outerRect, -s.startAngle);
            path.arcTo(outerRect, -s.startAngle, -s.span);
            path.arcTo(innerRect, -(s.startAngle + s.span), s.span);
            path.closeSubpath();
            return path;
        }
        path.addPolygon(xyPolygon());
        return path;
    }
    QPolygonF xyPolygon() const override
    {
        const Shape s = shape();
        if (s.outer > 0.0)
            return xyPainterPath().toFillPolygon();
        const QPointF o = origin();
        return QPolygonF({o, o + QPointF(s.width, 0), o + QPointF(s.width, s.depth), o + QPointF(0, s.depth), o});
    }
    double zAtPoint(const QPointF &) const override { return pos().z(); }
    QPointF centrePoint() const override { return xyPainterPath().boundingRect().center(); }
    QVector<QVector3D> positionSamples(double) const override
    {
        const QPointF c = centrePoint();
        return {QVector3D(float(c.x()), float(c.y()), pos().z())};
    }
    std::vector<QSqlRecord> geometryRecords() const override { return {}; }
    QRectF boundingRect() const override { return xyPainterPath().boundingRect(); }
    QIcon icon() const override { return QIcon(); }
    bool hasStraightEdges() const override { return true; }
    void setIconColour(const QColor &) override {}
};
