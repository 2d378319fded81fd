#pragma once

#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>

// Frequency axis labels: whole kilohertz as "1k", "20k", everything else as the plain number.
class FrequencyScaleDraw : public QwtScaleDraw
{
public:
    FrequencyScaleDraw() = default;

    QwtText label(double value) const override;
};

// Fixed divisions of audio frequency axes (20 Hz or 100 Hz to 20 kHz) and of phase axes (-180 to 180 degrees).
QwtScaleDiv makeFrequencyScaleDiv();
QwtScaleDiv makeFrequencyScaleDiv100Hz();
QwtScaleDiv makeAngleScaleDiv();
