/*
 * Stores preset records in one list per component and answers lookups by position, by identity or
 * by name. Calls that name no component use the first list, and the lookups reach their list
 * through one bounds-checked accessor that gives null for a missing component. A position is a
 * place in a list, while a preset index is the packed identity of the record there; position and
 * presetIdx convert between the two. Adding a list also merges its free-slot count into a shared
 * total.
 */
#include "presetinfolist.h"

#include "preset/qelexception.h"

PresetInfoList::PresetInfoList(const QVector<PresetInfoList> &lists)
    : m_valid(true)
{
    for (const PresetInfoList &list : lists) {
        m_components.append(list.m_components);
        mergeFreeSlots(list.m_freeSlots);
    }
}

void PresetInfoList::mergeFreeSlots(int freeSlots)
{
    // The outcome depends on the order. Reports of 5, 3, -1 and 4 leave 5, 3, -1 and 4 in turn: a
    // negative report is below every count, and the next count replaces it.
    if (m_freeSlots < 0 || freeSlots < m_freeSlots)
        m_freeSlots = freeSlots;
}

void PresetInfoList::addComponent(const tPresetInfo *records, int count, int freeSlots)
{
    Entries entries;
    // A null pointer or a count of 0 or less still appends an empty list, so component positions
    // keep matching the order of the calls.
    if (records && count > 0)
        entries = Entries(records, records + count);
    m_components.append(entries);
    m_valid = true;
    mergeFreeSlots(freeSlots);
}

void PresetInfoList::addComponent(const QList<tPresetInfo> &records, int freeSlots)
{
    // Copied into a vector because the other overload needs the records in contiguous memory.
    const Entries entries = records.toVector();
    addComponent(entries.constData(), entries.size(), freeSlots);
}

int PresetInfoList::size() const
{
    // Tells a list that was never filled, -1, from a valid one without entries, 0.
    if (!m_valid)
        return -1;
    return sizeOnComponent(0);
}

int PresetInfoList::sizeOnComponent(int c) const
{
    const Entries *entries = component(c);
    return entries ? entries->size() : 0;
}

QString PresetInfoList::name(int position) const
{
    const Entries *entries = component(0);
    if (!entries || position < 0 || position >= entries->size())
        return QString();
    return entries->at(position).name();
}

QStringList PresetInfoList::names() const
{
    return namesOnComponent(0);
}

QStringList PresetInfoList::namesOnComponent(int c) const
{
    QStringList result;
    if (const Entries *entries = component(c)) {
        for (const tPresetInfo &entry : *entries)
            result.append(entry.name());
    }
    return result;
}

int PresetInfoList::presetIdx(int position) const
{
    return presetIdxOnComponent(position, 0);
}

int PresetInfoList::presetIdxOnComponent(int position, int c) const
{
    const Entries *entries = component(c);
    if (!entries || position < 0 || position >= entries->size())
        return -1;
    const tPresetInfo &entry = entries->at(position);
    // User preset 5 packs to 5 | 256 = 261, factory preset 5 to plain 5.
    return Index(entry.number(), entry.isUserPreset()).toInt();
}

QString PresetInfoList::nameByPresetIdx(Index index) const
{
    const int at = position(index);
    return at < 0 ? QString() : name(at);
}

int PresetInfoList::position(Index index) const
{
    const Entries *entries = component(0);
    if (!entries)
        return -1;
    // Number and user flag must both match, since a factory and a user preset may share a number.
    // The first match wins.
    for (int i = 0; i < entries->size(); ++i) {
        const tPresetInfo &entry = entries->at(i);
        if (entry.number() == index.number && entry.isUserPreset() == index.isUserPreset)
            return i;
    }
    return -1;
}

int PresetInfoList::presetIdxByName(const QString &name) const
{
    if (const Entries *entries = component(0)) {
        for (int i = 0; i < entries->size(); ++i) {
            // If several entries share the name, the first one is taken. The result is the packed
            // identity, not the position.
            if (entries->at(i).name() == name)
                return presetIdx(i);
        }
    }
    throw NameNotFound(name);
}

bool PresetInfoList::contains(const QString &name) const
{
    return names().contains(name, Qt::CaseSensitive);
}

bool PresetInfoList::isConsistent() const
{
    if (m_components.isEmpty())
        return true;
    const Entries &reference = m_components.first();
    for (int c = 1; c < m_components.size(); ++c) {
        const Entries &other = m_components.at(c);
        // Must precede the entry comparison, which uses the first list's positions to index the
        // other list.
        if (other.size() != reference.size())
            return false;
        for (int i = 0; i < reference.size(); ++i) {
            if (other.at(i).number() != reference.at(i).number()
                || other.at(i).nameBytes() != reference.at(i).nameBytes())
                return false;
        }
    }
    return true;
}

QByteArray PresetInfoList::toBinary() const
{
    QByteArray binary;
    if (const Entries *entries = component(0)) {
        binary.reserve(entries->size() * tPresetInfo::Size);
        for (const tPresetInfo &entry : *entries)
            binary.append(entry.toByteArray());
    }
    return binary;
}

// The pointer refers into the stored lists, so it must not be kept across a call that adds a
// component.
const PresetInfoList::Entries *PresetInfoList::component(int c) const
{
    if (c < 0 || c >= m_components.size())
        return nullptr;
    return &m_components.at(c);
}

QDebug operator<<(QDebug debug, PresetInfoList::Index index)
{
    // Restores the caller's stream settings on return, so nospace() affects only this output.
    QDebugStateSaver saver(debug);
    debug.nospace() << "Index(" << index.number << ", " << (index.isUserPreset ? "user" : "factory") << ')';
    return debug;
}
