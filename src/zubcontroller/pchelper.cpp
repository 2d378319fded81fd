/*
 * Supplies the gain controls, meter rows, scale ticks and EQ binding that the controller tabs
 * share, and converts between slider steps, decibels and linear levels. One pair of limits in
 * tenths of a dB feeds both the slider and its box, so the two cover the same span. A meter row is
 * created by makeMeterGroup, bound to preset addresses by initChannelMeters and fed afterwards
 * through showLevels. The two checkers at the end derive a widget's state from whether its own
 * address can be read, so a widget needs an address before they can judge it.
 */
#include "zubcontroller/pchelper.h"

#include "modelgui/palette.h"
#include "modelgui/qelgui.h"
#include "modelgui/scalelevelmeter.h"
#include "preset/presetdescription.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"
#include "zubcontroller/pceqgui.h"
#include "zubcontroller/pceqtabledelegate.h"
#include "zubcontroller/pceqtablemodel.h"
#include "zubcontroller/transposingproxymodel.h"

#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QSlider>
#include <QTableView>
#include <qwt_text.h>

#include <algorithm>
#include <cmath>

namespace PcHelper {

QwtText SliderScaleDraw::label(double value) const
{
    // Tick positions are computed in floating point, so the middle tick may miss zero by a tiny
    // remainder. The tolerance still gives it the zero label instead of a rounded "0" with a stray
    // sign.
    if (m_zeroLabel && std::abs(value) <= 1e-12)
        return QwtText(QStringLiteral("<h3>0 dB</h3>"), QwtText::RichText);
    const QString number = QLocale().toString(value, 'f', 0);
    return QwtText(value > 0 ? QStringLiteral("+%1").arg(number) : number);
}

QwtText NoLabelScaleDraw::label(double) const
{
    return QwtText();
}

double sliderToGain(const QVariant &value)
{
    // An invalid variant converts to 0 and so reads as 0 dB; a slider at -125 gives -12.5.
    return value.toInt() / 10.0;
}

int gainToSlider(const QVariant &value)
{
    // -12.37 dB becomes -123.7 and then -123, so the slider may stand up to a tenth of a dB nearer
    // to zero than the stored gain.
    return int(value.toDouble() * 10);
}

double levelToDb(double level, double lowerEnd)
{
    // The negated comparison also catches NaN, which fails every comparison; isfinite is there for
    // positive infinity. The result is not clamped: 1.0 gives 0 dB and 0.001 gives -60, but a
    // still smaller positive level returns less than that, even below lowerEnd.
    if (!(level > 0) || !std::isfinite(level))
        return lowerEnd;
    return 20 * std::log10(level);
}

namespace {
constexpr double MeterFloor = -60;
// Both limits are in slider steps; makeGainBox divides them by 10, so a change here moves the
// slider and the box together.
constexpr int GainSliderMinimum = -800;
constexpr int GainSliderMaximum = 200;
} // namespace

QSlider *makeGainSlider(Qt::Orientation orientation, const QString &name, QWidget *parent)
{
    auto *slider = new QSlider(orientation, parent);
    slider->setObjectName(name);
    slider->setRange(GainSliderMinimum, GainSliderMaximum);
    slider->setSingleStep(10);
    slider->setPageStep(50);
    return slider;
}

QDoubleSpinBox *makeGainBox(const QString &name, QWidget *parent)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(name);
    box->setDecimals(1);
    box->setButtonSymbols(QAbstractSpinBox::NoButtons);
    box->setSuffix(QStringLiteral(" dB"));
    box->setRange(GainSliderMinimum / 10.0, GainSliderMaximum / 10.0);
    // The gain goes live to the amplifier: a value being typed must not pass through its prefixes (-2 on the way to
    // -20 dB).
    box->setKeyboardTracking(false);
    return box;
}

QGroupBox *makeMeterGroup(const QString &title, const QString &namePrefix, int count, int spacing, QWidget *parent,
                          QList<ScaleLevelMeter *> &meters)
{
    auto *group = new QGroupBox(title, parent);
    auto *row = new QHBoxLayout(group);
    row->setContentsMargins(3, 3, 3, 3);
    row->setSpacing(spacing);
    for (int j = 0; j < count; ++j) {
        auto *meter = new ScaleLevelMeter(group);
        // Names count from 1 while the list counts from 0: the prefix levelMeter with four meters
        // gives levelMeter1 to levelMeter4 at indexes 0 to 3. The list is not cleared first, so
        // those indexes hold only if it was empty.
        meter->setObjectName(namePrefix + QString::number(j + 1));
        row->addWidget(meter);
        meters.append(meter);
    }
    return group;
}

void initChannelMeters(UiPresetConnector *connector, const QList<ScaleLevelMeter *> &meters, int barWidth,
                       const std::function<TreeItemAddress(int)> &addressOf)
{
    for (int j = 0; j < meters.size(); ++j) {
        ScaleLevelMeter *meter = meters.at(j);
        const bool first = j == 0;
        meter->setRange(MeterFloor, 0, 7);
        meter->setColorScheme(Palette::LevelLow, Palette::LevelMid, Palette::LevelLimit, 0.67);
        if (first)
            meter->setScaleDraw(new SliderScaleDraw(true));
        else
            meter->setScaleDraw(new NoLabelScaleDraw);
        meter->setBarWidth(barWidth);
        meter->setCornerRadius(5);
        meter->setLeftSideUnrounded(true);
        // The labelled scale takes what its "0 dB" needs with the font in use.
        const int width = int((first ? 54 : 23) * QelGui::computeScalingFactor(meter));
        // The size hint can only widen the first meter. At a scaling factor of 1.5 it gets at
        // least 81 pixels, and the others int(34.5) = 34.
        meter->setFixedWidth(first ? std::max(width, meter->sizeHint().width()) : width);
        // The checker reads the widget's own address, so the meter is given one although it is not
        // bound as a box: its level comes from showLevels, not from the preset.
        UiPresetConnector::setRelativeBoxAddr(meter, addressOf(j));
        connector->addChecker(meter, ModelGui::disableIfInvalid);
    }
}

