#pragma once

#include "algo/samplingmetadata.h"

#include <QSqlQueryModel>

// The developer project's list of loudspeaker measurements: the stored spectra by id and the voltage at which
// each was taken.
class MeasurementListModel : public QSqlQueryModel
{
    Q_OBJECT
public:
    explicit MeasurementListModel(QObject *parent = nullptr);

    // The stored spectrum with its grid; an empty curve, with a logged complaint, when it cannot be read.
    virtual QelAlgo::ComplexCurve curveForId(int id) const;
    // The voltage (V) at which the measurement was taken; 0 when it is unknown.
    virtual double measurementVoltageForId(int id) const;

signals:
    void measurementVoltageChanged(int id, double voltage);
};
