#pragma once

#include "system/listenerareaobject.h"
#include "system/listenerobjectsmodel.h"

#include <QIcon>
#include <QSqlQuery>

// An audience area whose outline is its rows of "listener_object_geometry" (x, y per vertex, closed here) and whose
// floor lies level at its pos_z. Object types 1 to 3 count as planar, 4 and 5 as curved.
class PolygonTestArea : public ListenerAreaObject
{
public:
    PolygonTestArea(AbstractPersistentObjectsModel *model, QSqlRecord record)
        : ListenerAreaObject(model, std::move(record))
    {
        QSqlQuery q(model->database());
        q.exec(QStringLiteral("SELECT pos_x, pos_y FROM listener_object_geometry WHERE listener_object_id=%1 "
                              "ORDER BY vertex_no")
                   .arg(myId()));
        while (q.next())
            m_outline << QPointF(q.value(0).toDouble(), q.value(1).toDouble());
        if (!m_outline.isEmpty())
            m_outline << m_outline.first();
    }

    QPolygonF xyPolygon() const override { return m_outline; }
    double zAtPoint(const QPointF &) const override { return double(pos().z()); }
    QVector<QVector3D> positionSamples(double) const override { return {pos()}; }
    bool hasStraightEdges() const override { return type() < 4; }
    QPointF centrePoint() const override { return m_outline.boundingRect().center(); }
    void setIconColour(const QColor &) override {}
    std::vector<QSqlRecord> geometryRecords() const override { return {}; }
    QRectF boundingRect() const override { return m_outline.boundingRect(); }
    QIcon icon() const override { return QIcon(); }

private:
    QPolygonF m_outline;
};

// Lets the model make PolygonTestArea objects for the area types 1 to 5.
inline void usePolygonTestAreas(ListenerObjectsModel *model)
{
    model->setAreaFactory(
        [](ListenerObjectsModel *m, const QSqlRecord &record) -> AbstractPersistentObjectsModel::ObjectPtr {
            const int type = record.value(1).toInt();
            if (type < 1 || type > 5)
                return nullptr;
            return QelTools::make_qup<PolygonTestArea>(m, record);
        });
}
