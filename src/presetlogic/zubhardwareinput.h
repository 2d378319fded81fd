#pragma once

#include <QHash>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QSet>
#include <QString>

namespace Zub {

// The signal source of an amplifier preset's input or output: the positions of the "inputtype" value list of the
// amplifier family's description. Sums exist for outputs only; inputs are always single sources. Any int converts to
// it, so values read from a damaged preset stay representable.
enum HardwareInput : int {
    User1 = 0,
    User2 = 1,
    UserSum = 2,
    Analog1 = 3,
    Analog2 = 4,
    AnalogSum = 5,
    AnalogDrc = 6,
    Aes1 = 7,
    Aes2 = 8,
    AesSum = 9,
    Ultimo1 = 10,
    Ultimo2 = 11,
    Ultimo3 = 12,
    Ultimo4 = 13,
    UltimoSum12 = 14,
    UltimoSum34 = 15,
    Off = 16,
    User3 = 17,
    User4 = 18,
    UserSum34 = 19,
    Analog3 = 20,
    Analog4 = 21,
    AnalogSum34 = 22,
    Aes3 = 23,
    Aes4 = 24,
    AesSum34 = 25,
};

inline uint qHash(HardwareInput type, uint seed = 0) noexcept
{
    return ::qHash(int(type), seed);
}

// The hardware inputs an output of this type takes its signal from: both parts of a sum, nothing for Off, the type
// itself otherwise (also for values outside the list).
QSet<HardwareInput> inputItypesRequiredByOutputItype(HardwareInput outputType);
// The output types fed by an input of this type: the type itself and the sum it is part of, if any.
QSet<HardwareInput> outputItypesRequiringInputItype(HardwareInput inputType);

} // namespace Zub

// Display names of the input types, not translated. Types outside the list have no entry.
extern const QMap<Zub::HardwareInput, QString> hardwareInputNames;

// Lists of it are known to the meta-type system as "QList<Zub::HardwareInput>".
Q_DECLARE_METATYPE(Zub::HardwareInput)
