#include "treeitemaddress.h"

#include <QHashFunctions>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// Queued signals carry addresses by this name.
[[maybe_unused]] const int s_metaTypeId = qRegisterMetaType<TreeItemAddress>("TreeItemAddress");

inline bool isTagChar(ushort c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

inline bool isDigit(ushort c)
{
    return c >= '0' && c <= '9';
}

inline QString toQString(QStringView v)
{
    return v.toString();
}

inline QString toQString(QLatin1String v)
{
    return QString(v);
}

// One part of a relative path: the first "([\w-]+)\[(\d+)\]" in it (\w and \d in their ASCII meaning) gives the
// level, else the whole part is the tag with index 0. A run of tag characters can only match when the whole run is
// the first group, since a shorter one would leave a tag character where "[" must stand; the same holds for the
// digits before "]". So checking each maximal run in order finds exactly the regular expression's first match.
template<typename View> TreeItemAddress::Level parseLevel(View part)
{
    const int n = part.size();
    int i = 0;
    while (i < n) {
        if (!isTagChar(part.at(i).unicode())) {
            ++i;
            continue;
        }
        const int tagBegin = i;
        while (i < n && isTagChar(part.at(i).unicode()))
            ++i;
        const int tagEnd = i;
        if (i >= n || part.at(i).unicode() != '[')
            continue;
        int j = i + 1;
        qint64 value = 0;
        bool overflow = false;
        while (j < n && isDigit(part.at(j).unicode())) {
            if (!overflow) {
                value = value * 10 + (part.at(j).unicode() - '0');
                overflow = value > std::numeric_limits<int>::max();
            }
            ++j;
        }
        if (j == i + 1 || j >= n || part.at(j).unicode() != ']')
            continue; // i stands on "[", which is no tag character: the scan goes on behind it
        // Numbers beyond 32 bits read as 0, like a failed integer conversion.
        return {toQString(part.mid(tagBegin, tagEnd - tagBegin)), overflow ? 0 : int(value)};
    }
    return {toQString(part), 0};
}

// The length of an ASCII text, or -1 when it holds other bytes.
int asciiLength(const char *s)
{
    const char *p = s;
    for (; *p; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80)
            return -1;
    }
    return int(p - s);
}

const QString s_emptyTag;

// QVector's += on an empty vector adopts the other's buffer and drops the reservation; append one by one instead.
void appendLevels(QVector<TreeItemAddress::Level> &levels, const QVector<TreeItemAddress::Level> &more)
{
    for (const TreeItemAddress::Level &level : more)
        levels.append(level);
}

} // namespace

TreeItemAddress::TreeItemAddress(std::initializer_list<Part> parts)
{
    int count = 0;
    for (const Part &part : parts)
        count += levelsAdded(part);
    m_levels.reserve(count);
    for (const Part &part : parts)
        apply(m_levels, part);
}

int TreeItemAddress::levelsAdded(const Part &part)
{
    switch (part.m_kind) {
    case Part::Kind::Address:
        return part.m_address->m_levels.size();
    case Part::Kind::Tag:
        return 1;
    case Part::Kind::Index:
        break;
    }
    return 0;
}

void TreeItemAddress::apply(QVector<Level> &levels, const Part &part)
{
    switch (part.m_kind) {
    case Part::Kind::Address:
        appendLevels(levels, part.m_address->m_levels);
        break;
    case Part::Kind::Tag:
        levels.append({part.m_tag, 0});
        break;
    case Part::Kind::Index:
        // An index before any level has nothing to number; it is dropped.
        if (!levels.isEmpty())
            levels.last().index = part.m_index;
        break;
    }
}

const QString &TreeItemAddress::tagAt(int level) const
{
    if (level < 0 || level >= m_levels.size())
        return s_emptyTag;
    return m_levels.at(level).tag;
}

int TreeItemAddress::indexAt(int level) const
{
    if (level < 0 || level >= m_levels.size())
        return 0;
    return m_levels.at(level).index;
}

