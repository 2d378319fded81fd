/*
 * Builds lists of address patterns and tests concrete addresses against them. The list constructor
 * turns its parts into one pattern, the stream operators append further ones in call order, and
 * contains() goes through the patterns until one fits.
 */
#include "treeitembatchaddress.h"

TreeItemBatchAddress::TreeItemBatchAddress(std::initializer_list<Part> parts)
{
    int count = 0;
    for (const Part &part : parts)
        count += TreeItemAddress::levelsAdded(part.m_part);
    QVector<TreeItemAddress::Level> levels;
    levels.reserve(count);
    for (const Part &part : parts)
        TreeItemAddress::apply(levels, part.m_part);
    m_patterns.append(TreeItemAddress(std::move(levels)));
}

TreeItemBatchAddress &TreeItemBatchAddress::operator<<(const TreeItemAddress &pattern)
{
    m_patterns.append(pattern);
    return *this;
}

TreeItemBatchAddress &TreeItemBatchAddress::operator<<(const TreeItemBatchAddress &other)
{
    m_patterns += other.m_patterns;
    return *this;
}

bool TreeItemBatchAddress::contains(const TreeItemAddress &address) const
{
    const QVector<TreeItemAddress::Level> &levels = address.levels();
    for (const TreeItemAddress &pattern : m_patterns) {
        const QVector<TreeItemAddress::Level> &patternLevels = pattern.levels();
        if (patternLevels.size() != levels.size())
            continue;
        bool matches = true;
        // Only the pattern's -1 is a wildcard: eq[-1] accepts eq[3], while an address holding -1
        // needs -1 in the pattern too. An empty address matches an empty pattern, as no level is
        // compared.
        for (int i = 0; i < levels.size() && matches; ++i) {
            const TreeItemAddress::Level &p = patternLevels.at(i);
            const TreeItemAddress::Level &l = levels.at(i);
            matches = (p.index == WildcardIndex || p.index == l.index) && p.tag == l.tag;
        }
        if (matches)
            return true;
    }
    return false;
}
