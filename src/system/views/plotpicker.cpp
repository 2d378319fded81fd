/*
 * Turns the mouse position, which Qwt passes in plot coordinates, into a coloured text box with
 * two decimals.
 */
#include "system/views/plotpicker.h"

#include "modelgui/palette.h"

#include <QLocale>

#include <qwt_plot.h>

PlotPicker::PlotPicker(QWidget *canvas)
    : QwtPlotPicker(QwtPlot::xBottom, QwtPlot::yLeft, QwtPicker::NoRubberBand, QwtPicker::AlwaysOn, canvas)
{
    setTrackerPen(QPen(Palette::PlotFontColour));
}

QwtText PlotPicker::trackerTextF(const QPointF &pos) const
{
    // Numbers follow the default locale at each call: 3.14159 reads 3,14 where the comma is the
    // decimal sign.
    const QLocale locale;
    QwtText text(QStringLiteral("x = %1 m | y = %2 m")
                     .arg(locale.toString(pos.x(), 'f', 2), locale.toString(pos.y(), 'f', 2)));
    text.setColor(Palette::PlotFontColour);
    text.setBackgroundBrush(QBrush(Palette::PlotFontBackground, Qt::SolidPattern));
    return text;
}
