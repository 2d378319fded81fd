/*
 * Draws one box with its label and picture, and turns mouse input into state changes and a click
 * signal. The state picks the colours in paint, whether it was set from outside or by hovering.
 * Hovering goes through setHoverState, which never displaces the active state; only the setters
 * do. A new element ignores the mouse until startReceivingMouseEvents is called.
 */
#include "signalflow/signalflowelement.h"

#include "modelgui/palette.h"

#include <QFontMetrics>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QTextOption>
#include <algorithm>
#include <cmath>

SignalFlowElement::SignalFlowElement(const QString &text, const SignalFlow::ComponentId &id) : m_text(text), m_id(id)
{
    SignalFlow::registerMetaTypes();
    setAcceptHoverEvents(false);
    setAcceptedMouseButtons(Qt::NoButton);
}

void SignalFlowElement::setActive(bool active)
{
    const SignalFlow::ElementState state = active ? SignalFlow::Active : SignalFlow::Normal;
    if (state == m_state)
        return;
    m_state = state;
    emit internalStateChanged(state);
    update();
}

// Records the state and announces it by signal; setExternalState is the counterpart that repaints
// and stays silent.
void SignalFlowElement::setInternalState(SignalFlow::ElementState state)
{
    m_state = state;
    emit internalStateChanged(state);
}

void SignalFlowElement::setExternalState(SignalFlow::ElementState state)
{
    m_state = state;
    update();
}

void SignalFlowElement::setPicture(const QPicture &picture)
{
    m_picture = picture;
    update();
}

// The wire end in the coordinates of pos(), at mid-height: an element at x = -120 has its left
// edge at -170.5 and its right edge at -69.5.
QPointF SignalFlowElement::leftEdge() const
{
    return pos() + QPointF(boundingRect().left(), 0);
}

QPointF SignalFlowElement::rightEdge() const
{
    return pos() + QPointF(boundingRect().right(), 0);
}

void SignalFlowElement::startReceivingMouseEvents()
{
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    // Qt's default press handler ignores a press on an item neither selectable nor movable, and
    // the release would then not arrive here.
    setFlag(QGraphicsItem::ItemIsSelectable);
}

QRectF SignalFlowElement::boundingRect() const
{
    // Half a unit more on each side makes room for the outline, which is drawn centred on the edge
    // of the box.
    return m_box.adjusted(-0.5, -0.5, 0.5, 0.5);
}

void SignalFlowElement::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    QColor outline = Palette::SignalFlowElementBorder;
    QBrush face = Palette::SignalFlowElementBackgroundDisabled;
    if (isEnabled()) {
        switch (m_state) {
        case SignalFlow::Hover:
            outline = Palette::SignalFlowElementBorderHover;
            face = Palette::SignalFlowElementBackgroundHover;
            break;
        case SignalFlow::Active:
            outline = Palette::SignalFlowElementBorderActive;
            face = Palette::SignalFlowElementBackgroundActive;
            break;
        default:
            face = Palette::SignalFlowElementBackground;
            break;
        }
    }
    painter->setPen(outline);
    painter->setBrush(face);
    painter->drawRoundedRect(m_box, 3, 3);
    painter->setPen(Palette::SignalFlowElementFont);
    const QRectF textBox(m_box.left() + 6, m_box.top(), m_box.width() - 12, m_box.height());
    const QFont font = painter->font();
    painter->setFont(labelFont(font, textBox.width()));
    painter->drawText(textBox, m_text, QTextOption());
    // Restored before the metrics are read, so that the picture's position does not depend on how
    // far the label was shrunk.
    painter->setFont(font);
    if (!m_picture.isNull() && isEnabled()) {
        const QRect bounds = m_picture.boundingRect();
        // The picture is centred across the box and half a text line below its middle, leaving
        // room for the label: bounds of 64 by 29 give hw = 32 and hh = 15.
        const int hw = static_cast<int>(std::floor(bounds.width() * 0.5 + 0.5));
        const int hh = static_cast<int>(std::floor(bounds.height() * 0.5 + 0.5));
        const int fh = painter->fontMetrics().height();
        painter->drawPicture(QPoint(-hw, fh / 2 - hh), m_picture);
    }
}

QFont SignalFlowElement::labelFont(const QFont &base, qreal room) const
{
    // A one-line label above a picture must keep to its line: wrapped, its second line would lie under the picture.
    if (m_picture.isNull() || m_text.contains(QLatin1Char('\n')))
        return base;
    QFont font(base);
    const bool inPixels = base.pixelSize() > 0;
    qreal size = inPixels ? base.pixelSize() : base.pointSizeF();
    // The size stays fractional between rounds, so truncation to whole pixels cannot stall the
    // loop: 10 becomes 9.5 (set as 9), 9.025 (9), then 8.57 (8). It ends at 1 at the latest, even
    // if the label is still too wide.
    while (size > 1.0 && QFontMetricsF(font).horizontalAdvance(m_text) > room) {
        size = std::max(1.0, size * 0.95);
        if (inPixels)
            font.setPixelSize(int(size));
        else
            font.setPointSizeF(size);
    }
    return font;
}

void SignalFlowElement::setHoverState(SignalFlow::ElementState state)
{
    if (m_state != SignalFlow::Active) {
        m_state = state;
        emit internalStateChanged(state);
    }
    update();
}

void SignalFlowElement::hoverEnterEvent(QGraphicsSceneHoverEvent *)
{
    setHoverState(SignalFlow::Hover);
}

void SignalFlowElement::hoverLeaveEvent(QGraphicsSceneHoverEvent *)
{
    setHoverState(SignalFlow::Normal);
}

void SignalFlowElement::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // The item took the press and so gets the release wherever it happens; let go elsewhere, the press is withdrawn.
    if (contains(event->pos()))
        emit clicked(m_id);
}
