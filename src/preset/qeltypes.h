#pragma once

#include <QMetaType>
#include <QString>
#include <QtGlobal>

namespace QelTypes {

// Two ranges of equal length: [a, a + length) and [b, b + length).
struct Range {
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

} // namespace QelTypes

Q_DECLARE_METATYPE(QelTypes::Range)
