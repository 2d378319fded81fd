#include "editorwidgets/eqgui.h"

#include "algo/biquadfilter.h"
#include "algo/bypassfilter.h"
#include "algo/iirfilter.h"
#include "algo/serialfilter.h"
#include "editorwidgets/eqmarker.h"
#include "editorwidgets/qualitymover.h"
#include "modelgui/abstracttreetablemodel.h"
#include "modelgui/curveplotcurve.h"
#include "modelgui/frequencyscaledraw.h"
#include "modelgui/modelgui.h"
#include "modelgui/qelpalette.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QActionGroup>
#include <QDebug>
#include <QMouseEvent>

#include <qwt_plot_canvas.h>
#include <qwt_plot_layout.h>
#include <qwt_scale_engine.h>
#include <qwt_scale_widget.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace {

constexpr int ActiveColumn = 0;
constexpr int TypeColumn = 1;
constexpr int FrequencyColumn = 2;
constexpr int GainColumn = 3;
constexpr int QualityColumn = 4;

// Types whose quality has an effect (the 12 dB sections, Bell, and anything unknown).
bool hasQuality(int type)
{
    switch (type) {
    case QelAlgo::BiquadFilter::LowPass6:
    case QelAlgo::BiquadFilter::HighPass6:
    case QelAlgo::BiquadFilter::LowShelf6:
    case QelAlgo::BiquadFilter::HighShelf6:
    case QelAlgo::BiquadFilter::Allpass6:
        return false;
    default:
        return true;
    }
}

// The canvas reaches past the axes' ends and a gain axis may be wider than a band's gain: a value read from a
// marker's place is held within what the cell's item takes, or the amplifier would refuse the band.
double withinEqCellRange(const QModelIndex &index, double value)
{
    const QVariant minimum = index.data(AbstractTreeTableModel::MinimumRole);
    const QVariant maximum = index.data(AbstractTreeTableModel::MaximumRole);
    if (!minimum.isValid() || !maximum.isValid() || minimum.toDouble() > maximum.toDouble())
        return value;
    return std::clamp(value, minimum.toDouble(), maximum.toDouble());
}

} // namespace

EqGui::EqGui(QWidget *parent)
    : CurvePlot(parent, tr("frequency [Hz]"), tr("gain [dB]"))
{
    const QelAlgo::SamplingMetaData sampling;
    m_frequencies.resize(NPoints);
    m_unitDelays.reserve(NPoints);
    for (int i = 0; i < NPoints; ++i) {
        m_frequencies[i] = 20.0 * std::exp(i / 145.0);
        m_unitDelays.push_back(QelAlgo::BiquadFilter::unitDelays(2.0 * M_PI * m_frequencies[i], sampling.sampleRate));
    }

    const QelPalette *palette = QelPalette::instance();
    m_mainCurve = createCurve(palette->eqCurvePen);
    m_highlightCurve = createCurve(palette->eqHighlightPen);
    m_highlightCurve->setBrush(palette->eqHighlightBrush);
    m_highlightCurve->setBaseline(0.0);
    m_highlightCurve->setItemAttribute(QwtPlotItem::Legend, false);
    m_highlightCurve->setVisible(false);

    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis)
        plotLayout()->setCanvasMargin(0, axis);
    canvas()->setCursor(Qt::ArrowCursor);

    setAxisScaleEngine(xBottom, new QwtLogScaleEngine(10));
    setAxisScale(xBottom, 20.0, 20000.0);
    setAxisScaleDiv(xBottom, makeFrequencyScaleDiv());
    setAxisScaleDraw(xBottom, new FrequencyScaleDraw);

    initMarkers(*palette);

    // A marker stands where its band's values map to: a new scale on its axes moves it (an axis range set by a
    // subclass or an adjuster, the curves moved to another axis), or a drag would start from a stale place and read
    // its values on the new scale.
    for (int axis = 0; axis < QwtPlot::axisCnt; ++axis) {
        connect(axisWidget(axis), &QwtScaleWidget::scaleDivChanged, this, [this, axis] {
            if (axis == xBottom || axis == m_yAxis)
                updateMarkers();
        });
    }
}

// Declared here so that the owned quality mover can be destroyed (and restore the cursor) with the plot.
EqGui::~EqGui() = default;

