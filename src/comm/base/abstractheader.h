#pragma once

#include "comm/base/deviceerror.h"

#include <QByteArray>
#include <QMetaType>
#include <QSharedPointer>
#include <QtGlobal>

// What the protocol engines and requests see of a device message header, whichever protocol generation
// produced it.
class AbstractHeader
{
public:
    enum ProtocolVersion { V1 = 0, V2 = 1 };

    virtual ~AbstractHeader();

    virtual ProtocolVersion protocolVersion() const = 0;
    // The bytes that go on the wire.
    virtual QByteArray data() const = 0;
    virtual bool isFlagSet(int bit) const = 0;
    // The message ends a command exchange.
    virtual bool isFinalResponse() const = 0;
    // The device rejected the command.
    virtual bool isError() const = 0;
    // The command reads data from the device.
    virtual bool isRequest() const = 0;
    // The command starts a block transfer.
    virtual bool isBlockTransfer() const = 0;
    virtual DeviceError deviceError() const = 0;
    virtual quint32 uniqueId() const = 0;
    virtual quint16 seqNo() const = 0;
    virtual quint8 componentId() const = 0;
    // 8 bits wide in the second generation, 16 bits in the first.
    virtual quint16 msgType() const = 0;
    virtual QByteArray msgData() const = 0;

protected:
    AbstractHeader() = default;
    AbstractHeader(const AbstractHeader &) = default;
    AbstractHeader &operator=(const AbstractHeader &) = default;
};

using AbstractHeaderPtr = QSharedPointer<const AbstractHeader>;

Q_DECLARE_METATYPE(AbstractHeaderPtr)
