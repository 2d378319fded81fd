/*
 * Models a rectangle by its front centre, direction, length and width, and derives corners, floor
 * heights and sample points from these on demand. Computed corners are not stored: getCalculated
 * works them out, and setCalculated turns a changed corner back into position, length and width.
 * Length and width may become negative when a corner is dragged across an edge, so the code takes
 * absolute values where only the size counts and keeps the sign where the side matters.
 */
#include "system/model/listenerarearect.h"

#include <QPainter>
#include <QtMath>

#include <cmath>

namespace {
const QString RectPrefix = QStringLiteral("rect");
const QString LengthKey = QStringLiteral("rect.pos_x");
const QString WidthKey = QStringLiteral("rect.pos_y");
// The position in this list selects the case in getCalculated and the slot in setCalculated, so
// the order of all three must agree.
const QStringList Corners {QStringLiteral("fl_x"), QStringLiteral("fl_y"), QStringLiteral("br_x"),
                           QStringLiteral("br_y")};
} // namespace

ListenerAreaRect::ListenerAreaRect(AbstractPersistentObjectsModel *model, QSqlRecord record)
    : ListenerAreaObject(model, std::move(record))
{
    // The map names the computed keys that change with a stored one. Moving P along x shifts only
    // the x values, while direction, length and width can move both coordinates of a corner.
    const QStringList xs {"calc.fl_x", "calc.br_x"};
    const QStringList ys {"calc.fl_y", "calc.br_y"};
    const QStringList all {"calc.fl_x", "calc.br_x", "calc.fl_y", "calc.br_y"};
    m_affected.insert(QStringLiteral("pos_x"), xs);
    m_affected.insert(QStringLiteral("pos_y"), ys);
    m_affected.insert(QStringLiteral("dir_phi"), all);
    m_affected.insert(LengthKey, all + QStringList {"calc.l_total"});
    m_affected.insert(WidthKey, all);
    m_affected.insert(QStringLiteral("rect.pos_z"), {"calc.l_total"});
    setIconColour(colour());
}

QVariant ListenerAreaRect::getByRectColId(RectColId id) const
{
    const QSqlRecord &rect = recordForTable(RectPrefix);
    // When the geometry row was not found the record has no fields; the result is then invalid and
    // length, width and height difference read as 0.
    return int(id) < rect.count() ? rect.value(int(id)) : QVariant();
}

void ListenerAreaRect::setIconColour(const QColor &fill)
{
    buildIcon(QSize(IconWidth, IconHeight),
              [](QPainter &painter) { painter.drawRect(QRect(0, 0, IconWidth, IconHeight).adjusted(1, 1, -1, -1)); },
              fill);
}

std::vector<QSqlRecord> ListenerAreaRect::geometryRecords() const
{
    return {recordForTable(RectPrefix)};
}

// The front corners are P -/+ W/2 * n, and the back ones lie L * d further. With P at the origin,
// direction 0, W 4 and L 10 the corners are (0, -2), (0, 2), (10, 2) and (10, -2).
QPolygonF ListenerAreaRect::xyPolygon() const
{
    const double x = number(QStringLiteral("pos_x"));
    const double y = number(QStringLiteral("pos_y"));
    const double phi = qDegreesToRadians(number(QStringLiteral("dir_phi")));
    const double s = std::sin(phi);
    const double c = std::cos(phi);
    const double l = length();
    const double hs = width() / 2 * s;
    const double hc = width() / 2 * c;
    const QPointF p0(x + hs, y - hc);
    return QPolygonF({p0, QPointF(x - hs, y + hc), QPointF(x + l * c - hs, y + l * s + hc),
                      QPointF(x + l * c + hs, y + l * s - hc), p0});
}

double ListenerAreaRect::zAtPoint(const QPointF &point) const
{
    return heightAt()(point);
}

std::function<double(const QPointF &point)> ListenerAreaRect::heightAt() const
{
    // Everything is copied into the function, so it keeps giving the heights of this moment even
    // if the area changes later.
    const QPointF frontCorner = xyPolygon().at(0);
    const QPointF across = acrossAxis();
    const double z0 = number(QStringLiteral("pos_z"));
    const double rise = heightDifference();
    const double l = length();
    return [=](const QPointF &point) { return heightBehindEdge(frontCorner, across, point, z0, rise, l); };
}

QPointF ListenerAreaRect::centrePoint() const
{
    return alongAxis(length() / 2);
}

