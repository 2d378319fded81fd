/*
 * Sets a starting matrix and the interpolation; the intervals come from the plot item.
 */
#include "system/views/mappingdata.h"

#include <QVector>

MappingData::MappingData()
{
    setValueMatrix(QVector<double>(4, 0.0), 2);
    setResampleMode(QwtMatrixRasterData::BilinearInterpolation);
}
