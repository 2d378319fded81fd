/*
 * Converts between the little-endian floats of a FIR block and vectors, one value at a time, so
 * the host's byte order does not matter.
 */
#include "firfield.h"

#include "preset/qelexception.h"

#include <QString>
#include <QtEndian>

namespace Ryn {

namespace FirField {

FloatVector read(const char *block, int taps)
{
    FloatVector values(taps);
    for (int i = 0; i < taps; ++i)
        values[i] = qFromLittleEndian<float>(block + i * FloatSize);
    return values;
}

// A FIR that fills its block exactly passes: 1024 coefficients fit into 1024 taps, 1025 throw.
void checkCapacity(int nCoefficients, int taps)
{
    if (nCoefficients > taps) {
        throw TreeImportFailure(
            QStringLiteral("FIR of %1 coefficients does not fit into its block of %2").arg(nCoefficients).arg(taps));
    }
}

void write(char *block, int taps, const QVector<float> &coefficients)
{
    checkCapacity(coefficients.size(), taps);
    for (int i = 0; i < coefficients.size(); ++i)
        qToLittleEndian<float>(coefficients.at(i), block + i * FloatSize);
}

} // namespace FirField

} // namespace Ryn
