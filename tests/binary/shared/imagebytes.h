#pragma once

// Small helpers of the image tests: writing fields into image bytes, and catching the readers' refusals.

#include "preset/qelexception.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>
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

// The bytes of a record as they stand in an image.
template<typename Record> QByteArray bytesOf(const Record &record)
{
    return QByteArray(reinterpret_cast<const char *>(&record), int(sizeof(Record)));
}

// A record made from the hex text of its bytes, which must be exactly as many as the record has.
template<typename Record> Record recordFromHex(const char *hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex);
    Record record {};
    EXPECT_EQ(bytes.size(), int(sizeof(Record)));
    std::memcpy(&record, bytes.constData(), qMin(size_t(bytes.size()), sizeof(Record)));
    return record;
}

// The message of the refusal by name (TreeImportFailure, or ValueOutOfRange for a value no device may be given)
// that the action throws; empty when it throws none.
inline QString failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const TreeImportFailure &failure) {
        return failure.message();
    } catch (const ValueOutOfRange &refusal) {
        return refusal.message();
    }
    return QString();
}

} // namespace ImageBytes
