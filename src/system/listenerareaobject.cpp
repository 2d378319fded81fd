/*
 * Implements what the audience areas share: reading and writing geometry rows, the plan frame, the
 * icon and the samples of straight-edged shapes. Subclasses supply the shape through xyPolygon,
 * zAtPoint and iconOutline, and their selectRecord and save overrides call selectVertex and
 * saveVertex. The plan frame is worked out from pos_x, pos_y and dir_phi at each call, so it
 * follows changes to them.
 */
#include "system/listenerareaobject.h"

#include "modelgui/palette.h"
#include "sql/sqlhelper.h"
#include "system/abstractpersistentobjectsmodel.h"

#include <QPainter>
#include <QPixmap>
#include <QSqlField>
#include <QSqlQuery>
#include <QtMath>

#include <cmath>

// Subclasses read a selected record by column index, so this order must match their column ids: 0
// is pos_x, 1 is pos_y, 2 is pos_z.
const QStringList ListenerAreaObject::GeometryColumns = {QStringLiteral("pos_x"), QStringLiteral("pos_y"),
                                                         QStringLiteral("pos_z")};

ListenerAreaObject::ListenerAreaObject(AbstractPersistentObjectsModel *model, QSqlRecord record)
    : ListenerObject(model, std::move(record))
{
}

bool ListenerAreaObject::validate() const
{
    for (const QSqlRecord &record : geometryRecords()) {
        // selectVertex returns a record without fields when the row is missing.
        if (record.isEmpty())
            return false;
    }
    return true;
}

QRectF ListenerAreaObject::boundingRect() const
{
    return xyPolygon().boundingRect();
}

QIcon ListenerAreaObject::icon() const
{
    return m_icon;
}

// Draws through the virtual iconOutline. A call made while a base class is being constructed uses
// the base's outline, so a subclass with its own outline has to call this again in its
// constructor.
void ListenerAreaObject::setIconColour(const QColor &colour)
{
    QPixmap pixmap(32, 20);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::ListenerObjectBorder, 1.5));
    painter.setBrush(colour);
    painter.drawPath(iconOutline());
    // The painter must be finished before the icon takes the pixmap.
    painter.end();
    m_icon = QIcon(pixmap);
}

QPainterPath ListenerAreaObject::xyPainterPath() const
{
    QPainterPath path;
    path.addPolygon(xyPolygon());
    return path;
}

QPointF ListenerAreaObject::refPoint() const
{
    return QPointF(value(QStringLiteral("pos_x")), value(QStringLiteral("pos_y")));
}

QPointF ListenerAreaObject::dirVector() const
{
    const double phi = qDegreesToRadians(value(QStringLiteral("dir_phi")));
    return QPointF(std::cos(phi), std::sin(phi));
}

QPointF ListenerAreaObject::normalVector() const
{
    const QPointF d = dirVector();
    // Turns d by 90 degrees: for dir_phi 0, d is (1, 0) and n is (0, 1).
    return QPointF(-d.y(), d.x());
}

QSqlRecord ListenerAreaObject::selectVertex(int vertex, const QStringList &columns) const
{
    QSqlQuery query(persistentModel()->database());
    // Column names cannot be bound as values, so they go into the text, while the object id and
    // vertex number are bound.
    query.prepare(QStringLiteral("SELECT %1 FROM listener_object_geometry WHERE listener_object_id=? AND vertex_no=?;")
                      .arg(columns.join(QStringLiteral(", "))));
    query.addBindValue(myId());
    query.addBindValue(vertex);
    SqlHelper::execOrThrow(query);
    return query.next() ? query.record() : QSqlRecord();
}

void ListenerAreaObject::saveVertex(const QString &prefix, int vertex)
{
    const QSqlRecord &record = recordForTable(prefix);
    // Without fields the SET list would be empty and the statement invalid.
    if (record.isEmpty())
        return;
    QStringList assignments;
    for (int i = 0; i < record.count(); ++i)
        assignments << record.fieldName(i) + QStringLiteral("=?");
    QSqlQuery query(persistentModel()->database());
    query.prepare(QStringLiteral("UPDATE listener_object_geometry SET %1 WHERE listener_object_id=? AND vertex_no=?;")
                      .arg(assignments.join(QStringLiteral(", "))));
    // The placeholders are positional: field values in the order of the SET list, then the object
    // id, then the vertex number.
    for (int i = 0; i < record.count(); ++i)
        query.addBindValue(record.value(i));
    query.addBindValue(myId());
    query.addBindValue(vertex);
    SqlHelper::execOrThrow(query);
}

QVector<QVector3D> ListenerAreaObject::straightSamples(double length, double density) const
{
    QVector<QVector3D> samples;
    const QPolygonF polygon = xyPolygon();
    const QRectF bounds = polygon.boundingRect();
    // Past this check there is at least one row and one column, so neither divisor below is zero.
    if (length <= 0 || density <= 0 || bounds.isEmpty())
        return samples;
    const QPointF p = refPoint();
    const QPointF d = dirVector();
    const QPointF n = normalVector();
    const int rows = int(std::ceil(length * density));
    // With P inside the bounding box, no outline point lies further from it than the box diagonal,
    // so a strip from -reach to reach covers the full width in any direction. Points outside the
    // outline are dropped below.
    const double reach = std::hypot(bounds.width(), bounds.height());
    const int columns = int(std::ceil(2 * reach * density));
    for (int i = 0; i < rows; ++i) {
        // Takes cell centres: a length of 10 at density 0.5 gives 5 rows at 1, 3, 5, 7 and 9.
        const double along = (i + 0.5) * length / rows;
        for (int j = 0; j < columns; ++j) {
            const double across = -reach + (j + 0.5) * 2 * reach / columns;
            const QPointF point = p + along * d + across * n;
            if (polygon.containsPoint(point, Qt::OddEvenFill))
                samples << QVector3D(float(point.x()), float(point.y()), float(zAtPoint(point)));
        }
    }
    return samples;
}

void ListenerAreaObject::removeFromDb()
{
    QSqlQuery query(persistentModel()->database());
    // Removes the rows of all vertices before the object they refer to.
    query.prepare(QStringLiteral("DELETE FROM listener_object_geometry WHERE listener_object_id=?;"));
    query.addBindValue(myId());
    SqlHelper::execOrThrow(query);
    ListenerObject::removeFromDb();
}

void ListenerAreaObject::prepareSetting(const QString &key, const QVariant &value)
{
    if (key == QLatin1String("colour"))
        setIconColour(QColor(value.toString()));
}

QStringList ListenerAreaObject::fieldsAffectedBy(const QString &key) const
{
    // An unknown key yields an empty list and is not inserted.
    return m_affected.value(key);
}
