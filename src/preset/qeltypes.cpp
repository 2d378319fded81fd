/*
 * Renders ranges and vendor ids as text; vendorDisplayText() takes a raw byte and passes only the
 * known vendors on to vendorName().
 */
#include "qeltypes.h"

namespace QelTypes {

QString Range::toString() const
{
    // The ends are exclusive: a = 2, b = 10, length = 3 gives "Range( a: [2, 5), b: [10, 13))".
    return QStringLiteral("Range( a: [%1, %2), b: [%3, %4))").arg(a).arg(a + length).arg(b).arg(b + length);
}

QString vendorName(VendorId id)
{
    switch (id) {
    case VendorId::Zenk:
        return QStringLiteral("ZENK");
    case VendorId::Arvell:
        return QStringLiteral("Arvell");
    case VendorId::Tamsin:
        return QStringLiteral("Tamsin");
    case VendorId::Orbek:
        return QStringLiteral("Orbek");
    case VendorId::NotSet:
        break;
    }
    return QStringLiteral("not set");
}

QString vendorDisplayText(quint8 vendorId)
{
    // The enum's fixed quint8 type can hold any byte; an unlisted one such as 26 matches no case
    // and ends as "0x1a".
    const auto id = VendorId(vendorId);
    switch (id) {
    case VendorId::NotSet:
        return QStringLiteral("NOT SET");
    case VendorId::Zenk:
    case VendorId::Arvell:
    case VendorId::Tamsin:
    case VendorId::Orbek:
        return vendorName(id);
    }
    return QStringLiteral("0x") + QString::number(vendorId, 16);
}

} // namespace QelTypes
