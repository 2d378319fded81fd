/*
 * Gives the area shapes their shared groundwork: checking stored dimensions, reading and writing
 * geometry rows, drawing icons, limiting sample counts and working out sloped floors. The shapes
 * supply outline, heights and dimension keys through virtual methods, which validate combines into
 * one verdict. Geometry travels as records whose field names decide what is written back, so a
 * record loaded with selectGeometry can be handed to saveGeometry unchanged.
 */
#include "system/model/listenerareaobject.h"

#include "modelgui/palette.h"
#include "sql/sqlhelper.h"
#include "system/model/abstractpersistentobjectsmodel.h"

#include <QDebug>
#include <QPainter>
#include <QPixmap>
#include <QSqlError>
#include <QSqlQuery>
#include <QVector2D>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

// The order matters: shapes use their column ids as indexes into a record selected with this list.
const QStringList ListenerAreaObject::GeometryColumns {QStringLiteral("pos_x"), QStringLiteral("pos_y"),
                                                       QStringLiteral("pos_z")};

ListenerAreaObject::ListenerAreaObject(AbstractPersistentObjectsModel *model, QSqlRecord record)
    : ListenerObject(model, std::move(record))
{
}

namespace {
// Sample points, map grids and the plan view's scale are single precision: a number beyond it is infinite there.
bool fitsSinglePrecision(double value)
{
    // A NaN compares false here, so it is refused along with the infinities.
    return std::abs(value) <= double(std::numeric_limits<float>::max());
}
} // namespace

bool ListenerAreaObject::validate() const
{
    // Missing rows must be caught first, because their dimensions would otherwise read as 0 and
    // pass the checks below.
    for (const QSqlRecord &record : geometryRecords()) {
        if (record.isEmpty())
            return false;
        for (int i = 0; i < record.count(); ++i) {
            if (!fitsSinglePrecision(record.value(i).toDouble()))
                return false;
        }
    }
    for (const char *column : {"pos_x", "pos_y", "pos_z", "dir_phi"}) {
        if (!fitsSinglePrecision(number(QLatin1String(column))))
            return false;
    }
    for (const QString &key : nonNegativeKeys()) {
        if (number(key) < 0.0)
            return false;
    }
    if (!dimensionsAgree())
        return false;
    // Numbers that each fit may still place a corner or its floor beyond: a place and a length near the limit.
    const QPolygonF outline = xyPolygon();
    // With pos_x 3e38, a length of 1e38 and direction 0, each number fits but the back corners at
    // 4e38 exceed the limit of about 3.4e38.
    return std::all_of(outline.begin(), outline.end(), [this](const QPointF &corner) {
        return fitsSinglePrecision(corner.x()) && fitsSinglePrecision(corner.y())
            && fitsSinglePrecision(zAtPoint(corner));
    });
}

QStringList ListenerAreaObject::nonNegativeKeys() const
{
    return {};
}

QRectF ListenerAreaObject::boundingRect() const
{
    return xyPolygon().boundingRect();
}

QIcon ListenerAreaObject::icon() const
{
    return m_icon;
}

QPainterPath ListenerAreaObject::xyPainterPath() const
{
    QPainterPath path;
    path.addPolygon(xyPolygon());
    return path;
}

// Deletes the geometry rows before the object itself; if the first statement throws, the object's
// removal is not started.
void ListenerAreaObject::removeFromDb()
{
    QSqlQuery query(persistentModel()->database());
    query.prepare(QStringLiteral("DELETE FROM listener_object_geometry WHERE listener_object_id=?;"));
    query.addBindValue(myId());
    SqlHelper::execOrThrow(query);
    ListenerObject::removeFromDb();
}

void ListenerAreaObject::prepareSetting(const QString &key, const QVariant &value)
{
    // The icon is a painted picture, so a new colour needs a new one; it is built from the
    // incoming value.
    if (key == QLatin1String("colour"))
        setIconColour(QColor(value.toString()));
}

// With P = (2, 3), dir_phi 90 and distance 4 the result is (2, 7); a negative distance goes in
// front of P.
QPointF ListenerAreaObject::alongAxis(double distance) const
{
    const double phi = qDegreesToRadians(number(QStringLiteral("dir_phi")));
    return QPointF(number(QStringLiteral("pos_x")) + distance * std::cos(phi),
                   number(QStringLiteral("pos_y")) + distance * std::sin(phi));
}

// This is d turned by +90 degrees: dir_phi 0 gives (0, 1).
QPointF ListenerAreaObject::acrossAxis() const
{
    const double phi = qDegreesToRadians(number(QStringLiteral("dir_phi")));
    return QPointF(-std::sin(phi), std::cos(phi));
}

