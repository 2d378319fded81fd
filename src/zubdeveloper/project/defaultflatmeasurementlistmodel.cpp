#include "defaultflatmeasurementlistmodel.h"

#include "modelgui/palette.h"

DefaultFlatMeasurementListModel::DefaultFlatMeasurementListModel(const QString &tableName, const QSqlDatabase &db,
                                                                 QObject *parent)
    : MeasurementListModel(tableName, db, parent)
{
}

int DefaultFlatMeasurementListModel::rowCount(const QModelIndex &parent) const
{
    return MeasurementListModel::rowCount(parent) + 1;
}

QVariant DefaultFlatMeasurementListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() > 0)
        return MeasurementListModel::data(
            index.isValid() ? MeasurementListModel::index(index.row() - 1, index.column()) : index, role);
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 1 ? QVariant(tr("Flat, 94 dB")) : QVariant(0);
    case Qt::ForegroundRole:
        return Palette::WeakFontColor;
    default:
        return QVariant();
    }
}

QelAlgo::ComplexCurve DefaultFlatMeasurementListModel::flatCurve()
{
    const QelAlgo::SamplingMetaData meta;
    return {QelAlgo::ComplexFloatVector(int(meta.nSamples()), std::complex<float>(1.0f, 0.0f)), meta};
}

QelAlgo::ComplexCurve DefaultFlatMeasurementListModel::curveForId(int id) const
{
    return id == 0 ? flatCurve() : MeasurementListModel::curveForId(id);
}

QString DefaultFlatMeasurementListModel::curveProblem(int id) const
{
    return id == 0 ? QString() : MeasurementListModel::curveProblem(id);
}

double DefaultFlatMeasurementListModel::computedDelayForId(int id) const
{
    return id == 0 ? 0.0 : MeasurementListModel::computedDelayForId(id);
}

double DefaultFlatMeasurementListModel::measurementVoltageForId(int id) const
{
    return id == 0 ? 0.0 : MeasurementListModel::measurementVoltageForId(id);
}
