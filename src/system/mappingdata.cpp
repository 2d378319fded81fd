/*
 * Starts a raster with four zeros in two columns, hence two rows.
 */
#include "system/mappingdata.h"

MappingData::MappingData()
{
    setValueMatrix(QVector<double>(4, 0.0), 2);
    setResampleMode(BilinearInterpolation);
}
