#pragma once

#include "system/model/abstractpersistentobjectsmodel.h"
#include "system/model/listenerareaobject.h"

#include <QIcon>
#include <QSqlField>
#include <QSqlRecord>

// An audience area of any outline (closed here) whose floor lies level at its pos_z; object types 1 to 3 count as
// planar, 4 and 5 as curved. It stands outside the project: views are handed it directly, to show how they treat
// outlines that no area shape of the project makes.
class PolygonTestArea : public ListenerAreaObject
{
public:
    PolygonTestArea(AbstractPersistentObjectsModel *model, int id, int type, const QVector3D &pos,
                    const QPolygonF &outline)
        : ListenerAreaObject(model, recordOf(id, type, pos))
        , m_outline(outline)
    {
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
    static QSqlRecord recordOf(int id, int type, const QVector3D &pos)
    {
        QSqlRecord record;
        const QList<QPair<QString, QVariant>> fields = {{"id", id},
                                                        {"object_type", type},
                                                        {"name", QStringLiteral("L%1").arg(id)},
                                                        {"pos_x", double(pos.x())},
                                                        {"pos_y", double(pos.y())},
                                                        {"pos_z", double(pos.z())},
                                                        {"dir_phi", 0.0},
                                                        {"colour", QStringLiteral("#20a040")}};
        for (const auto &field : fields) {
            QSqlField f(field.first, field.second.type());
            f.setValue(field.second);
            record.append(f);
        }
        return record;
    }

    QPolygonF m_outline;
};
