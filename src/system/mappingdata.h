#pragma once

#include <qwt_matrix_raster_data.h>

// The SPL raster of a map: a matrix of levels in dB over the mapped rectangle, resampled bilinearly. Starts as a
// 2 x 2 matrix of zeros.
class MappingData : public QwtMatrixRasterData
{
public:
    MappingData();
};
