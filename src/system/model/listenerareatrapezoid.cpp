/*
 * Derives the outline, floor heights and sample points of a four-cornered area from its two cached
 * geometry rows. The measures are read through getByTrapezColId, and the subclass's rowSpan places
 * each row across the axis, so outline and samples follow the same shape. Saving writes both
 * geometry rows before the object's own row.
 */
#include "system/model/listenerareatrapezoid.h"

#include <QPainter>
#include <QtMath>

#include <cmath>

namespace {
const QString GeomPrefix = QStringLiteral("geom");
} // namespace

ListenerAreaTrapezoid::ListenerAreaTrapezoid(AbstractPersistentObjectsModel *model, QSqlRecord record)
    : ListenerAreaObject(model, std::move(record))
{
    // Length and dz both enter l_total, the widths do not; a further calculated value needs its
    // inputs listed here too.
    m_affected.insert(QStringLiteral("geom.pos_x"), {QStringLiteral("calc.l_total")});
    m_affected.insert(QStringLiteral("geom.pos_z"), {QStringLiteral("calc.l_total")});
}

QVariant ListenerAreaTrapezoid::getByTrapezColId(TrapezColId id) const
{
    const bool back = id == BackWidth;
    const QSqlRecord &record = recordForTable(back ? QStringLiteral("geom2") : GeomPrefix);
    // The first three enum values double as column numbers of the "geom" row, so their order must
    // match GeometryColumns. The back width is column 0 because selectRecord fetches pos_y alone
    // for "geom2". A column that the record lacks gives an invalid QVariant, which dimension turns
    // into 0.
    const int column = back ? 0 : int(id);
    return column < record.count() ? record.value(column) : QVariant();
}

void ListenerAreaTrapezoid::setIconColour(const QColor &fill)
{
    const QPolygonF outline = iconOutline();
    buildIcon(QSize(32, 20), [&outline](QPainter &painter) { painter.drawPolygon(outline); }, fill);
}

std::vector<QSqlRecord> ListenerAreaTrapezoid::geometryRecords() const
{
    return {recordForTable(GeomPrefix), recordForTable(QStringLiteral("geom2"))};
}

QPolygonF ListenerAreaTrapezoid::xyPolygon() const
{
    const double phi = qDegreesToRadians(number(QStringLiteral("dir_phi")));
    const QPointF p(number(QStringLiteral("pos_x")), number(QStringLiteral("pos_y")));
    const QPointF d(std::cos(phi), std::sin(phi));
    // n is d turned by 90 degrees, from x towards y. For a symmetric area at (0, 0) with dir_phi
    // 0, length 10 and widths 7 and 11, the corners are (0, -3.5), (0, 3.5), (10, 5.5) and (10,
    // -5.5).
    const QPointF n(-d.y(), d.x());
    const double w1 = dimension(FrontWidth);
    const double w2 = dimension(BackWidth);
    const QPointF back = p + dimension(Length) * d;
    const auto front = rowSpan(0.0, w1, w2);
    const auto rear = rowSpan(1.0, w1, w2);
    const QPointF frontLeft = p - front.first * n;
    return QPolygonF({frontLeft, p + front.second * n, back + rear.second * n, back - rear.first * n, frontLeft});
}

double ListenerAreaTrapezoid::zAtPoint(const QPointF &point) const
{
    return heightAt()(point);
}

std::function<double(const QPointF &point)> ListenerAreaTrapezoid::heightAt() const
{
    const QPointF frontCorner = xyPolygon().at(0);
    const QPointF across = acrossAxis();
    const double z0 = number(QStringLiteral("pos_z"));
    const double rise = dimension(HeightDifference);
    const double l = dimension(Length);
    // Captured by copy: the function can be called for many points without reading the records
    // again, but does not follow later edits.
    return [=](const QPointF &point) { return heightBehindEdge(frontCorner, across, point, z0, rise, l); };
}

QPointF ListenerAreaTrapezoid::centrePoint() const
{
    return alongAxis(dimension(Length) / 2);
}

