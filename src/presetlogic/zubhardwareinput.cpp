/*
 * Translates between the input types that outputs select and the single inputs that feed them, and
 * gives the types their display names. Both lookups scan the Sums table, one from a sum to its
 * parts and the other from a part to its sum, so a new sum needs a row there to be seen by either.
 */
#include "zubhardwareinput.h"

namespace {

struct SumParts
{
    Zub::HardwareInput sum;
    Zub::HardwareInput first;
    Zub::HardwareInput second;
};

// The numbers follow no formula: UserSum is 2 with parts 0 and 1, but UltimoSum12 is 14 with parts
// 10 and 11. Each part stands in one row, which lets the reverse lookup stop at its first match.
constexpr SumParts Sums[] = {
    {Zub::UserSum, Zub::User1, Zub::User2},
    {Zub::UserSum34, Zub::User3, Zub::User4},
    {Zub::AnalogSum, Zub::Analog1, Zub::Analog2},
    {Zub::AnalogSum34, Zub::Analog3, Zub::Analog4},
    {Zub::AesSum, Zub::Aes1, Zub::Aes2},
    {Zub::AesSum34, Zub::Aes3, Zub::Aes4},
    {Zub::UltimoSum12, Zub::Ultimo1, Zub::Ultimo2},
    {Zub::UltimoSum34, Zub::Ultimo3, Zub::Ultimo4},
};

} // namespace

namespace Zub {

QSet<HardwareInput> inputItypesRequiredByOutputItype(HardwareInput outputType)
{
    if (outputType == Off)
        return {};
    for (const SumParts &s : Sums) {
        if (s.sum == outputType)
            return {s.first, s.second};
    }
    return {outputType};
}

QSet<HardwareInput> outputItypesRequiringInputItype(HardwareInput inputType)
{
    // Aes2 (8) gives {8, 9}. AnalogDrc, Off and the sums match no part, so they give just
    // themselves.
    for (const SumParts &s : Sums) {
        if (s.first == inputType || s.second == inputType)
            return {inputType, s.sum};
    }
    return {inputType};
}

} // namespace Zub

// Filled during static initialisation, so initialisers of globals in other source files must not
// rely on it.
const QMap<Zub::HardwareInput, QString> hardwareInputNames {
    {Zub::User1, QStringLiteral("Device Setting 1")},
    {Zub::User2, QStringLiteral("Device Setting 2")},
    {Zub::UserSum, QStringLiteral("Device Setting 1+2")},
    {Zub::Analog1, QStringLiteral("Analog 1")},
    {Zub::Analog2, QStringLiteral("Analog 2")},
    {Zub::AnalogSum, QStringLiteral("Analog 1+2")},
    {Zub::AnalogDrc, QStringLiteral("Analog DRC")},
    {Zub::Aes1, QStringLiteral("AES 1")},
    {Zub::Aes2, QStringLiteral("AES 2")},
    {Zub::AesSum, QStringLiteral("AES 1+2")},
    {Zub::Ultimo1, QStringLiteral("Dante 1")},
    {Zub::Ultimo2, QStringLiteral("Dante 2")},
    {Zub::Ultimo3, QStringLiteral("Dante 3")},
    {Zub::Ultimo4, QStringLiteral("Dante 4")},
    {Zub::UltimoSum12, QStringLiteral("Dante 1+2")},
    {Zub::UltimoSum34, QStringLiteral("Dante 3+4")},
    {Zub::Off, QStringLiteral("Off")},
    {Zub::User3, QStringLiteral("Device Setting 3")},
    {Zub::User4, QStringLiteral("Device Setting 4")},
    {Zub::UserSum34, QStringLiteral("Device Setting 3+4")},
    {Zub::Analog3, QStringLiteral("Analog 3")},
    {Zub::Analog4, QStringLiteral("Analog 4")},
    {Zub::AnalogSum34, QStringLiteral("Analog 3+4")},
    {Zub::Aes3, QStringLiteral("AES 3")},
    {Zub::Aes4, QStringLiteral("AES 4")},
    {Zub::AesSum34, QStringLiteral("AES 3+4")},
};
