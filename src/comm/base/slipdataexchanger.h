#pragma once

#include "comm/base/abstractdataexchanger.h"
#include "comm/base/devicecommunicator.h"
#include "comm/base/serialportinfo.h"

#include <QByteArray>
#include <QHash>

#include <memory>

class AbstractDEProtocol;
class SlipUdpPort;

// The transport of the devices on USB serial lines. Per serial port it keeps one SLIP link and one
// second-generation protocol engine, both created by the first command for the port and dropped when the port
// is reported lost (or its engine reports the device offline); the next command builds them anew.
//
// Answers are reported at once, inside the handling of the received bytes; time-outs on the next pass of the
// event loop, each followed by portBusyChanged. Reports still pending when the transport is destroyed are
// dropped with it.
class SlipDataExchanger : public DeviceCommunicator, public AbstractDataExchanger
{
    Q_OBJECT
    Q_INTERFACES(AbstractDataExchanger)

public:
    explicit SlipDataExchanger(QObject *parent = nullptr);
    ~SlipDataExchanger() override;

    void queueCmd(DeviceCommand cmd) override;
    void cancelCmd(DeviceCommand cmd) override;

    // The port has vanished: its link closes and every command its engine still holds is reported timed out.
    void notifyConnectionLost(const SerialPortInfo &port);
    // A command is in flight on the port.
    bool isProtocolBusyOnPort(const SerialPortInfo &port) const;

    bool sendDataForProtocol(const AbstractDEProtocol *engine, const QByteArray &bytes) override;
    bool isReadyForComm(const AbstractDEProtocol *engine) const override;
    void notifyTimeout(const DeviceCommand &cmd) override;

    // Engine settings, applied to the engines there are and to those created later.
    void setAnswerTimeout(int ms);
    int answerTimeout() const { return m_answerTimeout_ms; }
    void setMaxResends(int maxResends);
    int maxResends() const { return m_maxResends; }

signals:
    // The busy state of the port's engine may have changed; isProtocolBusyOnPort tells the new state.
    void portBusyChanged(const SerialPortInfo &port);
    // The device last heard on the port can no longer be vouched for: the line failed (the path may come back with
    // another device on it) or another device answered there. The next command opens the line afresh.
    void lineLost(const SerialPortInfo &port);
    // receivedNonResponse with the port it came in on: two lines may carry devices of one unique id.
    void receivedNonResponseOnPort(const SerialPortInfo &port, BasicHeader header);

private:
    // The port's engine, creating link and engine first; null when the serial port does not open.
    AbstractDEProtocol *engineFor(const SerialPortInfo &port);
    void onPacketReceived(const SlipUdpPort *link, const QByteArray &payload);
    void handlePacket(const SlipUdpPort *link, const QByteArray &payload);
    void onOnlineStateChanged(AbstractDEProtocol *engine, quint32 uniqueId, int version, bool online);
    void dropPort(const SerialPortInfo &port);
    const SerialPortInfo *portOfEngine(const AbstractDEProtocol *engine) const;
    const SerialPortInfo *portOfLink(const SlipUdpPort *link) const;
    SlipUdpPort *readyLinkOf(const AbstractDEProtocol *engine) const;

    QHash<SerialPortInfo, std::shared_ptr<SlipUdpPort>> m_links;
    QHash<SerialPortInfo, std::shared_ptr<AbstractDEProtocol>> m_engines;
    int m_answerTimeout_ms;
    int m_maxResends;
};
