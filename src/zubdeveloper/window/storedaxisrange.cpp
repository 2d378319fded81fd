#include "zubdeveloper/window/storedaxisrange.h"

#include "zubdeveloper/project/projectsettings.h"

#include <QDebug>
#include <QTimer>

#include <qwt_plot.h>
#include <qwt_scale_div.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr int SaveDelayMs = 90;

double storedDouble(const ProjectSettings *settings, const QString &column)
{
    bool ok = false;
    const double value = settings->get(column).toDouble(&ok);
    // The text "nan" or "inf" converts too, but leaves the axis without a range.
    return ok && std::isfinite(value) ? value : 0.0;
}
} // namespace

StoredAxisRange::StoredAxisRange(ProjectSettings *settings, const QString &loColumn, const QString &hiColumn,
                                 const QwtInterval &limits, const QwtInterval &fallback, QwtPlot *plot)
    : QObject(plot)
    , m_settings(settings)
    , m_loColumn(loColumn)
    , m_hiColumn(hiColumn)
    , m_limits(limits)
    , m_fallback(fallback)
    , m_plot(plot)
    , m_timer(new QTimer(plot))
{
    m_timer->setSingleShot(true);
    m_timer->setInterval(SaveDelayMs);
    connect(m_timer, &QTimer::timeout, this, &StoredAxisRange::save);
}

void StoredAxisRange::scheduleSave()
{
    m_timer->start();
}

void StoredAxisRange::saveIfPending()
{
    if (!m_timer->isActive())
        return;
    m_timer->stop();
    save();
}

QwtInterval StoredAxisRange::reload()
{
    m_timer->stop();
    if (!m_settings)
        return QwtInterval(0, 0);
    // Beyond the limits a span may be too wide to draw (a blank plot) or so wide that every curve is a line along the
    // axis, and the axis boxes could not set it back.
    const double lo = std::max(storedDouble(m_settings, m_loColumn), m_limits.minValue());
    const double hi = std::min(storedDouble(m_settings, m_hiColumn), m_limits.maxValue());
    // Only a damaged or foreign file holds such a range: the adjuster keeps its limits apart.
    if (!(lo < hi)) {
        qWarning() << "The stored range" << lo << "to" << hi << "of" << m_loColumn << "cannot be shown; using"
                   << m_fallback.minValue() << "to" << m_fallback.maxValue();
        return m_fallback;
    }
    return QwtInterval(lo, hi);
}

void StoredAxisRange::save()
{
    if (!m_settings)
        return;
    const QwtInterval interval = m_plot->axisScaleDiv(QwtPlot::yLeft).interval();
    m_settings->set(m_loColumn, interval.minValue());
    m_settings->set(m_hiColumn, interval.maxValue());
}
