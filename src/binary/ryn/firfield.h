#pragma once

#include "preset/floatvector.h"

#include <QVector>

namespace Ryn {

// The FIR blocks of a Ryn image: a fixed number of single-precision floats, little-endian.
namespace FirField {

constexpr int FloatSize = 4;

// The taps floats of a block of taps x 4 bytes.
FloatVector read(const char *block, int taps);
// The coefficients in order from the block's first word; the rest of the block is left as it is.
// TreeImportFailure, before anything is written, for more coefficients than the block's taps.
void write(char *block, int taps, const QVector<float> &coefficients);
// The check of write on its own, for callers that must refuse before they reach the block.
void checkCapacity(int nCoefficients, int taps);

} // namespace FirField

} // namespace Ryn
