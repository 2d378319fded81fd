/*
 * Draws a vertical level bar with a peak marker, where 1.0 is full scale. setLevel() stores a
 * level together with its time, and a 20 ms timer derives the falling bar and the expiry of the
 * held peak from the time elapsed since. paintEvent() only reads the resulting m_level and
 * m_heldPeak. setPeakHold(NoHold) stops the timer, and the bar then takes over each level as
 * given.
 */
#include "modelgui/levelmeter.h"

#include "modelgui/qelpalette.h"

#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>

#include <algorithm>

namespace {

// Milliseconds since the first call, from one clock shared by all meters that keep the default
// time source.
qint64 monotonicMsecs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

LevelMeter::LevelMeter(QWidget *parent)
    : QWidget(parent)
    , m_palette(QelPalette::instance())
    , m_colorLow(m_palette->levelMeterUncritical())
    , m_colorMid(m_palette->levelMeterCritical())
    , m_colorHigh(m_palette->levelMeterAlarm())
    , m_redrawTimer(new QTimer(this))
    , m_clock(monotonicMsecs)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::MinimumExpanding);
    setMinimumWidth(10);
    connect(m_redrawTimer, &QTimer::timeout, this, &LevelMeter::onRedrawTimout);
    m_redrawTimer->start(20);
}

bool LevelMeter::isRedrawTimerActive() const
{
    return m_redrawTimer->isActive();
}

// The source must count in milliseconds. Set it before the first level, as start times already
// stored are not converted.
void LevelMeter::setTimeSource(std::function<qint64()> msecs)
{
    m_clock = std::move(msecs);
}

void LevelMeter::reset()
{
    m_decayStartLevel = 0;
    m_heldPeak = 0;
    update();
}

void LevelMeter::setLevel(double level)
{
    // With peak hold, a rising level takes over at once and restarts the decay, while a lower one
    // does not pull the bar down: at 0.8, a new level of 0.5 leaves it to fall at its own rate.
    if (m_mode == NoHold || level > m_level) {
        m_decayStartLevel = level;
        m_level = level;
        m_decayStart = now();
        if (m_mode == NoHold) {
            update();
            return;
        }
    }
    if (level > m_heldPeak) {
        m_heldPeak = m_level;
        m_peakStart = now();
    }
    update();
}

void LevelMeter::onRedrawTimout()
{
    const qint64 t = now();
    // A negative start time means that none has been recorded yet, so no time counts as elapsed.
    const qint64 sinceDecay = m_decayStart < 0 ? 0 : t - m_decayStart;
    // Calculated from the start level rather than the previous tick, so late or skipped ticks do
    // not change the rate of fall.
    m_level = std::max(0.0, m_decayStartLevel - sinceDecay * decayRate);
    const qint64 sincePeak = m_peakStart < 0 ? 0 : t - m_peakStart;
    // An expired peak drops to the bar's present level and is held anew from there. In
    // LatchOverload, a peak of 1.0 or more does not expire.
    if (sincePeak > peakHoldMs && !(m_mode == LatchOverload && m_heldPeak >= 1.0)) {
        m_heldPeak = m_level;
        m_peakStart = t;
    }
    update();
    // Out of sight (a controller window closed and kept for days, a tab not shown) the meter does not tick; showing
    // it again catches up with the time that passed.
    if (!isVisible())
        m_redrawTimer->stop();
}

void LevelMeter::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_mode != NoHold && !m_redrawTimer->isActive()) {
        // Called before the start, because it may stop the timer itself.
        onRedrawTimout();
        m_redrawTimer->start(20);
    }
}

void LevelMeter::updatePeakHoldLevel()
{
    m_heldPeak = m_level;
    m_peakStart = now();
}

void LevelMeter::setInverted(bool val)
{
    m_inverted = val;
}

void LevelMeter::setColorScheme(QColor colorLow, QColor colorMid, QColor colorHigh, double sectionColorMid)
{
    m_colorLow = colorLow;
    m_colorMid = colorMid;
    m_colorHigh = colorHigh;
    m_sectionColorMid = sectionColorMid;
}

void LevelMeter::setPeakHold(LevelMeter::PeakHoldMode mode)
{
    m_mode = mode;
    if (mode == NoHold)
        m_redrawTimer->stop();
    else
        m_redrawTimer->start(20);
}

void LevelMeter::setWidth(int width)
{
    setMinimumWidth(width);
}

void LevelMeter::setCornerRadius(double radius)
{
    m_cornerRadius = radius;
}

void LevelMeter::setLeftSideUnrounded(bool val)
{
    m_leftSideUnrounded = val;
}

void LevelMeter::paintEvent(QPaintEvent *)
{
    const QRect r = contentsRect();
    if (r.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    auto fillRounded = [&](const QRectF &rect, const QBrush &brush) {
        painter.setBrush(brush);
        painter.drawRoundedRect(rect, m_cornerRadius, m_cornerRadius);
        // Squares off the left corners by painting over the left half of the rounded shape.
        if (m_leftSideUnrounded)
            painter.drawRect(QRectF(rect.left(), rect.top(), rect.width() / 2, rect.height()));
    };

    const QRectF area(r);
    if (!isEnabled()) {
        QBrush dotted = m_palette->levelMeterBackground();
        dotted.setStyle(Qt::Dense4Pattern);
        fillRounded(area, dotted);
        return;
    }

    // A held peak at full scale or above turns the background into a dark alarm colour.
    fillRounded(
        area, m_heldPeak >= 1.0 ? QBrush(m_palette->levelMeterAlarm().darker(200)) : m_palette->levelMeterBackground());

    const double top = r.top();
    const double h = r.height();
    const double bottom = top + h; // the edge below the last row
    // Spans the whole meter, not the bar, so a colour belongs to a height and a short bar shows
    // only the lower ones.
    QLinearGradient gradient(0, m_inverted ? top : bottom, 0, m_inverted ? bottom : top);
    gradient.setColorAt(0, m_colorLow);
    gradient.setColorAt(m_sectionColorMid, m_colorMid);
    gradient.setColorAt(1, m_colorHigh);
    const QBrush gradientBrush(gradient);

    // Rows counted from the full-scale edge.
    const double peakDepth = h * std::max(0.0, 1.0 - m_heldPeak);
    // With a height of 100 and a peak of 0.8 the depth is 20: the band covers 20 to 24 from the
    // top, or 76 to 80 when inverted.
    const QRectF peakBand = m_inverted ? QRectF(r.left(), bottom - peakDepth - 4, r.width(), 4)
                                       : QRectF(r.left(), top + peakDepth, r.width(), 4);
    painter.setBrush(gradientBrush);
    // At a peak of 0 the band lies just outside the area, and the intersection leaves nothing to
    // draw.
    painter.drawRect(peakBand.intersected(area));

    // Levels above 1.0 fill the meter without running past its edge.
    const double barLength = std::clamp(h * m_level, 0.0, h);
    if (barLength > 0) {
        const QRectF bar = m_inverted ? QRectF(r.left(), top, r.width(), barLength)
                                      : QRectF(r.left(), bottom - barLength, r.width(), barLength);
        fillRounded(bar, gradientBrush);
    }
}
