/*
 * Records the small pictures shown on signal flow elements: response curves, crossover and limiter
 * indicators, and plain pixmaps. The builders share one helper for the labelled box and one for
 * the curve. Each paints inside an inner block, so that the painter has finished recording before
 * the bounding rectangle is set and the picture is returned.
 */
#include "signalflow/picturehelper.h"

#include "modelgui/palette.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <qwt_plot_curve.h>
#include <qwt_scale_map.h>
#include <qwt_transform.h>

#include <cmath>

namespace {

const QRect WholeRect(0, 0, 65, 30);
// One unit inside WholeRect, which leaves room for the outline of boxes drawn with a pen; boxes
// without one fill WholeRect.
const QRect InnerRect(1, 1, 63, 28);

QString general(const char *text)
{
    return QCoreApplication::translate("General", text);
}

// Keeps the bounding rectangle of every picture at 65 by 30, whatever is drawn.
void fixBounds(QPicture &picture)
{
    picture.setBoundingRect(WholeRect);
}

// Draws the box with the painter's current pen and brush, so the caller sets both first. The pen
// is then switched to the text colour and stays so afterwards.
void drawIndicatorBox(QPainter &painter, const QString &label, const QRect &rect)
{
    painter.drawRoundedRect(QRectF(rect.left(), rect.top(), rect.width(), rect.height()), 2, 2);
    painter.setPen(Palette::IndicatorFg);
    QFont font(QStringLiteral("Helvetica"), 11);
    font.setWeight(75);
    font.setItalic(false);
    painter.setFont(font);
    painter.drawText(rect, Qt::AlignHCenter | Qt::AlignVCenter, label);
}

void drawResponseCurve(QPainter &painter, const PictureHelper::Curve &curve, const QRect &rect, const QPen &pen)
{
    QwtScaleMap xMap;
    // The map takes ownership of the transform and deletes it.
    xMap.setTransformation(new QwtLogTransform);
    xMap.setPaintInterval(rect.left(), rect.right());
    // On the logarithmic axis each factor of ten takes a third of the width, so 200 lies one third
    // of the way from 20 to 20000.
    xMap.setScaleInterval(20, 20000);
    QwtScaleMap yMap;
    // Bottom comes before top because painter coordinates grow downwards. In InnerRect, 0 dB falls
    // at 14.5, midway between 28 and 1.
    yMap.setPaintInterval(rect.bottom(), rect.top());
    yMap.setScaleInterval(-20, 20);

    // Surplus entries of the longer vector are ignored.
    const int n = std::min(curve.first.size(), curve.second.size());
    QVector<double> x(n), y(n);
    for (int i = 0; i < n; ++i) {
        x[i] = curve.second[i];
        // Magnitude in decibels: 1 gives 0, and 0.1 gives -20, the lower end of the scale.
        y[i] = 20 * std::log10(std::abs(curve.first[i]));
    }
    QwtPlotCurve item;
    item.setPen(pen);
    item.setSamples(x, y);
    item.setRenderHint(QwtPlotItem::RenderAntialiased, true);
    // The clip is 3 units smaller on each side, but the scales still span the whole rect, so the
    // curve is cut off at the margin rather than squeezed into it.
    const QRectF canvas(rect.left() + 3, rect.top() + 3, rect.width() - 6, rect.height() - 6);
    painter.save();
    painter.setClipRect(canvas);
    item.draw(&painter, xMap, yMap, canvas);
    painter.restore();
}

} // namespace

QPicture PictureHelper::buildEqPicture(const Curve &curve)
{
    QPicture picture;
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Palette::SignalFlowElementFont);
        painter.setBrush(Palette::SignalFlowElementBackgroundActive);
        painter.drawRoundedRect(QRectF(1, 1, 63, 28), 2, 2);
        drawResponseCurve(painter, curve, InnerRect, QPen(Palette::SignalFlowElementFont, 1));
    }
    fixBounds(picture);
    return picture;
}

QPicture PictureHelper::buildXoverPicture(Zub::XoverType type, const Curve &curve)
{
    QPicture picture;
    {
        QPainter painter(&picture);
        QColor curveColour = Palette::SignalFlowElementFont;
        // The curve is painted over the label, so it is made translucent to let the text show
        // through.
        curveColour.setAlpha(110);
        const QPen curvePen(curveColour, 2);
        switch (type) {
        case Zub::XoverOff:
            painter.setPen(Qt::NoPen);
            painter.setBrush(Palette::IndicatorWarningBg);
            drawIndicatorBox(painter, general("Off"), WholeRect);
            break;
        case Zub::XoverFirWithoutCompensation:
        case Zub::XoverFirWithCompensation:
        case Zub::XoverIir:
        case Zub::XoverCustom: {
            painter.setPen(Palette::SignalFlowElementFont);
            painter.setBrush(type == Zub::XoverCustom ? Palette::IndicatorAdvancedBgTp : Palette::IndicatorSimpleBgTp);
            // Both FIR variants share a label, and the custom type has none, so its box shows the
            // curve alone.
            const QString label = type == Zub::XoverCustom ? QString()
                                  : type == Zub::XoverIir  ? general("IIR")
                                                           : general("FIR");
            drawIndicatorBox(painter, label, InnerRect);
            drawResponseCurve(painter, curve, InnerRect, curvePen);
            break;
        }
        default:
            break;
        }
    }
    fixBounds(picture);
    return picture;
}

QPicture PictureHelper::buildPictureForLimiterType(Zub::LimiterType type)
{
    QPicture picture;
    {
        QPainter painter(&picture);
        painter.setPen(Qt::NoPen);
        // An unlisted type keeps this empty brush and an empty label, which gives a blank picture
        // of the usual size.
        QBrush brush(Qt::NoBrush);
        QString label;
        switch (type) {
        case Zub::LimiterSimple:
            brush = Palette::IndicatorSimpleBg;
            label = general("Simple");
            break;
        case Zub::LimiterTwoBand:
            brush = Palette::IndicatorSimpleBg;
            label = general("2 Band");
            break;
        case Zub::LimiterCustom:
            brush = Palette::IndicatorAdvancedBg;
            label = general("Custom");
            break;
        case Zub::LimiterOff:
            brush = Palette::IndicatorWarningBg;
            label = general("Off");
            break;
        default:
            break;
        }
        painter.setBrush(brush);
        drawIndicatorBox(painter, label, WholeRect);
    }
    fixBounds(picture);
    return picture;
}

QPicture PictureHelper::buildPictureFromPixmap(const QPixmap &pixmap)
{
    QPicture picture;
    {
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, pixmap);
    }
    // Takes the pixmap's own size instead of the fixed 65 by 30.
    picture.setBoundingRect(QRect(QPoint(0, 0), pixmap.size()));
    return picture;
}
