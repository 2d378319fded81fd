#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

// One entry of a device's preset-list answer: 26 bytes, carried byte for byte.
//   0      preset number
//   1      flags, bit 0 set for a user preset; other bits carried unchanged
//   2      not interpreted, carried unchanged
//   3..25  name in Latin-1, zero-terminated
class tPresetInfo
{
public:
    static constexpr int Size = 26;
    static constexpr int NameFieldSize = 23;
    static constexpr int MaxNameLength = NameFieldSize - 1;
    // The preset number that addresses the device's active (working) preset instead of a stored one.
    static constexpr quint8 ActivePreset = 255;

    // All bytes zero.
    tPresetInfo() = default;

    // The record at offset, or nothing when fewer than Size bytes are there.
    static std::optional<tPresetInfo> fromBytes(const QByteArray &bytes, int offset = 0);
    // Every whole record from offset on; bytes that do not fill a record are ignored.
    static QList<tPresetInfo> listFromBytes(const QByteArray &bytes, int offset = 0);
    QByteArray toByteArray() const;

    quint8 number() const { return m_bytes[0]; }
    void setNumber(quint8 number) { m_bytes[0] = number; }
    quint8 flags() const { return m_bytes[1]; }
    void setFlags(quint8 flags) { m_bytes[1] = flags; }
    bool isUserPreset() const { return (m_bytes[1] & 0x01u) != 0; }
    void setUserPreset(bool on);

    // The name field up to its zero byte; a field without one gives all of its bytes.
    QByteArray nameBytes() const;
    QString name() const { return QString::fromLatin1(nameBytes()); }
    // Latin-1 (other characters become '?'), cut to MaxNameLength characters, zero-padded.
    void setName(const QString &name);

    friend bool operator==(const tPresetInfo &a, const tPresetInfo &b) { return a.m_bytes == b.m_bytes; }
    friend bool operator!=(const tPresetInfo &a, const tPresetInfo &b) { return !(a == b); }

private:
    static constexpr int NameOffset = 3;

    std::array<quint8, Size> m_bytes {};
};

static_assert(sizeof(tPresetInfo) == tPresetInfo::Size, "tPresetInfo must stay a packed 26-byte record");

Q_DECLARE_METATYPE(tPresetInfo)
