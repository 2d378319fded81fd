#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The error a device gives when it rejects a command: a 32-bit code at the start of the answer's payload,
// named by its low 16 bits.
class DeviceError
{
public:
    enum Code : quint16 {
        BadRequest = 1,
        UnknownResource = 2,
        Busy = 3,
        OutOfResource = 4,
        Internal = 5,
        InconsistentBootloader = 6,
        NoErrorCode = 0xFFFF,
    };

    DeviceError() = default;
    // Reads the little-endian code from payload bytes 0..3; a shorter payload carries no code.
    explicit DeviceError(const QByteArray &payload);

    QString toString() const;

    quint32 code = NoErrorCode;
};
