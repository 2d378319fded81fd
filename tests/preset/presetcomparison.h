#pragma once

// Comparisons of whole trees and routing matrices, readable in a failed expectation.

#include "preset/routingmatrix.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"

#include <QString>

#include <string>

namespace PresetComparison {

// The first difference between two trees (description, value and its type, children in order), empty when there is
// none.
inline std::string treeDifference(const TreeItem *a, const TreeItem *b, const QString &path = QString())
{
    const QString here = path + QLatin1Char('/') + a->xmlTag();
    if (a->description() != b->description())
        return here.toStdString() + ": description of " + b->xmlTag().toStdString();
    if (a->data() != b->data() || a->data().userType() != b->data().userType())
        return here.toStdString() + ": value " + a->data().toString().toStdString() + " against "
            + b->data().toString().toStdString();
    if (a->childCount() != b->childCount())
        return here.toStdString() + ": " + std::to_string(a->childCount()) + " children against "
            + std::to_string(b->childCount());
    for (int i = 0; i < a->childCount(); ++i) {
        const std::string difference = treeDifference(a->child(i), b->child(i), here);
        if (!difference.empty())
            return difference;
    }
    return {};
}

inline bool sameMatrix(const RoutingMatrix &a, const RoutingMatrix &b)
{
    if (a.inputCount() != b.inputCount() || a.outputCount() != b.outputCount())
        return false;
    for (int i = 0; i < a.inputCount(); ++i) {
        for (int o = 0; o < a.outputCount(); ++o) {
            if (!(a.routingItem(i, o) == b.routingItem(i, o)))
                return false;
        }
    }
    return true;
}

} // namespace PresetComparison