QVector<QVector3D> ListenerAreaRect::positionSamples(double density) const
{
    const QPolygonF outline = xyPolygon();
    const QPointF p0 = outline.at(0);
    const QPointF p1 = outline.at(1);
    const QPointF p2 = outline.at(2);
    // From the dimensions: the distances between the corners round with the direction and the place.
    const double across = std::abs(width());
    const double along = std::abs(length());
    // Both counts are rounded up before they are multiplied, so the limit holds for the real
    // number of points: 10 m by 4.5 m at density 1 makes 10 * 5 = 50.
    const double d = boundedDensity(density, [&](double at) { return cellCount(across, at) * cellCount(along, at); });
    const int n = int(cellCount(across, d));
    const int m = int(cellCount(along, d));
    QVector<QVector3D> samples;
    // A width or length of 0 or an unusable density ends here, which also keeps the divisions by n
    // and m below from meeting 0.
    if (n < 1 || m < 1)
        return samples;
    samples.reserve(n * m);
    // The height rises linearly with the distance from the front edge, so it is the same along a row.
    const double z0 = number(QStringLiteral("pos_z"));
    const double rise = heightDifference();
    const double l = length();
    // These vectors span the whole width and the whole depth from p1; the loops take fractions of
    // them. Taken from the corners, they carry the sign of a negative width or length.
    const QPointF acrossStep = p0 - p1;
    const QPointF alongStep = p2 - p1;
    QVector<float> rowHeights(m);
    for (int j = 0; j < m; ++j) {
        // The half puts the point in the middle of its cell: for m = 4 the fractions are 0.125,
        // 0.375, 0.625 and 0.875.
        const double u = (j + 0.5) / m;
        rowHeights[j] = float(heightBehindEdge(p1, acrossStep, p1 + u * alongStep, z0, rise, l));
    }
    for (int i = 0; i < n; ++i) {
        const QPointF front = p1 + ((i + 0.5) / n) * acrossStep;
        // The depth index runs fastest, so the point of column i and row j is at i * m + j.
        for (int j = 0; j < m; ++j) {
            const QPointF q = front + ((j + 0.5) / m) * alongStep;
            samples.append(QVector3D(float(q.x()), float(q.y()), rowHeights[j]));
        }
    }
    return samples;
}

void ListenerAreaRect::saveVertex()
{
    saveGeometry(0, recordForTable(RectPrefix));
}

void ListenerAreaRect::save()
{
    // The geometry is written first; if that throws, the object's own row is not saved.
    saveVertex();
    ListenerObject::save();
}

QSqlRecord ListenerAreaRect::selectRecord(const QString &prefix) const
{
    if (prefix == RectPrefix)
        return selectGeometry(0, GeometryColumns);
    return ListenerObject::selectRecord(prefix);
}

QStringList ListenerAreaRect::fieldsAffectedBy(const QString &key) const
{
    return m_affected.value(key);
}

QVariant ListenerAreaRect::getCalculated(const QString &name) const
{
    // The result is never negative, even for a negative length, so setCalculated has to restore
    // the sign itself.
    if (name == QLatin1String("l_total"))
        return std::hypot(length(), heightDifference());
    const int corner = Corners.indexOf(name);
    if (corner < 0)
        return QVariant();
    const double x = number(QStringLiteral("pos_x"));
    const double y = number(QStringLiteral("pos_y"));
    const double phi = qDegreesToRadians(number(QStringLiteral("dir_phi")));
    const double s = std::sin(phi);
    const double c = std::cos(phi);
    const double hw = width() / 2;
    const double l = length();
    // The cases repeat the formulas for points 0 and 2 of xyPolygon; a change to one place needs
    // the same change in the other.
    switch (corner) {
    case 0:
        return x + hw * s;
    case 1:
        return y - hw * c;
    case 2:
        return x - hw * s + l * c;
    default:
        return y + hw * c + l * s;
    }
}

// Moves one corner coordinate while the opposite corner and the direction stay. With direction 0,
// corners (0, -2) and (10, 2) and br_y set to 4, the diagonal is (10, 6), so L = 10, W = 6 and P =
// (0, 1).
QSet<QString> ListenerAreaRect::setCalculated(const QString &name, const QVariant &value)
{
    // A rectangle whose back corner was dragged across its front edge has a negative length; it stays on that side.
    if (name == QLatin1String("l_total"))
        return setInternal(LengthKey, std::copysign(slopedLength(value.toDouble(), heightDifference()), length()));
    const double phi = qDegreesToRadians(get(QStringLiteral("dir_phi")).toDouble());
    const double s = std::sin(phi);
    const double c = std::cos(phi);
    double corner[4];
    // All four coordinates must be read before the first setInternal, since they are computed from
    // the values changed below.
    for (int i = 0; i < 4; ++i)
        corner[i] = Corners.at(i) == name ? value.toDouble() : getCalculated(Corners.at(i)).toDouble();
    const double dx = corner[2] - corner[0];
    const double dy = corner[3] - corner[1];
    // The width is the diagonal's component along n, the length its component along d.
    const double w = c * dy - s * dx;
    const double l = c * dx + s * dy;
    // P lies half the new width along n from the front-left corner.
    QSet<QString> keys = setInternal(QStringLiteral("pos_x"), corner[0] - s * w / 2);
    keys += setInternal(QStringLiteral("pos_y"), corner[1] + c * w / 2);
    keys += setInternal(LengthKey, l);
    keys += setInternal(WidthKey, w);
    return keys;
}
