/*
 * Parses, packs, prints and compares four-part versions. The text constructor leaves a negative
 * part when parsing fails instead of throwing, and isValid and fitsDevice test for it.
 */
#include "firmwareversionnumber.h"

#include <QStringList>

FirmwareVersionNumber::FirmwareVersionNumber(int first, int second, int third, int fourth)
    : m_parts {{first, second, third, fourth}}
{
}

FirmwareVersionNumber::FirmwareVersionNumber(const QString &text)
{
    // Keeping empty pieces makes "1..2.3.4" five pieces, which is refused; skipping them would let
    // it pass as 1.2.3.4.
    const QStringList pieces = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (pieces.size() != 4)
        return;
    bool allNumbers = true;
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const int value = pieces.at(i).toInt(&ok, 10);
        m_parts[i] = ok ? value : 0;
        allNumbers = allNumbers && ok;
    }
    // A failed piece was stored as 0, which looks legal, so the first part carries the mark:
    // "1.x.3.4" becomes -1.0.3.4.
    if (!allNumbers)
        m_parts[0] = -1;
}

FirmwareVersionNumber FirmwareVersionNumber::fromUint32(quint32 value)
{
    return FirmwareVersionNumber(int((value >> 24) & 0xFFu), int((value >> 16) & 0xFFu), int((value >> 8) & 0xFFu),
                                 int(value & 0xFFu));
}

quint32 FirmwareVersionNumber::toUint32() const
{
    quint32 packed = 0;
    for (const qint32 part : m_parts)
        packed = (packed << 8) | (quint32(part) & 0xFFu);
    return packed;
}

bool FirmwareVersionNumber::isValid() const
{
    for (const qint32 part : m_parts) {
        if (part < 0)
            return false;
    }
    return true;
}

bool FirmwareVersionNumber::fitsDevice() const
{
    for (const qint32 part : m_parts) {
        if (part < 0 || part > 255)
            return false;
    }
    return true;
}

QString FirmwareVersionNumber::toString() const
{
    return QStringLiteral("%1.%2.%3.%4").arg(m_parts[0]).arg(m_parts[1]).arg(m_parts[2]).arg(m_parts[3]);
}

QString FirmwareVersionNumber::toDisplayString() const
{
    QString text = toString();
    // 128 is tested first, because such a part also passes the test for 100.
    if (m_parts[3] >= 128)
        text += QStringLiteral("-DEV");
    else if (m_parts[3] >= 100)
        text += QStringLiteral("-beta");
    return text;
}

bool FirmwareVersionNumber::isBackwardCompatibleTo(const FirmwareVersionNumber &other) const
{
    if (m_parts[0] != other.m_parts[0] || m_parts[1] != other.m_parts[1])
        return false;
    if (m_parts[2] != other.m_parts[2])
        return m_parts[2] > other.m_parts[2];
    return m_parts[3] >= other.m_parts[3];
}