TreeItemAddress baseOutputGainAddress(int j)
{
    // The leading base preset address makes the rest of the path resolve inside the base preset
    // instead of among the user preset's own outputs.
    return TreeItemAddress {UserPresetContext::basePresetAddress(), TuvTags::Device, 0, TuvTags::Output, j,
                            TuvTags::Gain, 0};
}

void showLevels(const QList<ScaleLevelMeter *> &meters, const QVector<float> &levels)
{
    // The loop runs over the meters, so surplus levels are ignored, and an empty vector drops the
    // whole row to the floor.
    for (int j = 0; j < meters.size(); ++j)
        meters.at(j)->setLevel(j < levels.size() ? levelToDb(levels.at(j), MeterFloor) : MeterFloor);
}

void setGainSliderTransformations(UiPresetConnector *connector, QSlider *slider)
{
    connector->setUiTransformationsForBox(
        slider, [](const QVariant &v) { return QVariant(sliderToGain(v)); },
        [](const QVariant &v) { return QVariant(gainToSlider(v)); });
}

QwtScaleDiv makeLinearScaleDiv(double from, double to, double majorStep, int nMedium, int nMinor)
{
    // Each tick is an index on the finest grid, and its kind follows from that index. For -80 to
    // 20 with a major step of 10, one medium and three minor ticks, the steps are 5 and 1.25,
    // perMedium is 4 and perMajor 8: index 4 is the medium tick at -75, index 8 the major one at
    // -70. The major step must be above zero and the counts not negative, since divisors are built
    // from them.
    QList<double> ticks[QwtScaleDiv::NTickTypes];
    const double mediumStep = majorStep / (nMedium + 1);
    const double minorStep = mediumStep / (nMinor + 1);
    const double eps = minorStep * 1e-6;
    // The small addend keeps the last tick when the division lands just under a whole number.
    const int nMinorTotal = int(std::floor((to - from) / minorStep + 1e-6));
    const int perMedium = nMinor + 1;
    const int perMajor = perMedium * (nMedium + 1);
    for (int i = 0; i <= nMinorTotal; ++i) {
        // Computed from the index rather than summed up, so rounding errors do not grow along the
        // scale.
        const double v = from + i * minorStep;
        if (v > to + eps)
            break;
        // The major test has to come first, because every multiple of perMajor is a multiple of
        // perMedium too.
        if (i % perMajor == 0)
            ticks[QwtScaleDiv::MajorTick].append(v);
        else if (i % perMedium == 0)
            ticks[QwtScaleDiv::MediumTick].append(v);
        else
            ticks[QwtScaleDiv::MinorTick].append(v);
    }
    return QwtScaleDiv(from, to, ticks);
}

void prepareEqGui(PcEqGui *gui, QTableView *table, PcEqTableModel *model, const PresetDescription *description)
{
    auto *delegate = new PcEqTableDelegate(table);
    table->setItemDelegate(delegate);
    auto *proxy = new TransposingProxyModel(table);
    proxy->setSourceModel(model);
    // The table sees the model only through the proxy, while the plot below is given the source
    // model itself, so both work on the same bands.
    table->setModel(proxy);

    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setEditTriggers(QAbstractItemView::AllEditTriggers);
    table->setFocusPolicy(Qt::NoFocus);
    table->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table->setStyleSheet(QStringLiteral("QComboBox QAbstractItemView {min-width: 10em;}"));
    table->horizontalHeader()->hide();
    table->horizontalHeader()->setMinimumSectionSize(69);
    table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setSectionsClickable(false);
    table->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    table->verticalHeader()->setFixedWidth(
        std::max(int(61 * QelGui::computeScalingFactor(table)), table->verticalHeader()->sizeHint().width()));
    table->setProperty("hasLeftHeader", true);

    // Without a description, or without an eqtype entry in it, the plot starts with an empty list
    // of types.
    const TreeItemDescription *types = description ? description->itemDescriptionByXmlTag(QStringLiteral("eqtype")) : nullptr;
    gui->setGainScale(-20, 20);
    gui->init(model, types ? types->valueList() : QStringList());
    gui->liveUpdate = true;
    gui->setAssociatedTable(table);
    QObject::connect(gui, &EqGui::eqHovered, model, &AbstractTreeTableModel::setHoveredEq);
    QObject::connect(delegate, &PcEqTableDelegate::elementHovered, gui, &EqGui::setHighlightEq);
}

} // namespace PcHelper

namespace ModelGui {

UiPresetConnector::ElementState disableIfInvalid(const UiPresetConnector::PresetProxy &proxy)
{
    // Only the presence of a value counts: a stored 0 or false is valid and leaves the widget
    // enabled.
    return proxy.read(proxy.myAddress()).isValid() ? UiPresetConnector::Enabled : UiPresetConnector::Disabled;
}

UiPresetConnector::ElementState hideGroupBoxIfInvalid(const UiPresetConnector::PresetProxy &proxy)
{
    return proxy.read(proxy.myAddress()).isValid() ? UiPresetConnector::Disabled : UiPresetConnector::Hidden;
}

} // namespace ModelGui
