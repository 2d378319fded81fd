/*
 * Gives the same answer for every id: an empty curve at the default sample rate, with a critical
 * log entry, and zero volts.
 */
#include "measurementlistmodel.h"

#include <QDebug>

MeasurementListModel::MeasurementListModel(QObject *parent)
    : QSqlQueryModel(parent)
{
}

QelAlgo::ComplexCurve MeasurementListModel::curveForId(int) const
{
    qCritical() << "Couldn't retrieve spk from database.";
    return {QelAlgo::ComplexFloatVector(),
            QelAlgo::SamplingMetaData(QelAlgo::SamplingMetaData::DefaultSampleRate, 0)};
}

double MeasurementListModel::measurementVoltageForId(int) const
{
    return 0.0;
}
