#pragma once

#include "preset/devicedata.h"
#include "preset/devicedataextension.h"
#include "preset/presetinfolist.h"

#include <QByteArray>
#include <QMap>
#include <QVector>

#include <functional>
#include <memory>
#include <optional>

class BasicHeader;
class BinaryConverter;
class DevicePreset;

// The in-memory state of a simulated amplifier of one component and what the amplifier commands do with it: the
// device data and its extension, the stored presets as binary preset images, the active preset with its base
// preset, and the running (live) preset, kept as the image under PresetInfoList::ActiveIndex. The transports of the
// simulated devices (the in-process one and the device simulator program) decode the commands and hand them here.
class SimulatedAmplifierState
{
public:
    // The extension of a fresh amplifier: user input 0 (block 1), master gain 800 unmuted (block 3) and the model
    // block of "Virtual Device" without model id.
    static QByteArray initialExtension();

    // The converter reads and makes the preset images; it must outlive the amplifier. No stored preset, no live
    // image; the active preset is the live one.
    SimulatedAmplifierState(const DeviceData &data, const BinaryConverter *converter);
    ~SimulatedAmplifierState();

    // Called after each rebuild of the preset list, and after each device-data write.
    void setPresetListChangedHandler(std::function<void()> handler) { m_presetListChanged = std::move(handler); }
    void setDeviceDataChangedHandler(std::function<void()> handler) { m_deviceDataChanged = std::move(handler); }

    const DeviceData &deviceData() const { return m_data; }
    DeviceDataExtension extension() const { return DeviceDataExtension(m_extension); }
    const PresetInfoList &presetList() const { return m_presetList; }
    PresetInfoList::Index activeIndex() const { return m_activeIdx; }
    PresetInfoList::Index baseIndex() const { return m_baseIdx; }
    // The live preset differs from the preset that was last recalled.
    bool isLiveChanged() const { return m_liveChanged; }
    void setLiveChanged(bool changed) { m_liveChanged = changed; }

    bool hasImage(PresetInfoList::Index idx) const { return m_images.contains(idx); }
    // Empty when nothing is stored there.
    QByteArray image(PresetInfoList::Index idx) const { return m_images.value(idx); }

    // Answers to reads.
    //
    // Selector 0, the device-data record and the extension.
    QByteArray deviceDataAnswer() const;
    // 0, 0, 255, 0 and the list's 26-byte entries.
    QByteArray presetListAnswer() const;
    // Byte 1: bit 0 live changed, bit 1 user preset, bit 2 base preset given (only while it is stored); byte 2 the
    // active preset's number, byte 3 its base preset's number.
    QByteArray activePresetRecord() const;

    // Writes.
    //
    // The message data of a device-data write: a 16-bit selector, then with bit 0 set extension blocks (blocks 1,
    // 3 and 4 replace their stored blocks, the identity block 2 goes into the record), else the 68-byte record.
    // A write too short for what its selector announces changes nothing.
    void writeDeviceData(const QByteArray &msgData);
    // Stores the image (ActiveIndex: the live image) and rebuilds the list.
    void setPreset(PresetInfoList::Index idx, const QByteArray &image);
    // Under the lowest free number of the flag; false, storing nothing, when every number is taken.
    bool addPreset(const DevicePreset *preset, bool userFlag);
    // The preset becomes the live image; the list is not rebuilt.
    void setLivePreset(const DevicePreset *preset);
    // The stored preset starts running, a user preset applied to its base preset. A preset that is not stored (or
    // a user preset whose base preset is not) changes nothing and gives false.
    bool recall(PresetInfoList::Index idx);
    // Erasing the active user preset falls back to its base preset and keeps the live image.
    void deletePreset(PresetInfoList::Index idx);
    // Erases every image, the live image included.
    void eraseAll();
    // Applies the 16-byte live command messages in order (a shorter rest is ignored) to the live image, and marks
    // the live preset changed. Messages for addresses the live preset lacks are logged and skipped. The image is
    // written once for the whole command; a result it cannot hold throws and leaves it unchanged.
    void applyLiveCommands(const QByteArray &msgData);

    // A live-mode pulse: live mode lasts timeout_ms from now, with monitoring data every monitoringPeriod_ms
    // (0: none).
    struct LivePulse
    {
        int timeout_ms = 0;
        int monitoringPeriod_ms = 0;
    };
    // What one command of the host did: whether the amplifier rejects it, the data a read brings by block transfer,
    // the message data of an answer that carries its own (the active preset record; null otherwise), and the
    // live-mode pulse it asked for. Keeping live mode and sending monitoring data is the transport's part.
    struct CommandOutcome
    {
        bool rejected = false;
        QByteArray blockData;
        QByteArray answerMsgData;
        std::optional<LivePulse> pulse;
    };
    // Carries out a second-generation command: device data, preset list, active preset (read and recall), preset
    // transfer (payload: the image a write moved), delete, erase, live commands and live-mode pulses.
    CommandOutcome execute(const BasicHeader &command, const QByteArray &payload);
    // The message data of a monitoring message now: the shared level table, the outputs scaled by the live preset's
    // gains (unscaled without a readable live preset).
    QByteArray liveMonitoringPacket() const;

    // New presets, owned by the caller, from the active preset's stored image and from the live image. Throw
    // TreeImportFailure when the image is absent or unreadable.
    std::unique_ptr<DevicePreset> buildCurrentPreset() const;
    std::unique_ptr<DevicePreset> buildLivePreset() const;
    // The linear gain of every output of the live preset, 0 for a muted one.
    QVector<float> outputGains() const;

private:
    void updatePresetList();
    void updateActivePreset();
    // Makes the live image the user preset's image applied to the base preset it names, which becomes the base;
    // throws TreeImportFailure when that base is not stored or an image does not read.
    void runOnBasePreset(const QByteArray &userImage);
    void replaceExtensionBlock(const QByteArray &block);
    void writeIdentity(const QByteArray &block);

    const BinaryConverter *m_converter;
    PresetInfoList::Index m_activeIdx;
    PresetInfoList::Index m_baseIdx;
    DeviceData m_data;
    QByteArray m_extension;
    PresetInfoList m_presetList;
    QMap<PresetInfoList::Index, QByteArray> m_images;
    bool m_liveChanged = false;
    std::function<void()> m_presetListChanged;
    std::function<void()> m_deviceDataChanged;
};
