#pragma once

#include <QLatin1String>
#include <QMetaType>
#include <QString>
#include <QVector>

#include <initializer_list>

class TreeItemBatchAddress;

// Path of one value of a preset: (tag, index) levels below the root item, the index counting the siblings that
// carry the same tag. Implicitly shared, so copies are cheap; every operation returns a new address.
class TreeItemAddress
{
public:
    struct Level
    {
        QString tag;
        int index = 0;

        bool operator==(const Level &o) const { return index == o.index && tag == o.tag; }
        bool operator!=(const Level &o) const { return !(*this == o); }
    };

    // One element of an initializer list: a whole address appends its levels, a tag appends (tag, 0) and an int
    // replaces the index of the level appended last.
    class Part
    {
    public:
        Part(const TreeItemAddress &address)
            : m_kind(Kind::Address)
            , m_address(&address)
        {
        }
        Part(const QString &tag)
            : m_kind(Kind::Tag)
            , m_tag(tag)
        {
        }
        Part(QLatin1String tag)
            : m_kind(Kind::Tag)
            , m_tag(tag)
        {
        }
        Part(const char *tag)
            : m_kind(Kind::Tag)
            , m_tag(QString::fromUtf8(tag))
        {
        }
        Part(int index)
            : m_kind(Kind::Index)
            , m_index(index)
        {
        }

    private:
        friend class TreeItemAddress;
        friend class TreeItemBatchAddress;
        enum class Kind { Address, Tag, Index };

        Kind m_kind;
        // Points into the initializer list's element, which outlives the constructor call that reads it.
        const TreeItemAddress *m_address = nullptr;
        QString m_tag;
        int m_index = 0;
    };

    TreeItemAddress() = default;
    TreeItemAddress(std::initializer_list<Part> parts);
    static TreeItemAddress fromLevels(QVector<Level> levels) { return TreeItemAddress(std::move(levels)); }

    int levelCount() const { return m_levels.size(); }
    bool isEmpty() const { return m_levels.isEmpty(); }
    const QVector<Level> &levels() const { return m_levels; }
    // Out-of-range levels read as an empty tag with index 0.
    const QString &tagAt(int level) const;
    int indexAt(int level) const;
    const QString &firstTag() const { return tagAt(0); }
    const QString &lastTag() const { return tagAt(m_levels.size() - 1); }
    int firstIndex() const { return indexAt(0); }
    int lastIndex() const { return indexAt(m_levels.size() - 1); }

    // Appends the levels of a relative text path such as "eq[2]/gain"; the last level gets the given index.
    // Throws std::invalid_argument when the path's last level carries a non-zero number itself.
    TreeItemAddress child(const QString &path, int index = 0) const;
    TreeItemAddress child(QLatin1String path, int index = 0) const;
    TreeItemAddress child(const char *path, int index = 0) const;
    TreeItemAddress descendant(const TreeItemAddress &relative) const;
    // The empty address has no parent and no siblings: both give the empty address.
    TreeItemAddress parent() const;
    TreeItemAddress sibling(int index) const;
    // n is clamped to 0..levelCount().
    TreeItemAddress relativeFromLevel(int n) const;
    TreeItemAddress upToLevel(int n) const;

    // The index (not the level number) of the first level with the tag; -1 when no level has it.
    int positionOf(const QString &tag) const;
    int positionOf(QLatin1String tag) const;
    bool contains(const QString &tag) const;
    bool contains(QLatin1String tag) const;
    bool isDescendantOf(const TreeItemAddress &other) const;

    // "/device[0]/output[1]/gain[0]"; empty for the empty address.
    QString toString() const;

    bool operator==(const TreeItemAddress &o) const { return m_levels == o.m_levels; }
    bool operator!=(const TreeItemAddress &o) const { return !(m_levels == o.m_levels); }

private:
    friend class TreeItemBatchAddress;

    explicit TreeItemAddress(QVector<Level> levels)
        : m_levels(std::move(levels))
    {
    }
    // The initializer-list steps shared with batch addresses.
    static int levelsAdded(const Part &part);
    static void apply(QVector<Level> &levels, const Part &part);
    template<typename View> TreeItemAddress parsedChild(View path, int index) const;
    // The number of the first level with the tag, -1 when there is none.
    template<typename Tag> int levelOf(const Tag &tag) const;

    QVector<Level> m_levels;
};

Q_DECLARE_TYPEINFO(TreeItemAddress::Level, Q_MOVABLE_TYPE);
Q_DECLARE_TYPEINFO(TreeItemAddress, Q_MOVABLE_TYPE);

// Agrees with the toolkit's range hash of the (tag, index) pairs, so it matches equality.
uint qHash(const TreeItemAddress &address, uint seed = 0) noexcept;

Q_DECLARE_METATYPE(TreeItemAddress)
