/*
 * Shows the monitoring data of one output as three bars and two limiter lamps. Each call of
 * setData converts the linear level and the combined limiter factors to dB for the bars, passes
 * the RMS value on as it is, and sets the lamps from the separate factors. A factor of 1 stands
 * for a limiter that is not acting, which is how the constructor and changeEvent turn the lamps
 * dark. The lamps thus depend on both the last factor given and the enabled state of the widget.
 */
#include "zubcontroller/pcoutputmeterwidget.h"

#include "modelgui/ledindicator.h"
#include "modelgui/palette.h"
#include "modelgui/scalelevelmeter.h"
#include "zubcontroller/pchelper.h"

#include <QEvent>
#include <QGridLayout>

#include <cmath>

namespace {

// Ticks and labels without the base line.
class NoBackboneScaleDraw : public QwtScaleDraw
{
protected:
    void drawBackbone(QPainter *) const override {}
};

// A lamp lights only below this factor, which is a reduction of about 0.09 dB; smaller ones leave
// it dark.
constexpr float ActingFactor = 0.99f;
constexpr double OutputFloor = -60;
constexpr double LimiterFloor = -12;

} // namespace

PcOutputMeterWidget::PcOutputMeterWidget(QWidget *parent)
    : QWidget(parent)
    , m_peakLimLed(new LedIndicator(this))
    , m_limiterMeter(new ScaleLevelMeter(this))
    , m_outLevelMeter(new ScaleLevelMeter(this))
    , m_rmsLimLed(new LedIndicator(this))
    , m_tempMeter(new ScaleLevelMeter(this))
{
    resize(210, 262);
    auto *grid = new QGridLayout(this);
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(m_peakLimLed, 0, 0);
    // The two columns are offset: this meter takes rows 0 and 1 on the right, the level meter rows
    // 1 to 3 on the left under its lamp. The second lamp then sits between this meter and the RMS
    // bar.
    grid->addWidget(m_limiterMeter, 0, 1, 2, 1);
    grid->addWidget(m_outLevelMeter, 1, 0, 3, 1);
    grid->addWidget(m_rmsLimLed, 2, 1);
    grid->addWidget(m_tempMeter, 3, 1);
    m_limiterMeter->setMinimumHeight(100);
    m_outLevelMeter->setMinimumHeight(150);
    m_tempMeter->setMinimumHeight(50);

    m_outLevelMeter->setRange(OutputFloor, 0, 7);
    m_outLevelMeter->setColorScheme(Palette::LevelLow, Palette::LevelMid, Palette::LevelLimit, 0.67);
    m_outLevelMeter->setScaleDraw(new PcHelper::SliderScaleDraw(true));
    m_outLevelMeter->setBarWidth(12);
    m_outLevelMeter->setToolTip(tr("Output Level"));

    m_limiterMeter->setRange(LimiterFloor, 0, 8);
    m_limiterMeter->setInverted(true);
    m_limiterMeter->setColorScheme(Palette::LevelLimiterLow, Palette::LevelLimiterMid, Palette::LevelLimit, 0.5);
    m_limiterMeter->setScaleDraw(new NoBackboneScaleDraw);
    // This gives a tick for each dB: major at -12, -6 and 0, medium at -9 and -3, minor at the
    // rest.
    m_limiterMeter->setScaleDiv(PcHelper::makeLinearScaleDiv(LimiterFloor, 0, 6, 1, 2));
    m_limiterMeter->setBarWidth(7);
    m_limiterMeter->setContentsMargins(1, 0, 0, 0);
    m_limiterMeter->setToolTip(tr("Gain Reduction"));

    // The range takes the RMS value unconverted, while the ticks are laid out over 0 to 100: major
    // at both ends, medium at 50, minor at 25 and 75.
    m_tempMeter->setRange(0, 255, 8);
    m_tempMeter->setColorScheme(Palette::LevelLow, Palette::LevelMid, Palette::LevelLimit, 0.5);
    m_tempMeter->setScaleDraw(new NoBackboneScaleDraw);
    m_tempMeter->setScaleDiv(PcHelper::makeLinearScaleDiv(0, 100, 100, 1, 1));
    m_tempMeter->setBarWidth(7);
    m_tempMeter->setPeakHold(LevelMeter::NoHold);
    m_tempMeter->setFixedHeight(60);
    m_tempMeter->setToolTip(tr("RMS"));

    for (ScaleLevelMeter *meter : {m_outLevelMeter, m_limiterMeter, m_tempMeter}) {
        meter->setLeftSideUnrounded(true);
        meter->setCornerRadius(5);
    }

    m_peakLimLed->setRectangular(true);
    m_peakLimLed->setFixedHeight(16);
    m_peakLimLed->setContentsMargins(40, 6, 0, 0);
    m_peakLimLed->setToolTip(tr("Peak Limiter"));
    m_rmsLimLed->setRectangular(true);
    m_rmsLimLed->setFixedHeight(10);
    m_rmsLimLed->setContentsMargins(26, 0, 0, 0);
    m_rmsLimLed->setToolTip(tr("RMS Limiter"));
    setLamp(m_peakLimLed, 1);
    setLamp(m_rmsLimLed, 1);
}

void PcOutputMeterWidget::setData(double level, const tSignalSummaryExtensionBlock &block)
{
    m_outLevelMeter->setLevel(PcHelper::levelToDb(level, OutputFloor));
    // Both factors scale the same signal, so the total reduction is their product: 0.5 and 0.5
    // give 0.25, about -12 dB, which already fills the meter.
    const float reduction = block.peakLimiterFactor * block.rmsLimiterFactor;
    // The meter hangs from the top: its floor is the full reduction, which a damaged factor does not tell of.
    m_limiterMeter->setLevel(std::isfinite(reduction) ? PcHelper::levelToDb(double(reduction), LimiterFloor) : 0.0);
    m_tempMeter->setLevel(block.rms);
    setLamp(m_peakLimLed, block.peakLimiterFactor);
    setLamp(m_rmsLimLed, block.rmsLimiterFactor);
}

// A strip disabled while a limiter acted (its output left the base preset) would keep the lamp lit until the next
// monitoring message; its meters show disabled at once, and so do the lamps.
void PcOutputMeterWidget::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Qt sends this event after the state has changed, also when a parent was disabled. On
    // enabling nothing is restored; the lamps wait for the next setData.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) {
        setLamp(m_peakLimLed, 1);
        setLamp(m_rmsLimLed, 1);
    }
}

void PcOutputMeterWidget::setLamp(LedIndicator *led, float factor)
{
    // The enabled state is tested here as well because setData may still be called on a disabled
    // strip and would light the lamp again. A NaN factor fails the comparison and leaves the lamp
    // dark.
    led->setBrush(isEnabled() && factor < ActingFactor ? Palette::LevelLimit : Palette::MeterBackground);
    led->update();
}
