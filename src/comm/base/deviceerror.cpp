/*
 * Decodes the code from a rejecting answer's payload and turns it into a readable name.
 */
#include "comm/base/deviceerror.h"

#include <QtEndian>

DeviceError::DeviceError(const QByteArray &payload)
{
    if (payload.size() >= 4)
        code = qFromLittleEndian<quint32>(payload.constData());
}

QString DeviceError::toString() const
{
    // The high half is dropped: 0x00020003 has the low half 3 and gives BUSY.
    const quint16 low = static_cast<quint16>(code & 0xFFFF);
    switch (low) {
    case BadRequest:
        return QStringLiteral("BAD_REQUEST");
    case UnknownResource:
        return QStringLiteral("UNKNOWN_RESOURCE");
    case Busy:
        return QStringLiteral("BUSY");
    case OutOfResource:
        return QStringLiteral("OUT_OF_RESOURCE");
    case Internal:
        return QStringLiteral("INTERNAL");
    case InconsistentBootloader:
        return QStringLiteral("INCONSISTENT_BOOTLOADER");
    // A payload under four bytes ends here too, since code then keeps its initial 0xFFFF.
    case NoErrorCode:
        return QStringLiteral("(no error code)");
    default:
        return QStringLiteral("UNKNOWN (%1)").arg(low);
    }
}
