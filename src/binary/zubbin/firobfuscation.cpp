#include "firobfuscation.h"

#include <cstring>

namespace ZubBin {

void obfuscate(QVector<float> &coefficients)
{
    // Bit patterns, not values: a scrambled word may well be a NaN, which must pass through unchanged.
    float *words = coefficients.data();
    quint32 key = FirKeySeed;
    for (int i = 0, n = coefficients.size(); i < n; ++i) {
        quint32 bits;
        std::memcpy(&bits, words + i, sizeof bits);
        bits ^= key;
        std::memcpy(words + i, &bits, sizeof bits);
        key = nextKey(key);
    }
}

void deobfuscate(QVector<float> &coefficients)
{
    obfuscate(coefficients);
}

} // namespace ZubBin
