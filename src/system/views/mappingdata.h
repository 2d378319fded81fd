#pragma once

#include <qwt_matrix_raster_data.h>

// The SPL raster of an audience area: a matrix of levels over the area's bounding rectangle, bilinearly
// interpolated; until the first grid arrives a 2 x 2 matrix of zeros.
class MappingData : public QwtMatrixRasterData
{
public:
    MappingData();
};
