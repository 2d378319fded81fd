#pragma once

class TreeItemDescription;

// One allowed kind of child of an item description, with how many such children an item holds.
struct TreeItemConnection
{
    // Not owned; null for "no connection".
    TreeItemDescription *child = nullptr;
    // The number of such children a new item gets; a child may be removed only while more exist.
    int minCount = 0;
    // A child may be added only while fewer exist.
    int maxCount = 0;

    bool operator==(const TreeItemConnection &o) const
    {
        return child == o.child && minCount == o.minCount && maxCount == o.maxCount;
    }
    bool operator!=(const TreeItemConnection &o) const { return !(*this == o); }
};
