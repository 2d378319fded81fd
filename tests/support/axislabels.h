#pragma once

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QPair>
#include <QVector>

#include <qwt_plot.h>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>
#include <qwt_scale_map.h>
#include <qwt_scale_widget.h>

#include <algorithm>

namespace TestSupport {

// The labels of the axis' major ticks stand apart on the laid out plot: along the axis, each ends before the next
// begins, on a horizontal axis at least a blank's width before.
inline testing::AssertionResult axisLabelsApart(const QwtPlot *plot, int axis)
{
    const QwtScaleDraw *draw = plot->axisScaleDraw(axis);
    const QwtScaleMap map = plot->canvasMap(axis);
    const QFont font = plot->axisWidget(axis)->font();
    const bool alongX = axis == QwtPlot::xBottom || axis == QwtPlot::xTop;
    QVector<QPair<double, double>> spans;
    for (double value : plot->axisScaleDiv(axis).ticks(QwtScaleDiv::MajorTick)) {
        const QSizeF size = draw->labelSize(font, value);
        if (size.isEmpty())
            continue;
        const double at = map.transform(value);
        const double half = (alongX ? size.width() : size.height()) / 2;
        spans.append({at - half, at + half});
    }
    std::sort(spans.begin(), spans.end());
    const double gap = alongX ? QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')) : 0.0;
    for (int i = 1; i < spans.size(); ++i) {
        if (spans[i - 1].second + gap > spans[i].first)
            return testing::AssertionFailure() << "labels at " << spans[i - 1].first << " and " << spans[i].first
                                               << " are " << spans[i].first - spans[i - 1].second << " px apart";
    }
    return testing::AssertionSuccess() << spans.size() << " labels";
}

} // namespace TestSupport
