#pragma once

#include "preset/treeitemaddress.h"

#include <QVector>

#include <initializer_list>

// Many addresses at once: an ordered list of patterns whose levels may carry the wildcard index -1 (every sibling
// with that tag). A preset expands it into the addresses that exist in it.
class TreeItemBatchAddress
{
public:
    static constexpr int WildcardIndex = -1;

    // Stands in an initializer list where a level is to be a wildcard.
    struct Wildcard
    {
    };

    // One element of an initializer list: as for TreeItemAddress, plus the wildcard marker.
    class Part
    {
    public:
        Part(const TreeItemAddress &address)
            : m_part(address)
        {
        }
        Part(const QString &tag)
            : m_part(tag)
        {
        }
        Part(QLatin1String tag)
            : m_part(tag)
        {
        }
        Part(const char *tag)
            : m_part(tag)
        {
        }
        Part(int index)
            : m_part(index)
        {
        }
        Part(Wildcard)
            : m_part(WildcardIndex)
        {
        }

    private:
        friend class TreeItemBatchAddress;
        TreeItemAddress::Part m_part;
    };

    TreeItemBatchAddress() = default;
    // Builds one pattern.
    TreeItemBatchAddress(std::initializer_list<Part> parts);

    const QVector<TreeItemAddress> &patterns() const { return m_patterns; }
    bool isEmpty() const { return m_patterns.isEmpty(); }

    TreeItemBatchAddress &operator<<(const TreeItemAddress &pattern);
    TreeItemBatchAddress &operator<<(const TreeItemBatchAddress &other);

    // Whether some pattern of the same length matches the address level by level (equal tags; index -1 or equal).
    bool contains(const TreeItemAddress &address) const;

private:
    QVector<TreeItemAddress> m_patterns;
};

Q_DECLARE_TYPEINFO(TreeItemBatchAddress, Q_MOVABLE_TYPE);
