#pragma once

#include "modelgui/uipresetconnector.h"

#include <QVariant>

#include <functional>
#include <qwt_scale_div.h>
#include <qwt_scale_draw.h>

class PcEqGui;
class QDoubleSpinBox;
class QGroupBox;
class QSlider;
class ScaleLevelMeter;
class PcEqTableModel;
class PresetDescription;
class QTableView;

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

// Ticks without numbers.
class NoLabelScaleDraw : public QwtScaleDraw
{
public:
    QwtText label(double value) const override;
};

// A gain slider from -80.0 to +20.0 dB in tenths of a dB: 1 dB per single step, 5 dB per page step.
QSlider *makeGainSlider(Qt::Orientation orientation, const QString &name, QWidget *parent);
// Its box: one decimal, no step buttons, the slider's range in dB.
QDoubleSpinBox *makeGainBox(const QString &name, QWidget *parent);

// Gain sliders move in 0.1 dB units.
double sliderToGain(const QVariant &value);
// Truncated toward zero.
int gainToSlider(const QVariant &value);

// 20 * log10(level), or lowerEnd for a level that is not positive and finite (no signal, damaged data).
double levelToDb(double level, double lowerEnd);

// A group box titled `title` holding `count` meters side by side, named namePrefix1, namePrefix2, ...; they are
// appended to `meters`.
QGroupBox *makeMeterGroup(const QString &title, const QString &namePrefix, int count, int spacing, QWidget *parent,
                          QList<ScaleLevelMeter *> &meters);
// A meter row of the input and output tabs: -60 to 0 dB; the first meter carries the labelled scale and is wider,
// the others only ticks. Meter j is disabled while the preset lacks addressOf(j).
void initChannelMeters(UiPresetConnector *connector, const QList<ScaleLevelMeter *> &meters, int barWidth,
                       const std::function<TreeItemAddress(int)> &addressOf);
// The gain of output j of the base preset: a meter of an output the base preset lacks is disabled.
TreeItemAddress baseOutputGainAddress(int j);
// Meter j shows level j in dB, the lower end without a level, or for one that is not positive and finite.
void showLevels(const QList<ScaleLevelMeter *> &meters, const QVector<float> &levels);
// A gain slider moves in tenths of a dB: sliderToGain towards the preset, gainToSlider back.
void setGainSliderTransformations(UiPresetConnector *connector, QSlider *slider);

// Major ticks every majorStep from `from`; nMedium medium ticks between majors; nMinor minor ticks between each
// neighbouring medium and major tick.
QwtScaleDiv makeLinearScaleDiv(double from, double to, double majorStep, int nMedium, int nMinor);

// Ties an EQ plot and a table view to one band model: the table shows the bands turned (one per column) with the
// controller's delegate, the plot writes every drag move into the model, and each highlights the band hovered in
// the other. The delegate and the proxy belong to the table.
void prepareEqGui(PcEqGui *gui, QTableView *table, PcEqTableModel *model, const PresetDescription *description);

} // namespace PcHelper

namespace ModelGui {

// Enabled while the preset holds the widget's own address, else disabled.
UiPresetConnector::ElementState disableIfInvalid(const UiPresetConnector::PresetProxy &proxy);

// For a group box: shown without its check box while the preset holds its address, hidden otherwise.
UiPresetConnector::ElementState hideGroupBoxIfInvalid(const UiPresetConnector::PresetProxy &proxy);

} // namespace ModelGui
