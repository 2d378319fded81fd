#include "system/views/plotitemlabel.h"

#include "modelgui/palette.h"

#include <QFont>
#include <QPainter>

#include <qwt_scale_map.h>

namespace {
// Room between the text and the box.
constexpr double TextMargin = 5.0;
// The gap between the box's bottom and the top of the owner's rectangle.
constexpr double Gap = 3.0;
} // namespace

PlotItemLabel::PlotItemLabel(Placement placement)
    : QwtPlotItem(QwtText())
    , m_placement(placement)
{
    setZ(100);
    m_text.setColor(Palette::PlotFontColour);
    m_text.setBackgroundBrush(QBrush(Palette::PlotFontBackground, Qt::SolidPattern));
}

void PlotItemLabel::setText(const QString &text)
{
    const QColor colour = m_text.color();
    const QBrush background = m_text.backgroundBrush();
    // Names are the user's own text: read as markup they would lose their "<...>" parts and fetch what a tag names.
    m_text = QwtText(text, QwtText::PlainText);
    m_text.setColor(colour);
    m_text.setBackgroundBrush(background);
}

QRectF PlotItemLabel::boxRect(const QwtScaleMap &xMap, const QwtScaleMap &yMap) const
{
    const QSizeF textSize = m_text.textSize(QFont());
    const double w = textSize.width() + 2 * TextMargin;
    const double h = textSize.height() + 2 * TextMargin;
    switch (m_placement) {
    case Above: {
        const double px = xMap.transform(anchor.x());
        const double py = yMap.transform(anchor.y());
        return QRectF(px + rect.x() + (rect.width() - w) / 2, py + rect.y() - (h + Gap), w, h);
    }
    case Centred: {
        const QPointF centre = rect.center();
        const double px = xMap.transform(centre.x());
        const double py = yMap.transform(centre.y());
        return QRectF(px - w / 2, py - h / 2, w, h);
    }
    }
    return QRectF();
}

void PlotItemLabel::draw(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap, const QRectF &) const
{
    const QRectF box = boxRect(xMap, yMap);
    if (box.isEmpty())
        return;
    QwtText text = m_text;
    text.setFont(QFont());
    text.draw(painter, box);
}
