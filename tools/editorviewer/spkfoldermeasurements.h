#pragma once

#include "zubdeveloper/project/measurementlistmodel.h"

#include <QStringList>

// The measurement list over the SPK files a SpkFolderSource found: id n is the n-th file (from 1), id 0 the flat
// measurement. A file that cannot be read answers as an unknown id.
class SpkFolderMeasurements : public MeasurementListModel
{
public:
    explicit SpkFolderMeasurements(const QStringList &files, QObject *parent = nullptr);

    QelAlgo::ComplexCurve curveForId(int id) const override;
    double measurementVoltageForId(int) const override { return 1.0; }

private:
    QStringList m_files;
};
