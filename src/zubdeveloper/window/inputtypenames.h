#pragma once

#include "presetlogic/zubhardwareinput.h"

#include <QMap>
#include <QString>

// Display names of the input types ("inputtype" values) that the developer window's panes show, keyed by the value:
// the program's one table of them.
inline const QMap<Zub::HardwareInput, QString> &inputTypeNames = hardwareInputNames;

// The name of an input type; empty for a value the table lacks.
inline QString inputTypeName(int inputType)
{
    return inputTypeNames.value(Zub::HardwareInput(inputType));
}

// Whether the device's own input setting decides the input's source, rather than the preset fixing it.
inline bool isDeviceSettingInput(Zub::HardwareInput input)
{
    using namespace Zub;
    return input == User1 || input == User2 || input == UserSum || input == User3 || input == User4
        || input == UserSum34;
}
