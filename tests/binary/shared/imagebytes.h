#pragma once

// Small helpers of the image tests: writing fields into image bytes, and catching the readers' refusals.

#include "preset/qelexception.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <functional>

namespace ImageBytes {

inline void putU32(QByteArray &bytes, int offset, quint32 value)
{
    uchar field[4];
    qToLittleEndian<quint32>(value, field);
    bytes.replace(offset, 4, reinterpret_cast<const char *>(field), 4);
}

inline quint32 u32At(const QByteArray &bytes, int offset)
{
    return qFromLittleEndian<quint32>(bytes.constData() + offset);
}

// The message of the TreeImportFailure that the action throws; empty when it throws none.
inline QString failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const TreeImportFailure &failure) {
        return failure.message();
    }
    return QString();
}

} // namespace ImageBytes
