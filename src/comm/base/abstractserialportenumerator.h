#pragma once

#include "comm/base/serialportinfo.h"

#include <QList>

// The source of the serial ports on which devices are looked for. The device manager lists ports only through
// this interface, so that tests can hand it ports of their own.
class AbstractSerialPortEnumerator
{
public:
    virtual ~AbstractSerialPortEnumerator() = default;

    // The ports to look for devices on, each once, in a stable order.
    virtual QList<SerialPortInfo> availablePorts() const = 0;

protected:
    AbstractSerialPortEnumerator() = default;
    AbstractSerialPortEnumerator(const AbstractSerialPortEnumerator &) = default;
    AbstractSerialPortEnumerator &operator=(const AbstractSerialPortEnumerator &) = default;
};