QSqlRecord ListenerAreaObject::selectGeometry(int vertexNo, const QStringList &columns) const
{
    QSqlQuery query(persistentModel()->database());
    // Column names and the vertex number go into the text, as placeholders can stand for values
    // only; the id is bound. The columns come back in the order asked for.
    query.prepare(
        QStringLiteral("SELECT %1 FROM listener_object_geometry WHERE listener_object_id=? AND vertex_no=%2;")
            .arg(columns.join(QStringLiteral(", ")))
            .arg(vertexNo));
    query.addBindValue(myId());
    if (!query.exec()) {
        qCritical().noquote() << "SELECT geometry failed for id" << myId() << query.lastError().text();
        return QSqlRecord();
    }
    if (!query.next()) {
        qWarning().noquote() << "id" << myId() << "not found in" << "listener_object";
        return QSqlRecord();
    }
    return query.record();
}

void ListenerAreaObject::saveGeometry(int vertexNo, const QSqlRecord &record)
{
    // Without fields the SET list would be empty and the statement no valid SQL.
    if (record.isEmpty())
        return;
    QStringList assignments;
    for (int i = 0; i < record.count(); ++i)
        assignments << record.fieldName(i) + QStringLiteral(" = ?");
    QSqlQuery query(persistentModel()->database());
    query.prepare(QStringLiteral("UPDATE listener_object_geometry SET %1 WHERE listener_object_id=? AND vertex_no=%2;")
                      .arg(assignments.join(QStringLiteral(", ")))
                      .arg(vertexNo));
    // Placeholders are filled by position, so the field values must be bound before the id of the
    // WHERE clause.
    for (int i = 0; i < record.count(); ++i)
        query.addBindValue(record.value(i));
    query.addBindValue(myId());
    SqlHelper::execOrThrow(query);
}

QSet<QString> ListenerAreaObject::setSlopedLength(const QString &lengthKey, double total, double dz, double base)
{
    // For total 5, dz 3 and base 2 the stored value is 2 + 4 = 6.
    return setInternal(lengthKey, base + slopedLength(total, dz));
}

double ListenerAreaObject::slopedLength(double total, double dz)
{
    // Pythagoras: total 5 and dz 3 give 4. The lower bound of 0 keeps a total shorter than dz from
    // yielding the root of a negative number.
    return std::sqrt(std::max(0.0, total * total - dz * dz));
}

void ListenerAreaObject::buildIcon(const QSize &size, const std::function<void(QPainter &)> &draw, const QColor &fill)
{
    // The draw function runs once for each border colour, so it must paint the same shape on every
    // call.
    const auto picture = [&](const QColor &border) {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(border, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(fill);
        draw(painter);
        return pixmap;
    };
    m_icon = QIcon(picture(Palette::ListenerObjectBorder));
    m_icon.addPixmap(picture(Palette::ListenerObjectBorderActive), QIcon::Active, QIcon::Off);
}

double ListenerAreaObject::cellCount(double extent, double density)
{
    const double product = extent * density;
    if (!std::isfinite(product) || product <= 0.0)
        return 0.0;
    // A whole number of cells that came out a rounding above (an edge measured between turned corners, a width
    // from a dragged corner) gets no further, thinner cell.
    return std::ceil(product * (1.0 - CellRounding));
}

// Lowers the density until the count fits. A 400 by 400 area at density 1 has 160000 cells; the
// factor sqrt(100000 / 160000) * 0.99 is about 0.783, which leaves 314 * 314 = 98596.
double ListenerAreaObject::boundedDensity(double density, const std::function<double(double)> &countAt)
{
    if (!std::isfinite(density) || density <= 0.0)
        return 0.0;
    double count = countAt(density);
    if (count <= MaxSamplePoints)
        return density;
    const double wanted = density;
    // The counts grow about with the square of the density; rounding up may need a second step.
    for (int step = 0; step < 60 && count > MaxSamplePoints; ++step) {
        // The 0.99 leaves room for rounding up. Where one direction stays at a single cell, the
        // count falls only in proportion to the density and more steps are needed.
        density *= std::sqrt(MaxSamplePoints / count) * 0.99;
        count = countAt(density);
    }
    qWarning().noquote() << "Listener area too large for" << wanted << "samples per metre; using" << density;
    return density;
}

std::function<double(const QPointF &point)> ListenerAreaObject::heightAt() const
{
    // The function keeps a pointer to this area and must not outlive it. It calls zAtPoint for
    // each point; a shape saves lookups by overriding this method.
    return [this](const QPointF &point) { return zAtPoint(point); };
}

double ListenerAreaObject::heightBehindEdge(const QPointF &onEdge, const QPointF &edgeDirection, const QPointF &p,
                                            double z0, double rise, double length)
{
    if (length == 0.0)
        return z0;
    // The distance is to the endless line, so points beside the area get the height of their
    // depth. The direction must have length 1 for distanceToLine, hence normalized().
    const float distance = QVector2D(p).distanceToLine(QVector2D(onEdge), QVector2D(edgeDirection).normalized());
    // The distance has no side: a length dragged across the front edge is negative, and the floor rises all the same.
    return z0 + distance * (rise / std::abs(length));
}
