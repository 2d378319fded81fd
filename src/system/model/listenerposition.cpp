/*
 * Represents a single listener position and draws its pin icon. The icon is built at construction
 * and again when a colour is set, so icon() only hands out the stored one. Coordinates and
 * direction are read from the record in single precision, the same values that the model checks
 * for being finite.
 */
#include "system/model/listenerposition.h"

#include "modelgui/palette.h"

#include <QPainter>
#include <QPolygonF>
#include <QtMath>

ListenerPosition::ListenerPosition(AbstractPersistentObjectsModel *model, QSqlRecord record)
    : ListenerObject(model, std::move(record))
{
    setIconColour(colour());
}

QPixmap ListenerPosition::pinPixmap(const QColor &border, const QColor &fill)
{
    const double w = PinWidth;
    const double h = PinHeight;
    QPixmap pixmap(PinWidth, PinHeight);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPen pen(border, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
    // Three points without the closing edge: drawPolyline leaves the top open where the tip meets
    // the head.
    const QPolygonF tip({QPointF(4.5, w - 3), QPointF(w / 2, h - 1), QPointF(w - 4.5, w - 3)});
    const QRectF head(1, 1, w - 2, w - 1);
    // Qt counts in sixteenths of a degree, anticlockwise from three o'clock. The arc runs from -50
    // to 230 degrees, which leaves an 80 degree gap centred on the bottom for the tip.
    const int startAngle = -50 * 16;
    const int spanAngle = 280 * 16;

    // The fill is drawn first without a pen and the border over it without a brush, so no line
    // crosses the joint between head and tip.
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawChord(head, startAngle, spanAngle);
    painter.drawPolygon(tip);

    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawArc(head, startAngle, spanAngle);
    painter.drawPolyline(tip);
    return pixmap;
}

void ListenerPosition::setIconColour(const QColor &fill)
{
    m_icon = QIcon(pinPixmap(Palette::ListenerObjectBorder, fill));
    m_icon.addPixmap(pinPixmap(Palette::ListenerObjectBorderActive, fill), QIcon::Active, QIcon::Off);
}

double ListenerPosition::dirPhi_deg() const
{
    return get(QStringLiteral("dir_phi")).toFloat();
}

QLineF ListenerPosition::aimLine(double length) const
{
    const double x = get(QStringLiteral("pos_x")).toFloat();
    const double y = get(QStringLiteral("pos_y")).toFloat();
    const double phi = qDegreesToRadians(dirPhi_deg());
    return QLineF(x, y, x + length * std::cos(phi), y - length * std::sin(phi));
}

std::vector<QSqlRecord> ListenerPosition::geometryRecords() const
{
    return {};
}

QRectF ListenerPosition::boundingRect() const
{
    // The small extent keeps the rectangle from being null, which QRectF::united would ignore.
    return QRectF(get(QStringLiteral("pos_x")).toFloat(), get(QStringLiteral("pos_y")).toFloat(), 0.1, 0.1);
}

QIcon ListenerPosition::icon() const
{
    return m_icon;
}

void ListenerPosition::prepareSetting(const QString &key, const QVariant &value)
{
    // The icon is cached, so a new colour must redraw it; the passed value is used rather than
    // colour().
    if (key == QLatin1String("colour"))
        setIconColour(QColor(value.toString()));
}
