#pragma once

#include "preset/tpresetinfo.h"

#include <QDebug>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

// The presets stored on a device as it reports them, one list of entries per component in the order the
// components were added. Everything that names no component works on the first component list; component
// arguments are positions in the list of component lists, not component ids.
class PresetInfoList
{
public:
    // A stored preset's identity. Its packed form, an int, is number | (user flag << 8).
    struct Index
    {
        quint8 number = 0;
        bool isUserPreset = false;

        constexpr Index() = default;
        constexpr Index(quint8 number, bool isUserPreset)
            : number(number)
            , isUserPreset(isUserPreset)
        {
        }
        // From the packed form; bits above the user flag are ignored.
        constexpr Index(int packed)
            : number(quint8(packed & 0xFF))
            , isUserPreset((packed & 0x100) != 0)
        {
        }

        constexpr int toInt() const { return int(number) | (isUserPreset ? 0x100 : 0); }

        // Factory presets before user presets, then by number.
        friend constexpr bool operator<(Index a, Index b) { return a.toInt() < b.toInt(); }
        friend constexpr bool operator==(Index a, Index b) { return a.toInt() == b.toInt(); }
        friend constexpr bool operator!=(Index a, Index b) { return !(a == b); }
    };

    // The device's active (working) preset.
    static const Index ActiveIndex;

    // Not valid, no component, entry count -1.
    PresetInfoList() = default;
    // The component lists of all lists in order, their free-slot counts merged; valid even when the vector is empty.
    explicit PresetInfoList(const QVector<PresetInfoList> &lists);

    // Appends count records as the next component list, with the number of free preset slots that the component
    // reported beside them (negative when it did not tell).
    void addComponent(const tPresetInfo *records, int count, int freeSlots);
    void addComponent(const QList<tPresetInfo> &records, int freeSlots);

    bool isValid() const { return m_valid; }
    // How many more presets the device can store: the smallest count its components reported, negative while
    // unknown (-1 before any report). A stored unknown gives way to the next reported count.
    int freeSlots() const { return m_freeSlots; }
    int nComponents() const { return m_components.size(); }

    // Entries of the first component list, -1 when the list is not valid.
    int size() const;
    int sizeOnComponent(int component) const;

    // Out-of-range positions give a null text, an empty list or -1 for an identity.
    QString name(int position) const;
    QStringList names() const;
    QStringList namesOnComponent(int component) const;
    int presetIdx(int position) const;
    int presetIdxOnComponent(int position, int component) const;

    // A null text when no entry has that identity.
    QString nameByPresetIdx(Index index) const;
    int position(Index index) const;
    // Exact, case-sensitive; throws NameNotFound when no entry carries the name.
    int presetIdxByName(const QString &name) const;
    bool contains(const QString &name) const;

    // Every component list has the first one's length, and at each position the same number and name.
    bool isConsistent() const;

    // The records of the first component list back to back, as a device sends them for one component.
    QByteArray toBinary() const;

private:
    using Entries = QVector<tPresetInfo>;

    const Entries *component(int component) const;
    void mergeFreeSlots(int freeSlots);

    QList<Entries> m_components;
    int m_freeSlots = -1;
    bool m_valid = false;
};

inline constexpr PresetInfoList::Index PresetInfoList::ActiveIndex {tPresetInfo::ActivePreset, false};

inline uint qHash(PresetInfoList::Index index, uint seed = 0)
{
    return ::qHash(index.toInt(), seed);
}

QDebug operator<<(QDebug debug, PresetInfoList::Index index);

Q_DECLARE_METATYPE(PresetInfoList::Index)
