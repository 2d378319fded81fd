/*
 * Answers device commands from an in-memory amplifier state and plays live mode with two timers.
 * executeCmd lets the state run the command, then builds the answer from the outcome. A connection
 * pulse in that outcome restarts the single-shot connection timer and sets the monitoring timer's
 * period. Live mode lasts until one timeout passes without a pulse, which also ends monitoring.
 */
#include "communication/zubmockdevice.h"

#include "comm/base/basicheader.h"
#include "comm/base/monitoringdata.h"

#include <QDebug>
#include <QSharedPointer>
#include <QTimer>

ZubMockDevice::ZubMockDevice(const DeviceData &data, BinaryConverter *converter,
                             const AbstractPresetPreprocessor *preprocessor, QObject *parent)
    : MockDevice(converter, preprocessor, parent)
    , m_state(data, converter)
    , m_connectionTimer(new QTimer(this))
    , m_monitoringTimer(new QTimer(this))
{
    m_state.setPresetListChangedHandler([this] { emit retrievedPresetList(this); });
    m_state.setDeviceDataChangedHandler([this] { emit deviceDataChanged(this); });
    m_connectionTimer->setSingleShot(true);
    connect(m_connectionTimer, &QTimer::timeout, this, [this] { onConnectionTimeout(); });
    connect(m_monitoringTimer, &QTimer::timeout, this, [this] { sendMonitoringPacket(); });
}

ZubMockDevice::~ZubMockDevice() = default;

bool ZubMockDevice::addPreset(const DevicePreset *preset, bool userFlag)
{
    return m_state.addPreset(preset, userFlag);
}

void ZubMockDevice::setLivePreset(const DevicePreset *preset)
{
    m_state.setLivePreset(preset);
}

void ZubMockDevice::setPreset(PresetInfoList::Index idx, const QByteArray &image)
{
    m_state.setPreset(idx, image);
}

bool ZubMockDevice::isMonitoring() const
{
    return m_monitoringTimer->isActive();
}

bool ZubMockDevice::isInLiveMode() const
{
    return m_connectionTimer->isActive();
}

MockDevice::Answer ZubMockDevice::executeCmd(const DeviceCommand &cmd)
{
    const BasicHeader command(cmd.header ? cmd.header->data() : QByteArray());
    // The answer starts as a copy of the command's header bytes, so what is not overwritten below
    // goes back as it came.
    auto answer = QSharedPointer<BasicHeader>::create(command.data());
    answer->setFlag(BasicHeader::RES, true);
    answer->setFlag(BasicHeader::EXP, false);
    answer->setUniqueId(UniqueId);

    const SimulatedAmplifierState::CommandOutcome outcome = m_state.execute(command, cmd.payload);
    answer->setFlag(BasicHeader::ERR, outcome.rejected);
    // Null means the outcome has no data of its own and the copied payload stays; empty but
    // non-null data still replace it.
    if (!outcome.answerMsgData.isNull()) {
        answer->clearPayload();
        answer->setMsgType(BasicHeader::MsgType(command.msgType()));
        answer->addByteArray(outcome.answerMsgData);
    }
    if (outcome.pulse)
        processConnectionPulse(*outcome.pulse);
    return {answer, outcome.blockData};
}

void ZubMockDevice::processConnectionPulse(const SimulatedAmplifierState::LivePulse &pulse)
{
    // Only the pulse that opens live mode is logged; a period of 200 ms shows as 20 cs.
    if (!m_connectionTimer->isActive())
        qDebug() << "Connection, monitoring period:" << pulse.monitoringPeriod_ms / 10 << "cs,"
                 << "timeout:" << pulse.timeout_ms << "ms";
    // A period of 0 means no monitoring; a timer started with 0 would fire on every pass of the
    // event loop.
    if (pulse.monitoringPeriod_ms != 0)
        m_monitoringTimer->start(pulse.monitoringPeriod_ms);
    else
        m_monitoringTimer->stop();
    m_connectionTimer->start(pulse.timeout_ms);
}

void ZubMockDevice::onConnectionTimeout()
{
    qDebug() << "Live Mode connection timed out";
    // The connection timer is single-shot and has already stopped, so only monitoring is left to
    // end.
    m_monitoringTimer->stop();
}

void ZubMockDevice::sendMonitoringPacket()
{
    // The timer keeps running while the device is offline, so packets resume once it is back
    // online within live mode.
    if (!isOnline())
        return;
    emit receivedMonitoringData(this, MonitoringData(m_state.liveMonitoringPacket()), 0);
}
