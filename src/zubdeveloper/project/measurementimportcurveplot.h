#pragma once

#include "modelgui/curveplot.h"

#include <QVector>

class CurvePlotCurve;

// The preview of a text import: the level of the imported spectrum over a logarithmic frequency axis.
class MeasurementImportCurvePlot : public CurvePlot
{
    Q_OBJECT

public:
    explicit MeasurementImportCurvePlot(QWidget *parent = nullptr);

    // Frequencies in Hz, levels in dB; empty vectors clear the curve.
    void setSamples(const QVector<double> &x, const QVector<double> &y);
    CurvePlotCurve *curve() const { return m_curve; }

private:
    CurvePlotCurve *m_curve;
};
