#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

#include <array>

// A four-part firmware version first.second.third.fourth. Devices pack it into 32 bits with the first part in
// the most significant byte. A part below 0 marks a version that could not be read (see isValid).
class FirmwareVersionNumber
{
public:
    // All parts -1: no version.
    FirmwareVersionNumber() = default;
    FirmwareVersionNumber(int first, int second, int third, int fourth);
    // Exactly four decimal numbers joined by "."; anything else leaves a negative part.
    explicit FirmwareVersionNumber(const QString &text);

    static FirmwareVersionNumber fromUint32(quint32 value);
    // Each part contributes its low 8 bits, so an unreadable version (parts -1) still packs without
    // undefined shifts; the version object itself stays invalid.
    quint32 toUint32() const;

    bool isValid() const;
    // Valid, and every part within the byte a device holds it in: a file named with a larger part could never be
    // reported as installed.
    bool fitsDevice() const;

    int first() const { return m_parts[0]; }
    int second() const { return m_parts[1]; }
    int third() const { return m_parts[2]; }
    int fourth() const { return m_parts[3]; }

    QString toString() const;
    // Fourth parts from 128 mark development builds, from 100 beta builds.
    QString toDisplayString() const;

    // Same first and second part, and (third, fourth) not older than the other's.
    bool isBackwardCompatibleTo(const FirmwareVersionNumber &other) const;

    friend bool operator==(const FirmwareVersionNumber &a, const FirmwareVersionNumber &b)
    {
        return a.m_parts == b.m_parts;
    }
    friend bool operator!=(const FirmwareVersionNumber &a, const FirmwareVersionNumber &b) { return !(a == b); }
    friend bool operator<(const FirmwareVersionNumber &a, const FirmwareVersionNumber &b)
    {
        return a.m_parts < b.m_parts;
    }
    friend bool operator>(const FirmwareVersionNumber &a, const FirmwareVersionNumber &b) { return b < a; }
    friend bool operator<=(const FirmwareVersionNumber &a, const FirmwareVersionNumber &b) { return !(b < a); }
    friend bool operator>=(const FirmwareVersionNumber &a, const FirmwareVersionNumber &b) { return !(a < b); }

private:
    std::array<qint32, 4> m_parts {{-1, -1, -1, -1}};
};

Q_DECLARE_METATYPE(FirmwareVersionNumber)
