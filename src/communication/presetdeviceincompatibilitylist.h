#pragma once

#include <QList>
#include <QString>

class Device;
class PresetListSqlModel;

// The references of a project's presets to inputs that a device lacks, preset by preset in row order and within a
// preset in input order; nothing is merged. Filled once at construction.
class PresetDeviceIncompatibilityList
{
public:
    // One reference of a preset to an input type that the device lacks. Nested: the preset model's exception of
    // the same name is another type.
    struct PresetIncompatible
    {
        QString presetName;
        int inputType = 0;

        bool operator==(const PresetIncompatible &other) const
        {
            return presetName == other.presetName && inputType == other.inputType;
        }
    };
    using const_iterator = QList<PresetIncompatible>::const_iterator;

    PresetDeviceIncompatibilityList(const PresetListSqlModel *presets, const Device *device);

    bool isEmpty() const { return m_entries.isEmpty(); }
    int size() const { return m_entries.size(); }
    const PresetIncompatible &at(int i) const { return m_entries.at(i); }
    const_iterator begin() const { return m_entries.cbegin(); }
    const_iterator end() const { return m_entries.cend(); }
    const QList<PresetIncompatible> &entries() const { return m_entries; }

    // "<ul>", one item per entry naming the preset and the input, "</ul>". Names are escaped: the box shows them as
    // rich text, and a preset named "Sub <80 Hz" must read as typed.
    QString toHtml() const;
    // The same for any entries; an input type without a name in the input-name table gets the empty name.
    static QString toHtml(const QList<PresetIncompatible> &entries);

private:
    QList<PresetIncompatible> m_entries;
};