void EqGui::initMarkers(const QelPalette &palette)
{
    for (EqMarker *marker : m_markers)
        delete marker;
    m_markers.clear();
    for (int id = 0; id < palette.eqMarkerIcons.size(); ++id)
        m_markers.push_back(new EqMarker(id, palette, this));
}

void EqGui::init(QAbstractItemModel *model, const QStringList &eqTypeNames)
{
    for (const QMetaObject::Connection &connection : qAsConst(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    leaveReplacedRows();
    m_model = model;
    m_table = AbstractTreeTableModel::behind(model);
    // A drag or a marker's menu belongs to the band it was started on: once the rows are replaced (another preset
    // loaded, the band list rebuilt) its moves, its release or the choice would go to the band that took that row.
    if (m_table)
        m_modelConnections << connect(m_table, &AbstractTreeTableModel::presetReplaced, this, &EqGui::leaveReplacedRows)
                           << connect(m_table, &AbstractTreeTableModel::presetReplaced, this, &EqGui::updateAll);
    if (model) {
        m_modelConnections << connect(model, &QAbstractItemModel::modelReset, this, &EqGui::leaveReplacedRows)
                           << connect(model, &QAbstractItemModel::dataChanged, this, &EqGui::updateAll)
                           << connect(model, &QAbstractItemModel::modelReset, this, &EqGui::updateAll)
                           << connect(model, &QAbstractItemModel::rowsInserted, this, &EqGui::updateAll)
                           << connect(model, &QAbstractItemModel::rowsRemoved, this, &EqGui::updateAll)
                           << connect(model, &QObject::destroyed, this, [this] {
                                  m_model = nullptr;
                                  m_table = nullptr;
                                  m_modelConnections.clear();
                              });
    }
    for (EqMarker *marker : m_markers)
        marker->setEqTypeList(eqTypeNames);
    updateAll();
    initActions();
}

QVariant EqGui::modelValue(int row, int column) const
{
    if (!m_model)
        return QVariant();
    return m_model->data(m_model->index(row, column), AbstractTreeTableModel::PlainValueRole);
}

int EqGui::idOf(const EqMarker *marker)
{
    return marker ? marker->id() : -1;
}

EqMarker *EqGui::currentMarkerOrNull() const
{
    if (m_highlightEq < 0 || m_highlightEq >= int(m_markers.size()))
        return nullptr;
    return m_markers[m_highlightEq];
}

EqMarker *EqGui::highlightedMarker() const
{
    for (EqMarker *marker : m_markers)
        if (marker->isVisibleTo(canvas()) && (marker->isHovered() || marker->isHighlighted()))
            return marker;
    return nullptr;
}

void EqGui::setCurrentEqId(int eqId)
{
    if (eqId == m_currentEqId || m_highlightEq != -1)
        return;
    m_currentEqId = eqId;
    emit eqHovered(eqId);
}

void EqGui::leaveReplacedRows()
{
    if (EqMarker *marker = std::exchange(m_movingMarker, nullptr))
        marker->finishMoving();
    m_qualityMover.reset();
    for (EqMarker *marker : m_markers)
        marker->closeMenu();
}

void EqGui::updateAll()
{
    if (m_writing || (m_table && m_table->isFollowingPresetChange()))
        return;
    if (!isVisible() && window()->isVisible()) {
        m_updatePending = true;
        return;
    }
    m_updatePending = false;
    updateMarkers();
    EqMarker *highlighted = highlightedMarker();
    setCurrentEqId(idOf(highlighted));
    // One redraw for both curves.
    setHighlightCurveSamples(highlighted);
    if (!updateMainCurveSamples())
        replotCurves();
}

void EqGui::updateMarkers()
{
    if (!m_eqGuiVisible) {
        for (EqMarker *marker : m_markers)
            marker->hide();
        return;
    }
    if (!m_model)
        return;
    const int rows = m_model->rowCount();
    for (EqMarker *marker : m_markers) {
        const int row = marker->id();
        const bool visible = row < rows && modelValue(row, ActiveColumn).toBool();
        if (visible) {
            marker->setType(modelValue(row, TypeColumn).toInt());
            marker->setValue(modelValue(row, FrequencyColumn).toDouble(), modelValue(row, GainColumn).toDouble());
        }
        marker->setVisible(visible);
    }
}

void EqGui::updateHighlightCurve()
{
    EqMarker *highlighted = highlightedMarker();
    setCurrentEqId(idOf(highlighted));
    highlightCurveBelongingToMarker(highlighted);
}

// Sums 20 log10 |H| of filters on the graph's grid. Sections at the default rate use the precomputed powers of z
// and multiply their |H|^2 together, taking the logarithm once per few sections: far fewer logarithms, and a few
// sections stay well inside the range of a double however steep they are.
class EqGui::ResponseSum
{
public:
    explicit ResponseSum(const EqGui &gui)
        : m_gui(gui)
        , m_db(NPoints, 0.0)
        , m_power(NPoints, 1.0)
    {
    }

    void add(const QelAlgo::Filter &filter)
    {
        // Chains and IIR filters are products of sections: each section takes the fast path.
        if (const auto *chain = dynamic_cast<const QelAlgo::SerialFilter *>(&filter)) {
            for (const auto &part : chain->filters)
                add(*part);
            return;
        }
        if (const auto *iir = dynamic_cast<const QelAlgo::IirFilter *>(&filter)) {
            for (const auto &section : iir->sections())
                add(*section);
            return;
        }
        const auto *biquad = dynamic_cast<const QelAlgo::BiquadFilter *>(&filter);
        if (biquad && biquad->samplingMetaData().sampleRate == QelAlgo::SamplingMetaData().sampleRate) {
            const QelAlgo::BiquadFilter::Coeffs &c = biquad->coeffs();
            for (int i = 0; i < NPoints; ++i) {
                const auto &[z1, z2] = m_gui.m_unitDelays[std::size_t(i)];
                m_power[std::size_t(i)]
                    *= std::norm(c.b0 + c.b1 * z1 + c.b2 * z2) / std::norm(1.0 + c.a1 * z1 + c.a2 * z2);
            }
            if (++m_pending == SectionsPerLogarithm)
                flush();
            return;
        }
        // A bypass without delay is its gain at every frequency, and a unit gain adds nothing.
        const auto *bypass = dynamic_cast<const QelAlgo::BypassFilter *>(&filter);
        if (bypass && bypass->delay == 0.0 && std::isfinite(bypass->gain) && !std::signbit(bypass->gain)) {
            if (bypass->gain == 1.0)
                return;
            const double db = 20.0 * std::log10(bypass->gain);
            for (int i = 0; i < NPoints; ++i)
                m_db[i] += db;
            return;
        }
        for (int i = 0; i < NPoints; ++i)
            m_db[i] += 20.0 * std::log10(std::abs(filter.valueAt(2.0 * M_PI * m_gui.m_frequencies[i])));
    }

    const QVector<double> &db()
    {
        flush();
        return m_db;
    }

private:
    static constexpr int SectionsPerLogarithm = 8;

    void flush()
    {
        if (m_pending == 0)
            return;
        for (int i = 0; i < NPoints; ++i) {
            m_db[i] += 10.0 * std::log10(m_power[std::size_t(i)]);
            m_power[std::size_t(i)] = 1.0;
        }
        m_pending = 0;
    }

    const EqGui &m_gui;
    QVector<double> m_db;
    std::vector<double> m_power;
    int m_pending = 0;
};

void EqGui::updateMainCurve()
{
    updateMainCurveSamples();
}

bool EqGui::updateMainCurveSamples()
{
    m_mainCurve->setVisible(m_eqGuiVisible);
    if (!m_eqGuiVisible || !m_model)
        return false;
    ResponseSum sum(*this);
    const int rows = m_model->rowCount();
    for (int row = 0; row < rows; ++row) {
        if (!modelValue(row, ActiveColumn).toBool())
            continue;
        // A band the design refuses (a type beyond the list, read from a damaged image) has no response to add.
        try {
            const std::unique_ptr<QelAlgo::Filter> filter(ModelGui::buildFilterForEqRow(m_model, row));
            sum.add(*filter);
        } catch (const char *text) {
            qWarning() << "EQ band" << row + 1 << "left out of the curve:" << text;
        }
    }
    const std::unique_ptr<QelAlgo::Filter> extra(buildExtraFilter());
    if (extra)
        sum.add(*extra);
    m_mainCurve->setSamples(m_frequencies, sum.db());
    onMainCurveUpdated();
    replotCurves();
    return true;
}

void EqGui::replotCurves()
{
    const QwtPlotItemList &items = itemList();
    const bool scalesFollowCurves = std::any_of(items.cbegin(), items.cend(), [this](const QwtPlotItem *item) {
        return item->testItemAttribute(QwtPlotItem::AutoScale)
               && (axisAutoScale(item->xAxis()) || axisAutoScale(item->yAxis()));
    });
    auto *plotCanvas = qobject_cast<QwtPlotCanvas *>(canvas());
    if (scalesFollowCurves || !plotCanvas)
        replot();
    else
        plotCanvas->replot();
}

void EqGui::highlightCurveBelongingToMarker(EqMarker *marker)
{
    setHighlightCurveSamples(marker);
    replotCurves();
}

void EqGui::setHighlightCurveSamples(EqMarker *marker)
{
    const bool shown = marker && m_eqGuiVisible && marker->isVisibleTo(this);
    m_highlightCurve->setVisible(shown);
    if (shown) {
        const int row = marker->id();
        const double quality = m_qualityMover && m_qualityMover->id() == row
            ? m_qualityMover->q()
            : modelValue(row, QualityColumn).toDouble();
        try {
            const QelAlgo::BiquadFilter band(marker->freq(),
                                             QelAlgo::BiquadFilter::BiquadType(modelValue(row, TypeColumn).toInt()),
                                             quality, marker->gain(), QelAlgo::SamplingMetaData());
            ResponseSum sum(*this);
            sum.add(band);
            m_highlightCurve->setSamples(m_frequencies, sum.db());
        } catch (const std::exception &e) {
            qWarning() << "EQ band" << row + 1 << "cannot be drawn:" << e.what();
            m_highlightCurve->setVisible(false);
        } catch (const char *text) {
            qWarning() << "EQ band" << row + 1 << "cannot be drawn:" << text;
            m_highlightCurve->setVisible(false);
        }
    }
}

void EqGui::setHighlightEq(int eqId)
{
    if (EqMarker *previous = currentMarkerOrNull())
        previous->setHighlighted(false);
    m_highlightEq = eqId;
    EqMarker *marker = currentMarkerOrNull();
    if (marker)
        marker->setHighlighted(true);
    highlightCurveBelongingToMarker(marker);
}

void EqGui::setEqGuiVisible(bool visible)
{
    if (visible == m_eqGuiVisible)
        return;
    m_eqGuiVisible = visible;
    updateAll();
}

void EqGui::setYAxis(int axis)
{
    m_yAxis = axis;
    m_mainCurve->setYAxis(axis);
    m_highlightCurve->setYAxis(axis);
    updateMarkers();
}

void EqGui::setGainScale(double min, double max)
{
    setAxisScale(m_yAxis, min, max);
    replot();
    updateMarkers();
}

void EqGui::resizeEvent(QResizeEvent *event)
{
    CurvePlot::resizeEvent(event);
    updateMarkers();
}

bool EqGui::eventFilter(QObject *object, QEvent *event)
{
    const bool handled = CurvePlot::eventFilter(object, event);
    // Axes shown or labels widened lay the canvas out anew without resizing the plot.
    if (object == canvas() && event->type() == QEvent::Resize)
        updateMarkers();
    return handled;
}

void EqGui::showEvent(QShowEvent *event)
{
    CurvePlot::showEvent(event);
    if (m_updatePending)
        updateAll();
}

template<typename Write> void EqGui::writeToModel(Write write)
{
    m_writing = true;
    try {
        write();
    } catch (const std::exception &e) {
        qWarning() << "EQ value not written:" << e.what();
    }
    m_writing = false;
    updateAll();
}

void EqGui::updateEqFromMarkerPosition(int eqId)
{
    if (!m_model || eqId < 0 || eqId >= int(m_markers.size()))
        return;
    const EqMarker *marker = m_markers[eqId];
    writeToModel([this, eqId, marker] {
        const QModelIndex frequency = m_model->index(eqId, FrequencyColumn);
        m_model->setData(frequency, withinEqCellRange(frequency, double(marker->freq())), Qt::EditRole);
        const QModelIndex gain = m_model->index(eqId, GainColumn);
        m_model->setData(gain, withinEqCellRange(gain, marker->gain()), Qt::EditRole);
    });
}

void EqGui::updateQFromMover()
{
    if (!m_model || !m_qualityMover)
        return;
    const int row = m_qualityMover->id();
    const double q = m_qualityMover->q();
    writeToModel([this, row, q] { m_model->setData(m_model->index(row, QualityColumn), q, Qt::EditRole); });
}

void EqGui::updateEqType(int eqId, int type)
{
    if (!m_model)
        return;
    // The band's own type, chosen again, is no edit.
    const QVariant current = modelValue(eqId, TypeColumn);
    if (current.isValid() && current.toInt() == type)
        return;
    writeToModel([this, eqId, type] { m_model->setData(m_model->index(eqId, TypeColumn), type, Qt::EditRole); });
}

void EqGui::initActions()
{
    for (QAction *action : qAsConst(m_bandActions))
        action->deleteLater();
    m_bandActions.clear();
    for (EqMarker *marker : m_markers) {
        const int row = marker->id();
        auto *action = new QAction(tr("EQ %1").arg(row + 1), this);
        action->setCheckable(true);
        connect(action, &QAction::toggled, this, [this, row](bool checked) {
            if (m_model)
                m_model->setData(m_model->index(row, ActiveColumn), checked, Qt::EditRole);
        });
        m_bandActions.append(action);
        marker->setEnableAction(action);
    }
}

void EqGui::updateActions()
{
    const int rows = m_model ? m_model->rowCount() : 0;
    for (int n = 0; n < m_bandActions.size(); ++n) {
        QAction *action = m_bandActions[n];
        action->setVisible(n < rows);
        action->setEnabled(isBandEditable(n));
        if (n < rows) {
            const QSignalBlocker blocker(action);
            action->setChecked(m_model->data(m_model->index(n, ActiveColumn), Qt::DisplayRole).toBool());
        }
    }
    for (EqMarker *marker : m_markers) {
        if (QActionGroup *types = marker->typeGroup())
            types->setEnabled(isBandEditable(marker->id()));
    }
}

bool EqGui::isBandEditable(int row) const
{
    // A band the table shows disabled (beyond those of a stereo-linked partner) is not edited here either.
    return m_model && row >= 0 && row < m_model->rowCount()
        && m_model->flags(m_model->index(row, ActiveColumn)).testFlag(Qt::ItemIsEnabled);
}

QelAlgo::Filter *EqGui::buildExtraFilter()
{
    return new QelAlgo::BypassFilter;
}

void EqGui::onMainCurveUpdated() { }

void EqGui::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // Another button opens a menu (the marker's or the plot's), which takes the left button's release: the drag
        // ends here as that release would end it, or it would go on, and hold its cursor, with no button down.
        finishDrag();
        return;
    }
    // The marker under the pointer: a band highlighted from its table (whose field is being edited) is no target.
    const auto hovered = std::find_if(m_markers.cbegin(), m_markers.cend(), [this](const EqMarker *marker) {
        return marker->isVisibleTo(canvas()) && marker->isHovered();
    });
    EqMarker *marker = hovered == m_markers.cend() ? nullptr : *hovered;
    if (!marker || !isBandEditable(marker->id()))
        return;
    m_dragged = false;
    // A pointer event carries the keyboard state at the moment of the press.
    if (event->modifiers() != Qt::ControlModifier) {
        m_movingMarker = marker;
        marker->startMoving();
    } else if (hasQuality(marker->type())) {
        m_qualityMover.reset();
        m_qualityMover = std::make_unique<QualityMover>(marker, modelValue(marker->id(), QualityColumn).toDouble());
    }
}

void EqGui::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint point = event->localPos().toPoint() - canvas()->pos();
    if (m_qualityMover) {
        m_qualityMover->moveTo(point);
        m_dragged = true;
        updateHighlightCurve();
        if (liveUpdate)
            updateQFromMover();
    } else if (m_movingMarker && canvas()->geometry().contains(event->localPos().toPoint())) {
        m_movingMarker->moveCentre(point);
        m_dragged = true;
        updateHighlightCurve();
        if (liveUpdate)
            updateEqFromMarkerPosition(m_movingMarker->id());
    }
}

void EqGui::mouseReleaseEvent(QMouseEvent *)
{
    finishDrag();
}

void EqGui::finishDrag()
{
    if (m_movingMarker) {
        EqMarker *marker = m_movingMarker;
        m_movingMarker = nullptr;
        // The marker's place reads back only to the pixel: unmoved, it would round the band's values.
        if (m_dragged)
            updateEqFromMarkerPosition(marker->id());
        marker->finishMoving();
    } else if (m_qualityMover) {
        if (m_dragged)
            updateQFromMover();
        m_qualityMover.reset();
    }
}
