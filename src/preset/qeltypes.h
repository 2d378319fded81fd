#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace QelTypes {

// Two ranges of equal length: [a, a + length) and [b, b + length).
struct Range
{
    qint32 a = 0;
    qint32 b = 0;
    qint32 length = 0;

    QString toString() const;
    bool operator==(const Range &o) const { return a == o.a && b == o.b && length == o.length; }
    bool operator!=(const Range &o) const { return !(*this == o); }
};

// Stored in one byte of the device identity record.
enum class VendorId : quint8 {
    Zenk = 1,
    Arvell = 2,
    Tamsin = 3,
    Orbek = 4,
    NotSet = 255,
};

QString vendorName(VendorId id);
// "NOT SET" for 255, the vendor's name for the known vendors, else "0x" and the id in lower-case hexadecimal.
QString vendorDisplayText(quint8 vendorId);

// How far the identity records of one device's components agree.
struct DeviceDataConsistencyState
{
    bool nameConsistent = true;
    // A set bit differs between at least two components.
    quint16 inconsistentGenericFlags = 0;
    bool startupPresetConsistent = true;

    bool isFlagConsistent(int bit) const
    {
        return bit < 0 || bit >= 16 || (inconsistentGenericFlags & (1u << bit)) == 0;
    }
};

} // namespace QelTypes

Q_DECLARE_METATYPE(QelTypes::Range)
