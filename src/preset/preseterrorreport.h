#pragma once

#include "preset/treeitemaddress.h"

#include <QList>
#include <QMetaType>

// One fault found in a preset: what is wrong and the items concerned. Kind 0 is a value that its item description
// does not accept, with the one address of that value; the amplifier rules add further kinds, which their repair
// consumes.
struct PresetErrorReport
{
    static constexpr qint32 IllegalValue = 0;

    qint32 kind = IllegalValue;
    QList<TreeItemAddress> addresses;

    bool operator==(const PresetErrorReport &o) const { return kind == o.kind && addresses == o.addresses; }
    bool operator!=(const PresetErrorReport &o) const { return !(*this == o); }
};

Q_DECLARE_TYPEINFO(PresetErrorReport, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(PresetErrorReport)
