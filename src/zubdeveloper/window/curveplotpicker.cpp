/*
 * Formats the cursor's position over a plot canvas as an x line above a y line, drawn in the
 * palette's plot colours.
 */
#include "zubdeveloper/window/curveplotpicker.h"

#include "modelgui/palette.h"

CurvePlotPicker::CurvePlotPicker(QWidget *canvas, const QString &xSuffix, int xDecimals, const QString &ySuffix,
                                 int yDecimals)
    : QwtPlotPicker(canvas)
    , m_xSuffix(xSuffix)
    , m_ySuffix(ySuffix)
    , m_xDecimals(xDecimals)
    , m_yDecimals(yDecimals)
{
    setTrackerMode(AlwaysOn);
}

QwtText CurvePlotPicker::trackerTextF(const QPointF &pos) const
{
    // The multi-argument arg() fills the places in one pass, so a percent sign in a suffix stays
    // literal; 1000.4 with 0 decimals and suffix " Hz" reads "1000 Hz".
    const QString text = QStringLiteral("%1%2\n%3%4")
                             .arg(QString::number(pos.x(), 'f', m_xDecimals), m_xSuffix,
                                  QString::number(pos.y(), 'f', m_yDecimals), m_ySuffix);
    QwtText label(text, QwtText::AutoText);
    label.setBackgroundBrush(QBrush(Palette::PlotFontBackground, Qt::SolidPattern));
    label.setColor(Palette::PlotFontColour);
    label.setBorderRadius(2);
    return label;
}
