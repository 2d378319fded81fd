#pragma once

#include "comm/base/abstractdataexchanger.h"
#include "comm/base/abstractdeprotocol.h"
#include "comm/base/basicheader.h"
#include "comm/base/devicecommunicator.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSet>

#include <functional>

// A transport double for protocol engines: it records every packet an engine sends and delivers the device's
// packets back on a later turn of the event loop, as a real link does. What the device answers comes from a
// script, a function of each packet the engine sent.
class ScriptedDevice : public DeviceCommunicator, public AbstractDataExchanger
{
    Q_OBJECT
    Q_INTERFACES(AbstractDataExchanger)

public:
    using Script = std::function<QList<QByteArray>(const BasicHeader &received)>;

    explicit ScriptedDevice(QObject *parent = nullptr);

    // Forwards the engine's answers and progress to this transport's signals.
    void attach(AbstractDEProtocol *engine);
    AbstractDEProtocol *engine() const { return m_engine; }

    bool sendDataForProtocol(const AbstractDEProtocol *engine, const QByteArray &bytes) override;
    bool isReadyForComm(const AbstractDEProtocol *engine) const override;
    void notifyTimeout(const DeviceCommand &cmd) override;

    void queueCmd(DeviceCommand cmd) override;
    void cancelCmd(DeviceCommand cmd) override;

    // Hands the packet to the engine on the next turn of the event loop; packets keep their order.
    void deliverLater(const QByteArray &packet);
    // Hands the packet to the engine now.
    void deliver(const QByteArray &packet);

    QList<BasicHeader> sentHeaders() const;

    Script script;
    QList<QByteArray> sent;
    QList<DeviceCommand> timedOut;
    bool ready = true;
    bool sendSucceeds = true;

signals:
    void packetSent(const QByteArray &bytes);

private:
    QPointer<AbstractDEProtocol> m_engine;
};

// A device message that answers (or continues) the exchange of the host packet: the host packet's type, sequence
// number and component, the device's unique id, the given flags and message data.
QByteArray devicePacket(const BasicHeader &to, std::initializer_list<BasicHeader::StatusBit> flags,
                        const QByteArray &msgData = QByteArray(), quint32 uniqueId = 0x12345678);

// A second-generation device behind a ScriptedDevice: it answers plain commands, serves reads and takes writes by
// block transfer, and records what it was given.
class FakeV2Device
{
public:
    static constexpr quint32 UniqueId = 0x12345678;

    QList<QByteArray> respond(const BasicHeader &received);
    ScriptedDevice::Script script()
    {
        return [this](const BasicHeader &received) { return respond(received); };
    }

    // Served by block transfer to the reads of the message types listed.
    QByteArray readData;
    QSet<int> blockReadTypes {BasicHeader::MsgPresetTransfer};
    // The message data of the final answer to commands without block transfer.
    QByteArray answerData = QByteArray(4, '\0');
    // Filled by writes.
    QByteArray written;
    int writeBlocks = 0;
    int cancels = 0;
    // When set, the start of a read carries block 0 along.
    bool firstBlockWithStart = false;

private:
    int m_writeNBlocks = 0;
};
