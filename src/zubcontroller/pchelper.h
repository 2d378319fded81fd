#pragma once

#include "modelgui/uipresetconnector.h"

#include <QVariant>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>

// Shared pieces of the controller tabs: the gain sliders' units and the dB scales.
namespace PcHelper {

// A dB scale; with the zero label on, 0 reads as an emphasised "0 dB" and positive values carry a sign.
class SliderScaleDraw : public QwtScaleDraw
{
public:
    explicit SliderScaleDraw(bool zeroLabel = true)
        : m_zeroLabel(zeroLabel)
    {
    }
    QwtText label(double value) const override;

private:
    bool m_zeroLabel;
};

// Gain sliders move in 0.1 dB units.
double sliderToGain(const QVariant &value);
// Truncated toward zero.
int gainToSlider(const QVariant &value);

// Major ticks every majorStep from `from`; nMedium medium ticks between majors; nMinor minor ticks between each
// neighbouring medium and major tick.
// 20 * log10(level), or lowerEnd for a level that is not positive and finite (no signal, damaged data).
double levelToDb(double level, double lowerEnd);

QwtScaleDiv makeLinearScaleDiv(double from, double to, double majorStep, int nMedium, int nMinor);

} // namespace PcHelper

namespace ModelGui {

// Enabled while the preset holds the widget's own address, else disabled.
UiPresetConnector::ElementState disableIfInvalid(const UiPresetConnector::PresetProxy &proxy);

} // namespace ModelGui
