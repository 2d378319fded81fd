#pragma once

#include <QString>
#include <QtGlobal>

// A device's unique id (or any id word) as the logs show it: "0x" and lower-case hex digits.
inline QString hexId(quint32 id)
{
    return QStringLiteral("0x") + QString::number(id, 16);
}
