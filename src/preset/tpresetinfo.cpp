/*
 * Keeps a preset-list entry as raw bytes and edits single fields in place. Entries come in one at
 * a time or as a packed run, where listFromBytes applies fromBytes at each record boundary.
 */
#include "tpresetinfo.h"

#include <algorithm>
#include <cstring>

std::optional<tPresetInfo> tPresetInfo::fromBytes(const QByteArray &bytes, int offset)
{
    if (offset < 0 || bytes.size() - offset < Size)
        return std::nullopt;
    tPresetInfo record;
    std::memcpy(record.m_bytes.data(), bytes.constData() + offset, Size);
    return record;
}

QList<tPresetInfo> tPresetInfo::listFromBytes(const QByteArray &bytes, int offset)
{
    QList<tPresetInfo> records;
    if (offset < 0)
        return records;
    // The loop condition guarantees a full record, so the optional can be dereferenced. With 60
    // bytes, records start at 0 and 26; the last 8 are left over.
    for (int at = offset; bytes.size() - at >= Size; at += Size)
        records.append(*fromBytes(bytes, at));
    return records;
}

QByteArray tPresetInfo::toByteArray() const
{
    return QByteArray(reinterpret_cast<const char *>(m_bytes.data()), Size);
}

void tPresetInfo::setUserPreset(bool on)
{
    m_bytes[1] = on ? quint8(m_bytes[1] | 0x01u) : quint8(m_bytes[1] & ~0x01u);
}

QByteArray tPresetInfo::nameBytes() const
{
    const char *field = reinterpret_cast<const char *>(m_bytes.data()) + NameOffset;
    return QByteArray(field, int(qstrnlen(field, NameFieldSize)));
}

void tPresetInfo::setName(const QString &name)
{
    // Cutting to 22 characters keeps the field's last byte zero.
    const QByteArray latin1 = name.left(MaxNameLength).toLatin1();
    std::fill_n(m_bytes.begin() + NameOffset, NameFieldSize, quint8(0));
    std::memcpy(m_bytes.data() + NameOffset, latin1.constData(), size_t(latin1.size()));
}
