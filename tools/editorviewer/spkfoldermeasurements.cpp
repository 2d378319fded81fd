/*
 * Turns a measurement id into a curve by reading the first channel of the SPK file behind it, anew
 * on each call; the base class answers for ids without a readable file.
 */
#include "spkfoldermeasurements.h"

#include "algo/spkreader.h"
#include "zubdeveloper/project/defaultflatmeasurementlistmodel.h"

#include <QDebug>

SpkFolderMeasurements::SpkFolderMeasurements(const QStringList &files, QObject *parent)
    : MeasurementListModel(parent), m_files(files)
{
}

QelAlgo::ComplexCurve SpkFolderMeasurements::curveForId(int id) const
{
    if (id == 0)
        return DefaultFlatMeasurementListModel::flatCurve();
    if (id >= 1 && id <= m_files.size()) {
        try {
            // Ids count from 1 and the list from 0, so id 3 reads m_files[2].
            SpkReader reader(m_files[id - 1]);
            QelAlgo::ComplexFloatVector values = reader.readNextChannel();
            return {values, reader.meta()};
        } catch (const SpkReadError &e) {
            qWarning() << "cannot read" << m_files[id - 1] << e.what();
        }
    }
    return MeasurementListModel::curveForId(id);
}