template<typename View> TreeItemAddress TreeItemAddress::parsedChild(View path, int index) const
{
    const int n = path.size();
    int parts = 1;
    for (int i = 0; i < n; ++i) {
        if (path.at(i).unicode() == '/')
            ++parts;
    }
    QVector<Level> levels;
    levels.reserve(m_levels.size() + parts);
    appendLevels(levels, m_levels);
    int begin = 0;
    for (int i = 0; i <= n; ++i) {
        if (i == n || path.at(i).unicode() == '/') {
            levels.append(parseLevel(path.mid(begin, i - begin)));
            begin = i + 1;
        }
    }
    Level &last = levels.last();
    if (last.index != 0)
        throw std::invalid_argument("Last tag must not have a number.");
    last.index = index;
    return TreeItemAddress(std::move(levels));
}

TreeItemAddress TreeItemAddress::child(const QString &path, int index) const
{
    return parsedChild(QStringView(path), index);
}

TreeItemAddress TreeItemAddress::child(QLatin1String path, int index) const
{
    return parsedChild(path, index);
}

TreeItemAddress TreeItemAddress::child(const char *path, int index) const
{
    // Paths in the code are ASCII literals: read them in place instead of decoding them into a string first.
    const int length = asciiLength(path);
    if (length >= 0)
        return parsedChild(QLatin1String(path, length), index);
    return parsedChild(QStringView(QString::fromUtf8(path)), index);
}

TreeItemAddress TreeItemAddress::descendant(const TreeItemAddress &relative) const
{
    if (relative.m_levels.isEmpty())
        return *this;
    if (m_levels.isEmpty())
        return relative;
    QVector<Level> levels;
    levels.reserve(m_levels.size() + relative.m_levels.size());
    appendLevels(levels, m_levels);
    appendLevels(levels, relative.m_levels);
    return TreeItemAddress(std::move(levels));
}

TreeItemAddress TreeItemAddress::parent() const
{
    return upToLevel(m_levels.size() - 1);
}

TreeItemAddress TreeItemAddress::sibling(int index) const
{
    if (m_levels.isEmpty())
        return {};
    TreeItemAddress result(*this);
    result.m_levels.last().index = index;
    return result;
}

TreeItemAddress TreeItemAddress::relativeFromLevel(int n) const
{
    if (n <= 0)
        return *this;
    if (n >= m_levels.size())
        return {};
    return TreeItemAddress(m_levels.mid(n));
}

TreeItemAddress TreeItemAddress::upToLevel(int n) const
{
    if (n >= m_levels.size())
        return *this;
    if (n <= 0)
        return {};
    return TreeItemAddress(m_levels.mid(0, n));
}

template<typename Tag> int TreeItemAddress::levelOf(const Tag &tag) const
{
    for (int i = 0; i < m_levels.size(); ++i) {
        if (m_levels.at(i).tag == tag)
            return i;
    }
    return -1;
}

int TreeItemAddress::positionOf(const QString &tag) const
{
    const int level = levelOf(tag);
    return level < 0 ? -1 : m_levels.at(level).index;
}

int TreeItemAddress::positionOf(QLatin1String tag) const
{
    const int level = levelOf(tag);
    return level < 0 ? -1 : m_levels.at(level).index;
}

bool TreeItemAddress::contains(const QString &tag) const
{
    return levelOf(tag) >= 0;
}

bool TreeItemAddress::contains(QLatin1String tag) const
{
    return levelOf(tag) >= 0;
}

bool TreeItemAddress::isDescendantOf(const TreeItemAddress &other) const
{
    const int n = other.m_levels.size();
    if (n > m_levels.size())
        return false;
    return std::equal(other.m_levels.cbegin(), other.m_levels.cend(), m_levels.cbegin());
}

QString TreeItemAddress::toString() const
{
    QString text;
    int length = 0;
    for (const Level &level : m_levels)
        length += level.tag.size() + 14; // "/", "[", "]" and up to 11 characters of the index
    text.reserve(length);
    for (const Level &level : m_levels) {
        text += QLatin1Char('/');
        text += level.tag;
        text += QLatin1Char('[');
        text += QString::number(level.index);
        text += QLatin1Char(']');
    }
    return text;
}

uint qHash(const TreeItemAddress &address, uint seed) noexcept
{
    // qHashRange over QPair<QString, int>: each pair hashes as rotl16(qHash(tag)) ^ index, combined with the
    // hash_combine step.
    for (const TreeItemAddress::Level &level : address.levels()) {
        const uint h = qHash(level.tag, 0);
        const uint k = ((h << 16) | (h >> 16)) ^ uint(level.index);
        seed ^= k + 0x9e3779b9U + (seed << 6) + (seed >> 2);
    }
    return seed;
}
