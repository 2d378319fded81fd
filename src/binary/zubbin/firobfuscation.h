#pragma once

#include <QVector>
#include <QtGlobal>

// The scrambling of FIR coefficients in amplifier images: each coefficient's 32-bit pattern is XORed with the next
// word of a linear congruential keystream that restarts at a fixed seed for every output. Writer, reader and device
// share the constants, so they never change.
namespace ZubBin {

constexpr quint32 FirKeySeed = 0x5A3C96E1u;
constexpr quint32 FirKeyMultiplier = 1664525u;
constexpr quint32 FirKeyAddend = 1013904223u;

// One step of the keystream, wrapping in 32 bits.
constexpr quint32 nextKey(quint32 key)
{
    return key * FirKeyMultiplier + FirKeyAddend;
}

// In place; the vector is detached first, so other copies keep their values.
void obfuscate(QVector<float> &coefficients);
// The same XOR, which undoes it.
void deobfuscate(QVector<float> &coefficients);

} // namespace ZubBin
