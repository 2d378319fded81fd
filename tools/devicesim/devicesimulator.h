#pragma once

#include "simulatedfirmware.h"

#include "binary/shared/binaryconverter.h"
#include "comm/base/basicheader.h"
#include "communication/simulatedamplifierstate.h"
#include "preset/presetinfolist.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <initializer_list>
#include <optional>

class DeviceConfigRepo;

// The far end of a device link in tests: a small amplifier of one component, kept in memory (the simulated
// amplifier's state), that answers second-generation messages as a device does. It serves its device data, its preset
// list, its active preset and its stored presets (real images of the device type's presets, made by the binary
// converter) and takes presets (any image up to MaxImageSize) and device data written to it; lists and presets move by
// block transfer. It can also produce the messages a device sends on its own: recall notifications and monitoring data.
//
// It knows nothing of the line: it is given each received message (header and message data) and returns the
// messages to send back, in order.
class DeviceSimulator
{
public:
    static constexpr quint32 DefaultUniqueId = 0x51A70001;
    static constexpr quint16 DefaultDeviceTypeId = 128;
    static constexpr int FactoryPresetCount = 3;
    // Larger images are refused: a device has a few hundred kilobytes of preset memory.
    static constexpr int MaxImageSize = 1 << 20;
    static constexpr int BlockSize = tV2BlockMsg::MaxBlockData;

    // The faults the device-data answer can be given, for tests of what a host does with a damaged answer.
    enum class DeviceDataFault {
        None,
        // The answer is cut to a given number of bytes.
        Truncated,
        // The device name fills its field without a terminating zero.
        UnterminatedName,
    };

    // The repository makes and reads the preset images; it must outlive the simulator. Throws QelException when
    // the device type has no preset type whose images the repository can make.
    DeviceSimulator(const DeviceConfigRepo &repository, int presetTypeId, quint32 uniqueId, quint16 deviceTypeId);

    // The answers to one message of the host, in sending order; none for messages that expect none or that are
    // not second-generation messages.
    QList<QByteArray> handleMessage(const QByteArray &message);

    quint32 uniqueId() const { return m_uniqueId; }
    // Messages from now on carry the new id; transfers in progress are dropped.
    void setUniqueId(quint32 uniqueId);

    void setDeviceDataFault(DeviceDataFault fault, int truncatedSize = 0);
    // The next count commands of the message type get no answer, as from a device busy with something else.
    void ignoreCommands(quint8 msgType, int count);
    // The same for the next count reads of the message type only, the writes of that type still being answered (a
    // recall is answered, the report of the active preset that follows it is lost).
    void ignoreReads(quint8 msgType, int count);

    // The firmware: its version in the device data and on version requests, and what an upload does.
    SimulatedFirmware &firmware() { return m_firmware; }
    void setFirmwareVersion(const FirmwareVersionNumber &version);

    // Called for every live-mode pulse of the host; keeping live mode and sending the monitoring messages at the
    // asked period is the line's part.
    using LivePulseHandler = std::function<void(const SimulatedAmplifierState::LivePulse &pulse)>;
    void setLivePulseHandler(LivePulseHandler handler) { m_livePulseHandler = std::move(handler); }

    // The stored presets, factory presets first, each by number; the active preset is not listed.
    PresetInfoList presetList() const;
    // Replaces the image by bytes that no mapper reads; false when nothing is stored there.
    bool corruptPreset(PresetInfoList::Index index);

    // A recall at the device itself: the preset starts running; false when nothing is stored there.
    bool recall(PresetInfoList::Index index);

    // Messages the device sends on its own.
    //
    // The notification of the preset running now: flags (bit 0 changed since recalled, bit 1 user preset), the
    // active preset's number and its base preset's number.
    QByteArray recallNotification();
    // Monitoring data of 4 inputs and 6 outputs with the load and signal-summary extensions; every call gives
    // other levels.
    QByteArray monitoringMessage();
    // Monitoring data of the live preset, as sent in live mode: the outputs follow the live preset's gains.
    QByteArray liveMonitoringMessage();
    // Any message of the type with the message data as given.
    QByteArray unsolicitedMessage(quint8 msgType, const QByteArray &msgData);

private:
    struct ReadTransfer
    {
        quint16 seqNo = 0;
        QByteArray data;
        int nBlocks = 0;
    };

    struct WriteTransfer
    {
        // The command that started the transfer; it is carried out once the image is complete.
        QByteArray command;
        quint16 seqNo = 0;
        PresetInfoList::Index index;
        int size = 0;
        int nBlocks = 0;
        int nextBlock = 0;
        QByteArray data;
        // A firmware upload rather than a preset.
        bool firmware = false;
    };

    // A message that answers (or continues) the exchange of the received one.
    QByteArray answer(const BasicHeader &to, std::initializer_list<BasicHeader::StatusBit> flags,
                      const QByteArray &msgData = QByteArray(4, '\0')) const;
    QByteArray reject(const BasicHeader &to, quint32 errorCode) const;

    QList<QByteArray> handleCommand(const BasicHeader &received);
    QList<QByteArray> handleBlock(const BasicHeader &received);
    QList<QByteArray> answerDeviceData(const BasicHeader &received);
    QList<QByteArray> storeDeviceData(const BasicHeader &received);
    QList<QByteArray> startRead(const BasicHeader &received, const QByteArray &data);
    QList<QByteArray> startWrite(const BasicHeader &received);
    QList<QByteArray> startFirmwareWrite(const BasicHeader &received);
    QList<QByteArray> switchToBootloader(const BasicHeader &received);
    // The commands that only change the amplifier's state (recall, delete, erase, live commands, pulses).
    QList<QByteArray> executeCommand(const BasicHeader &received);
    QList<QByteArray> finishWrite(const BasicHeader &received);
    // The preset named by a preset transfer's message body, which follows the block size in a write.
    std::optional<PresetInfoList::Index> transferIndex(const QByteArray &msgData, int offset) const;
    bool isComponentServed(quint8 componentId) const;

    BinaryConverter m_converter;
    SimulatedAmplifierState m_state;
    SimulatedFirmware m_firmware;
    quint32 m_uniqueId;
    std::optional<ReadTransfer> m_read;
    std::optional<WriteTransfer> m_write;
    DeviceDataFault m_deviceDataFault = DeviceDataFault::None;
    QHash<quint8, int> m_commandsToIgnore;
    QHash<quint8, int> m_readsToIgnore;
    int m_truncatedSize = 0;
    quint16 m_unsolicitedSeqNo = 0;
    int m_monitoringCount = 0;
    LivePulseHandler m_livePulseHandler;
};
