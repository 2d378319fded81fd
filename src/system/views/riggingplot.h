#pragma once

#include <qwt_plot.h>
#include <qwt_plot_picker.h>

#include <QPen>
#include <QPointer>
#include <QVector3D>

#include <memory>

class LoudspeakerSystemObject;
class QwtPlotCurve;
class QwtPlotGrid;
class QwtPlotMarker;
class SpeakerSidePlotItem;

// One loudspeaker system by itself, drawn from its cabinet drawings from the side, from above or obliquely; from
// the side a system on a rigging frame also shows how it hangs: the frame's pin points, the chosen pinpoint, the
// gravity centre and the line between them.
class RiggingPlot : public QwtPlot
{
    Q_OBJECT
public:
    enum Perspective { Side = 0, Top = 1, Oblique = 2 };

    class PlotPicker : public QwtPlotPicker
    {
    public:
        explicit PlotPicker(QWidget *canvas);
        void setPerspective(Perspective perspective) { m_perspective = perspective; }
        QwtText trackerTextF(const QPointF &pos) const override;

    private:
        Perspective m_perspective = Side;
    };

    explicit RiggingPlot(QWidget *parent = nullptr);
    ~RiggingPlot() override;

    void setSpeakerObject(LoudspeakerSystemObject *system);
    // Takes effect for the item made by the next setSpeakerObject.
    void setSpeakerPen(const QPen &pen) { m_speakerPen = pen; }
    void setPerspective(Perspective perspective);
    Perspective perspective() const { return m_perspective; }
    void updateAll();
    void forceUpdate();
    QPointF vectorToPoint(const QVector3D &v) const { return QPointF(double(v.x()), double(v.z())); }
    void onObjectChanged(const QString &key);
    void updatePerspective();
    void updatePinpointMounting();
    void updateAxisScales();

    LoudspeakerSystemObject *speakerObject() const;
    SpeakerSidePlotItem *cabinetItem() const { return m_item.get(); }
    PlotPicker *picker() const { return m_picker; }
    QwtPlotGrid *grid() const { return m_grid.get(); }
    QwtPlotMarker *gravityCentreMarker() const { return m_gravityCentre.get(); }
    QwtPlotMarker *pinpointMarker() const { return m_pinpoint.get(); }
    QwtPlotCurve *pinPointsCurve() const { return m_pinPoints.get(); }
    QwtPlotCurve *mountingLine() const { return m_mountingLine.get(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // What the scales show: the cabinets and, while it is shown, the pin mounting.
    QRectF shownExtent() const;

    QPointer<LoudspeakerSystemObject> m_system;
    PlotPicker *m_picker;
    QPen m_speakerPen;
    std::unique_ptr<QwtPlotGrid> m_grid;
    std::unique_ptr<SpeakerSidePlotItem> m_item;
    std::unique_ptr<QwtPlotMarker> m_gravityCentre;
    std::unique_ptr<QwtPlotMarker> m_pinpoint;
    std::unique_ptr<QwtPlotCurve> m_pinPoints;
    std::unique_ptr<QwtPlotCurve> m_mountingLine;
    Perspective m_perspective = Side;
};
