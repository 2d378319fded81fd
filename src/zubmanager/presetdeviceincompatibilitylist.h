#pragma once

#include <QList>
#include <QString>

class Device;
class PresetListSqlModel;

// One reference of a project preset to an input type that a device lacks.
struct PresetIncompatible
{
    QString presetName;
    int inputType = 0;

    bool operator==(const PresetIncompatible &other) const
    {
        return presetName == other.presetName && inputType == other.inputType;
    }
};

// The references of a project's presets to inputs that a device lacks, preset by preset in row order and within a
// preset in input order; nothing is merged. Filled once at construction.
class PresetDeviceIncompatibilityList : public QList<PresetIncompatible>
{
public:
    PresetDeviceIncompatibilityList(const PresetListSqlModel *presets, const Device *device);

    // "<ul>", one item per entry naming the preset and the input, "</ul>"; names are inserted as they are.
    QString toHtml() const;
};