QVector<QVector3D> ListenerAreaTrapezoid::positionSamples(double density) const
{
    const double phi = qDegreesToRadians(number(QStringLiteral("dir_phi")));
    const QPointF p(number(QStringLiteral("pos_x")), number(QStringLiteral("pos_y")));
    const QPointF d(std::cos(phi), std::sin(phi));
    const QPointF n(-d.y(), d.x());
    const double l = dimension(Length);
    const double w1 = dimension(FrontWidth);
    const double w2 = dimension(BackWidth);
    // The wider edge stands for each row when the number of points is estimated.
    const double widest = std::max(std::abs(w1), std::abs(w2));
    const double r = boundedDensity(density, [&](double at) {
        return cellCount(std::abs(l), at) * std::max(1.0, cellCount(widest, at));
    });
    const int rows = int(cellCount(std::abs(l), r));
    QVector<QPointF> plan;
    for (int i = 0; i < rows; ++i) {
        // Rows sit in the middle of their strips, so none falls on the front or back edge: 10 rows
        // give t = 0.05, 0.15 up to 0.95.
        const double t = (i + 0.5) / rows;
        const QPointF centre = p + t * l * d;
        const auto span = rowSpan(t, w1, w2);
        const QPointF a = -span.first * n;
        const QPointF b = span.second * n;
        // Each row gets columns for its own width. With length 10, symmetric widths 7 and 11 and r
        // = 1, the first row is 7.2 wide and gets 8 points, the last is 10.8 wide and gets 11.
        const int columns = int(cellCount(QLineF(a, b).length(), r));
        for (int j = 0; j < columns; ++j)
            plan.append(centre + a + ((j + 0.5) / columns) * (b - a));
    }
    // The front edge once, rather than per point through zAtPoint.
    const QPointF frontLeft = p - rowSpan(0.0, w1, w2).first * n;
    const double z0 = number(QStringLiteral("pos_z"));
    const double rise = dimension(HeightDifference);
    QVector<QVector3D> samples;
    samples.reserve(plan.size());
    for (const QPointF &q : plan)
        samples.append(QVector3D(float(q.x()), float(q.y()), float(heightBehindEdge(frontLeft, n, q, z0, rise, l))));
    return samples;
}

void ListenerAreaTrapezoid::saveVertices()
{
    saveGeometry(0, recordForTable(GeomPrefix));
    saveGeometry(1, recordForTable(QStringLiteral("geom2")));
}

void ListenerAreaTrapezoid::save()
{
    saveVertices();
    ListenerObject::save();
}

QSqlRecord ListenerAreaTrapezoid::selectRecord(const QString &prefix) const
{
    // "geom2" also starts with "geom", so the exact comparison has to follow; another prefix
    // beginning with "geom" would be read as vertex 1.
    if (!prefix.startsWith(GeomPrefix))
        return ListenerObject::selectRecord(prefix);
    if (prefix == GeomPrefix)
        return selectGeometry(0, GeometryColumns);
    return selectGeometry(1, {QStringLiteral("pos_y")});
}

QStringList ListenerAreaTrapezoid::fieldsAffectedBy(const QString &key) const
{
    return m_affected.value(key);
}

QVariant ListenerAreaTrapezoid::getCalculated(const QString &name) const
{
    // The length along the slope, not in the plan: length 4 with dz 3 gives 5.
    if (name == QLatin1String("l_total"))
        return std::hypot(dimension(Length), dimension(HeightDifference));
    return QVariant();
}

QSet<QString> ListenerAreaTrapezoid::setCalculated(const QString &, const QVariant &value)
{
    return setSlopedLength(QStringLiteral("geom.pos_x"), value.toDouble(), dimension(HeightDifference));
}

QStringList ListenerAreaTrapezoid::nonNegativeKeys() const
{
    // dz is left out because it may be negative, for a floor that falls towards the back.
    return {QStringLiteral("geom.pos_x"), QStringLiteral("geom.pos_y"), QStringLiteral("geom2.pos_y")};
}
