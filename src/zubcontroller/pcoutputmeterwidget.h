#pragma once

#include "comm/base/tsignalsummaryextensionblock.h"

#include <QWidget>

class LedIndicator;
class ScaleLevelMeter;

// The meter strip of one amplifier output: level, limiter gain reduction with a lamp per limiter, and RMS.
class PcOutputMeterWidget : public QWidget
{
    Q_OBJECT

public:
    explicit PcOutputMeterWidget(QWidget *parent = nullptr);

    // level is linear.
    void setData(double level, const tSignalSummaryExtensionBlock &block);

    ScaleLevelMeter *outLevelMeter() const { return m_outLevelMeter; }
    ScaleLevelMeter *limiterMeter() const { return m_limiterMeter; }
    ScaleLevelMeter *tempMeter() const { return m_tempMeter; }
    LedIndicator *peakLimLed() const { return m_peakLimLed; }
    LedIndicator *rmsLimLed() const { return m_rmsLimLed; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void setLamp(LedIndicator *led, float factor);

    LedIndicator *m_peakLimLed;
    ScaleLevelMeter *m_limiterMeter;
    ScaleLevelMeter *m_outLevelMeter;
    LedIndicator *m_rmsLimLed;
    ScaleLevelMeter *m_tempMeter;
};
