#pragma once

#include "modelgui/curveplot.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QStringList>
#include <QVector>

#include <complex>
#include <memory>
#include <vector>

class AbstractTreeTableModel;
class CurvePlotCurve;
class EqMarker;
class QAbstractItemModel;
class QAction;
class QelPalette;
class QualityMover;

namespace QelAlgo {
class Filter;
}

// The graphical EQ editor: the summed response of a list of EQ bands over a logarithmic frequency axis, one
// draggable marker per band and the response of the band under the pointer. It knows the bands only through an
// item model with the EQ table's columns (active, type, frequency, gain, quality), so a table on the same model
// always shows the same values. Dragging a marker moves frequency and gain, dragging with Control the quality.
class EqGui : public CurvePlot
{
    Q_OBJECT

public:
    static constexpr int NPoints = 1000;

    explicit EqGui(QWidget *parent = nullptr);
    ~EqGui() override;

    // Binds to a band model (again, when called once more) and gives the markers their type menus.
    void init(QAbstractItemModel *model, const QStringList &eqTypeNames);
    // A band highlighted from outside (the table row under the pointer); -1 clears.
    void setHighlightEq(int eqId);
    void setEqGuiVisible(bool visible);
    bool isEqGuiVisible() const { return m_eqGuiVisible; }
    void updateMainCurve();
    // Brings the band actions up to date before a menu shows them.
    void updateActions();
    // Whether the band of the row may be edited here: the model keeps a band it shows disabled from edits.
    bool isBandEditable(int row) const;
    void setYAxis(int axis);
    int yAxis() const { return m_yAxis; }
    void setGainScale(double min, double max);

    bool isModelReady() const { return m_model != nullptr; }
    QVariant modelValue(int row, int column) const;
    EqMarker *currentMarkerOrNull() const;
    // The first visible marker under the pointer or highlighted; null when there is none.
    EqMarker *highlightedMarker() const;
    void setCurrentEqId(int eqId);
    void updateAll();
    void updateMarkers();
    void updateHighlightCurve();
    void highlightCurveBelongingToMarker(EqMarker *marker);
    void updateEqFromMarkerPosition(int eqId);
    void updateQFromMover();
    void updateEqType(int eqId, int type);
    void initActions();
    void initMarkers(const QelPalette &palette);

    const QList<QAction *> &bandActions() const { return m_bandActions; }
    const std::vector<EqMarker *> &markers() const { return m_markers; }
    CurvePlotCurve *mainCurve() const { return m_mainCurve; }
    CurvePlotCurve *highlightCurve() const { return m_highlightCurve; }
    const QVector<double> &frequencies() const { return m_frequencies; }

    // Writes every pointer move into the model rather than only the release.
    bool liveUpdate = false;

    // Places the markers anew when the canvas changes its size.
    bool eventFilter(QObject *object, QEvent *event) override;

signals:
    void eqHovered(int eqId);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

    // A further filter multiplied into the main curve; flat here. Owned by the caller.
    virtual QelAlgo::Filter *buildExtraFilter();
    // Called after the main curve's samples are set, before the replot.
    virtual void onMainCurveUpdated();

private:
    class ResponseSum;
    // Writes to the model with the redraw held back until the write is complete.
    template<typename Write> void writeToModel(Write write);
    // The curves' samples without the replot; false when the main curve is not drawn.
    bool updateMainCurveSamples();
    void setHighlightCurveSamples(EqMarker *marker);
    // Redraws the curves. The axes are laid out anew only when a curve can move a scale: samples change far more
    // often than scales, and laying out the axes measures every label.
    void replotCurves();
    static int idOf(const EqMarker *marker);
    // Ends a running drag and closes an open marker menu, without writing: the rows they were started on have been
    // replaced.
    void leaveReplacedRows();
    // Ends a running marker or quality drag, writing what it moved.
    void finishDrag();

    QAbstractItemModel *m_model = nullptr;
    // The table behind the model (itself or a proxy's source): a new preset state comes as several signals, and the
    // graph follows once, at the end.
    QPointer<AbstractTreeTableModel> m_table;
    QList<QMetaObject::Connection> m_modelConnections;
    CurvePlotCurve *m_mainCurve;
    CurvePlotCurve *m_highlightCurve;
    std::vector<EqMarker *> m_markers;
    QList<QAction *> m_bandActions;
    EqMarker *m_movingMarker = nullptr;
    std::unique_ptr<QualityMover> m_qualityMover;
    // The pointer moved the pressed marker or its quality; a mere click leaves the band as it was typed.
    bool m_dragged = false;
    QVector<double> m_frequencies;
    // z^-1 and z^-2 at each grid point for 48 kHz sections, so that bands skip the complex exponentials.
    std::vector<std::pair<std::complex<double>, std::complex<double>>> m_unitDelays;
    int m_yAxis = QwtPlot::yLeft;
    int m_currentEqId = -1;
    int m_highlightEq = -1;
    bool m_eqGuiVisible = true;
    bool m_writing = false;
    // A graph hidden in a shown window (another tab's) is brought up to date when it is shown.
    bool m_updatePending = false;
};
