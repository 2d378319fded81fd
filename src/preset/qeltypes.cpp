#include "qeltypes.h"

namespace QelTypes {

QString Range::toString() const
{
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

} // namespace QelTypes
