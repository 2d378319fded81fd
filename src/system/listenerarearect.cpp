/*
 * Works out a rectangle from its reference point, direction, length, width and rise, and solves
 * the other way when a computed value is set. getCalculated derives the total length and two
 * opposite corners; setCalculated turns a new value back into stored fields through setInternal.
 * The m_affected table lists which computed fields depend on each stored one and has to stay in
 * step with those formulas.
 */
#include "system/listenerarearect.h"

#include <QPointF>
#include <QSqlRecord>

#include <cmath>

namespace {
const QString Length = QStringLiteral("rect.pos_x");
const QString Width = QStringLiteral("rect.pos_y");
const QString Rise = QStringLiteral("rect.pos_z");

// With a unit vector as b, this is the length of a along it.
double dot(const QPointF &a, const QPointF &b)
{
    return a.x() * b.x() + a.y() * b.y();
}
} // namespace

ListenerAreaRect::ListenerAreaRect(AbstractPersistentObjectsModel *model, QSqlRecord record)
    : ListenerAreaObject(model, std::move(record))
{
    const QStringList corners = {QStringLiteral("calc.fl_x"), QStringLiteral("calc.br_x"), QStringLiteral("calc.fl_y"),
                                 QStringLiteral("calc.br_y")};
    // Moving P along one axis shifts the corners in that axis only, while turning or resizing can
    // change all four corner values. The rise does not show in the plan, so it affects only the
    // total length.
    m_affected.insert(QStringLiteral("pos_x"), {QStringLiteral("calc.fl_x"), QStringLiteral("calc.br_x")});
    m_affected.insert(QStringLiteral("pos_y"), {QStringLiteral("calc.fl_y"), QStringLiteral("calc.br_y")});
    m_affected.insert(QStringLiteral("dir_phi"), corners);
    m_affected.insert(Length, corners + QStringList{QStringLiteral("calc.l_total")});
    m_affected.insert(Width, corners);
    m_affected.insert(Rise, {QStringLiteral("calc.l_total")});
    setIconColour(colour());
}

QPointF ListenerAreaRect::frontLeft() const
{
    return refPoint() - value(Width) / 2 * normalVector();
}

QPointF ListenerAreaRect::backRight() const
{
    return refPoint() + value(Length) * dirVector() + value(Width) / 2 * normalVector();
}

std::vector<QSqlRecord> ListenerAreaRect::geometryRecords() const
{
    return {recordForTable(QStringLiteral("rect"))};
}

QPolygonF ListenerAreaRect::xyPolygon() const
{
    const QPointF along = value(Length) * dirVector();
    const QPointF fl = frontLeft();
    const QPointF br = backRight();
    // The order is front left, front right, back right, back left, then the first again to close
    // the outline.
    return QPolygonF({fl, br - along, br, fl + along, fl});
}

double ListenerAreaRect::zAtPoint(const QPointF &point) const
{
    const double length = value(Length);
    const double z = value(QStringLiteral("pos_z"));
    if (length <= 0)
        return z;
    // The height changes linearly along d and ignores the position across: with length 10, rise 2
    // and pos_z 1, a point 5 along has z 2.
    return z + value(Rise) * dot(point - refPoint(), dirVector()) / length;
}

QPointF ListenerAreaRect::centrePoint() const
{
    return refPoint() + value(Length) / 2 * dirVector();
}

QVector<QVector3D> ListenerAreaRect::positionSamples(double density) const
{
    return straightSamples(value(Length), density);
}

QPainterPath ListenerAreaRect::iconOutline() const
{
    QPainterPath path;
    path.addRect(1, 1, 30, 17);
    return path;
}

void ListenerAreaRect::save()
{
    saveVertex(QStringLiteral("rect"), 0);
    ListenerObject::save();
}

QSqlRecord ListenerAreaRect::selectRecord(const QString &prefix) const
{
    if (prefix == QLatin1String("rect"))
        return selectVertex(0, GeometryColumns);
    return ListenerObject::selectRecord(prefix);
}

QVariant ListenerAreaRect::getCalculated(const QString &name) const
{
    // The names arrive without the "calc." prefix that the keys in m_affected carry.
    if (name == QLatin1String("l_total"))
        return std::hypot(value(Length), value(Rise));
    if (name == QLatin1String("fl_x"))
        return frontLeft().x();
    if (name == QLatin1String("fl_y"))
        return frontLeft().y();
    if (name == QLatin1String("br_x"))
        return backRight().x();
    if (name == QLatin1String("br_y"))
        return backRight().y();
    return QVariant();
}

QSet<QString> ListenerAreaRect::setCalculated(const QString &name, const QVariant &value)
{
    const double v = value.toDouble();
    if (name == QLatin1String("l_total")) {
        const double rise = this->value(Rise);
        // Keeps the rise and solves for the plan length: total 5 and rise 3 give 4. A total
        // shorter than the rise gives 0 instead of the root of a negative number.
        return setInternal(Length, std::sqrt(std::max(0.0, v * v - rise * rise)));
    }
    // Starts from the current corners, so the three coordinates not named go to setCorners
    // unchanged.
    QPointF fl = frontLeft();
    QPointF br = backRight();
    if (name == QLatin1String("fl_x"))
        fl.setX(v);
    else if (name == QLatin1String("fl_y"))
        fl.setY(v);
    else if (name == QLatin1String("br_x"))
        br.setX(v);
    else if (name == QLatin1String("br_y"))
        br.setY(v);
    else
        return {};
    return setCorners(fl, br);
}

QSet<QString> ListenerAreaRect::setCorners(const QPointF &frontLeft, const QPointF &backRight)
{
    // Splits the diagonal into its parts along d and n: for dir_phi 0, corners (0, -2) and (10, 2)
    // give length 10, width 4 and P (0, 0). At a slanted direction, one changed coordinate alters
    // both length and width. A negative part becomes 0, and the back right corner then differs
    // from the one asked for.
    const QPointF diagonal = backRight - frontLeft;
    const double length = std::max(0.0, dot(diagonal, dirVector()));
    const double width = std::max(0.0, dot(diagonal, normalVector()));
    // P is measured from the front left corner, so that corner holds even when a part was clamped.
    const QPointF ref = frontLeft + width / 2 * normalVector();
    QSet<QString> changed = setInternal(Length, length);
    changed += setInternal(Width, width);
    changed += setInternal(QStringLiteral("pos_x"), ref.x());
    changed += setInternal(QStringLiteral("pos_y"), ref.y());
    return changed;
}
