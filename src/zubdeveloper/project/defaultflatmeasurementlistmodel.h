#pragma once

#include "zubdeveloper/project/measurementlistmodel.h"

// The project's measurements with a flat response (id 0, "Flat, 94 dB") in front of the stored rows: an output
// whose measurement id is 0 is measured flat.
class DefaultFlatMeasurementListModel : public MeasurementListModel
{
    Q_OBJECT
public:
    DefaultFlatMeasurementListModel(const QString &tableName, const QSqlDatabase &db, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    QelAlgo::ComplexCurve curveForId(int id) const override;
    QString curveProblem(int id) const override;
    double computedDelayForId(int id) const override;
    double measurementVoltageForId(int id) const override;

    // A magnitude of 1 Pa in every bin of the default grid.
    static QelAlgo::ComplexCurve flatCurve();
};
