#include "communication/zubmockdevice.h"

#include "comm/base/basicheader.h"
#include "comm/base/monitoringdata.h"
#include "communication/simulatedmonitoring.h"
#include "preset/qelexception.h"

#include <QDebug>
#include <QSharedPointer>
#include <QTimer>
#include <QtEndian>

namespace {
constexpr int PresetMsgSize = 4;
constexpr int BlockSizeFieldSize = 4;
constexpr quint32 RecallUserBit = 1u << 9;
constexpr quint32 TransferUserBit = 1u << 0;

constexpr int PulseTimeoutOffset = 2;
constexpr int PulsePeriodOffset = 4;
constexpr int PulseMinSize = 5;
constexpr int PulsePeriodUnit_ms = 10;

// The preset a recall, erase or transfer message names; the message of a command with a block payload follows the
// payload size. A message too short names the active preset.
PresetInfoList::Index presetIndexFrom(const BasicHeader &header, quint32 userBit)
{
    const int offset = header.isFlagSet(BasicHeader::BLS) ? BlockSizeFieldSize : 0;
    const QByteArray msgData = header.msgData();
    if (msgData.size() < offset + PresetMsgSize) {
        qCritical() << "Got broken (too small) msg of type" << header.msgType();
        return PresetInfoList::ActiveIndex;
    }
    const quint32 v = qFromLittleEndian<quint32>(msgData.constData() + offset);
    return PresetInfoList::Index(quint8((v >> 16) & 0xFF), (v & userBit) != 0);
}
} // namespace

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
    auto answer = QSharedPointer<BasicHeader>::create(command.data());
    answer->setFlag(BasicHeader::RES, true);
    answer->setFlag(BasicHeader::EXP, false);
    answer->setUniqueId(UniqueId);
    QByteArray payload;

    const bool isRead = command.isFlagSet(BasicHeader::REQ);
    switch (command.msgType()) {
    case BasicHeader::MsgLiveCommand:
        m_state.applyLiveCommands(command.msgData());
        break;
    case BasicHeader::MsgDeviceData:
        if (isRead)
            payload = m_state.deviceDataAnswer();
        else
            m_state.writeDeviceData(command.msgData());
        break;
    case BasicHeader::MsgPresetList:
        if (isRead) {
            payload = m_state.presetListAnswer();
        } else {
            qWarning() << "Preset reordering not implemented.";
            answer->setFlag(BasicHeader::ERR, true);
        }
        break;
    case BasicHeader::MsgActivePreset:
        if (isRead) {
            answer->clearPayload();
            answer->setMsgType(BasicHeader::MsgActivePreset);
            answer->addByteArray(m_state.activePresetRecord());
        } else if (!m_state.recall(presetIndexFrom(command, RecallUserBit))) {
            answer->setFlag(BasicHeader::ERR, true);
        }
        break;
    case BasicHeader::MsgPresetDelete:
        m_state.deletePreset(presetIndexFrom(command, TransferUserBit));
        break;
    case BasicHeader::MsgPresetTransfer: {
        const PresetInfoList::Index idx = presetIndexFrom(command, TransferUserBit);
        if (isRead)
            payload = m_state.image(idx);
        else
            m_state.setPreset(idx, cmd.payload);
        break;
    }
    case BasicHeader::MsgEraseFlash:
        m_state.eraseAll();
        break;
    case BasicHeader::MsgLiveModePulse:
        processConnectionPulse(command.msgData());
        break;
    default:
        qWarning() << "Unsupported cmd:" << command.msgType();
        answer->setFlag(BasicHeader::ERR, true);
        break;
    }
    return {answer, payload};
}

void ZubMockDevice::processConnectionPulse(const QByteArray &msgData)
{
    if (msgData.size() < PulseMinSize) {
        qWarning() << "Ignoring live mode pulse of" << msgData.size() << "bytes";
        return;
    }
    const int timeout = qFromLittleEndian<quint16>(msgData.constData() + PulseTimeoutOffset);
    const int period = quint8(msgData.at(PulsePeriodOffset));
    if (!m_connectionTimer->isActive())
        qDebug() << "Connection, monitoring period:" << period << "cs,"
                 << "timeout:" << timeout << "ms";
    if (period != 0)
        m_monitoringTimer->start(period * PulsePeriodUnit_ms);
    else
        m_monitoringTimer->stop();
    m_connectionTimer->start(timeout);
}

void ZubMockDevice::onConnectionTimeout()
{
    qDebug() << "Live Mode connection timed out";
    m_monitoringTimer->stop();
}

void ZubMockDevice::sendMonitoringPacket()
{
    if (!isOnline())
        return;
    SimulatedMonitoring::Levels levels = SimulatedMonitoring::nextTableLevels();
    QVector<float> gains;
    try {
        gains = m_state.outputGains();
    } catch (const QelException &e) {
        // Without a readable live preset the levels go out unscaled.
        qWarning().noquote() << "No live preset for the monitoring levels:" << e.message();
    }
    QVector<tSignalSummaryExtensionBlock> summaries;
    for (int j = 0; j < levels.outputs.size(); ++j) {
        if (j < gains.size())
            levels.outputs[j] *= gains.at(j);
        summaries.append(SimulatedMonitoring::summaryForLevel(levels.outputs.at(j)));
    }
    const MonitoringData data(SimulatedMonitoring::packet(levels, tLoadIndicatorExtensionHeader(), summaries));
    emit receivedMonitoringData(this, data, 0);
}
