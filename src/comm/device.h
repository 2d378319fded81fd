#pragma once

#include "comm/base/connectioninfo.h"
#include "comm/base/monitoringdata.h"
#include "preset/devicedata.h"
#include "preset/devicedataextension.h"
#include "preset/firmwareversionnumber.h"
#include "preset/presetinfolist.h"
#include "preset/tdevicedata.h"

#include <QBitArray>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class AbstractDeviceCommandFactory;
class AbstractPresetPreprocessor;
class ActivePresetIdRequest;
class BasicRequest;
class BinaryConverter;
class DeviceCommunicator;
class DevicePreset;
class DeviceRequest;
class RenamePresetRequest;
class RetrievePresetListRequest;
class RetrievePresetRequest;
class SimpleCommandRequest;
class SubmitDeviceDataRequest;
class SubmitPresetRequest;

// One device as the application sees it. Concrete devices supply the identity records, the preset list, the
// transport and the concrete requests; this class keeps what is known of the device's active preset and the
// preset numbers reserved for new uploads.
//
// Device groups implement the virtual operations below in this order; keep it when adding to them.
class Device : public QObject
{
    Q_OBJECT

public:
    explicit Device(QObject *parent = nullptr);
    ~Device() override;

    virtual ConnectionInfo connectionInfo() const = 0;
    virtual PresetInfoList presetInfoList() const = 0;
    virtual DeviceData deviceData() const = 0;
    virtual DeviceDataExtension deviceDataExtension() const = 0;
    // The name in the device data.
    virtual QString name() const;
    virtual RenamePresetRequest *renamePreset(int position, const QString &name) = 0;
    // One bit per component, set while it is online.
    virtual QBitArray onlineStatus() const = 0;
    virtual int nComponents() const = 0;
    // The devices behind this object; 1 for a single device.
    virtual int nMembers() const;
    // One factory per reachable unit, owned by the device.
    virtual QList<const AbstractDeviceCommandFactory *> cmdFactories() const = 0;
    // A device group answers with one request standing for its members' requests.
    virtual BasicRequest *sendRetrievePresetListRequest() = 0;
    virtual ActivePresetIdRequest *sendActivePresetIdRequest() = 0;
    virtual SubmitPresetRequest *submitPresetToPresetIdx(const DevicePreset *preset, PresetInfoList::Index idx) = 0;
    virtual RetrievePresetRequest *sendRetrievePresetRequest(PresetInfoList::Index idx, quint8 component) = 0;
    virtual SubmitDeviceDataRequest *submitDeviceDataInternal(const DeviceData &data, const QByteArray &extension,
                                                              bool extensionOnly)
        = 0;
    virtual DeviceCommunicator *communicator() = 0;
    // The record to send to one member of the device.
    virtual tDeviceData patchDeviceDataForMember(const tDeviceData &record, int member) const = 0;

    quint16 serialNumber() const;
    FirmwareVersionNumber firmwareVersion() const;
    quint16 typeId() const;
    // The position of the start-up preset (a factory preset) in the preset list, -1 when it is not listed.
    int startupPresetPosition() const;
    // Every component online; a device without components counts as online.
    bool isOnline() const;
    QString toString() const;

    // Positions in the preset list, -1 before the first active-preset read or when the index is not listed.
    int activePresetPosition() const;
    int activeBasePresetPosition() const;
    // The base preset of the active preset as the device last reported it; none before the first report.
    std::optional<PresetInfoList::Index> activeBasePresetIndex() const { return m_activeBasePreset; }
    void setActivePreset(PresetInfoList::Index active, PresetInfoList::Index base, bool dirty);
    // The active preset now differs from its stored copy.
    void notifyActivePresetSmudged();
    // Changed by live edits since the device last reported its active preset.
    bool isActivePresetDirty() const { return m_activePresetDirty; }
    // A recall (not a silent one) may have changed the active preset without the device's report of it: the recall
    // went unanswered, or the report after it was lost. What this object knows of the active preset may then be of
    // the preset before; the next report of the active preset settles it.
    bool isActivePresetUncertain() const { return m_activePresetUncertain; }

    // Preset operations. Each makes one request, sends it and returns it; the caller connects to the request's
    // signals and never deletes it. A position that is not in the preset list gives a request that fails with
    // ErrorProcessing on the next turn of the event loop, without sending anything.
    //
    // The active preset becomes dirty once the write has finished.
    SubmitPresetRequest *submitActivePreset(const DevicePreset *preset, bool userFlag);
    SubmitPresetRequest *submitPreset(int position, const DevicePreset *preset);
    // Overwriting the stored preset that is active makes the active preset dirty once the write has finished.
    SubmitPresetRequest *submitPresetToIdx(const DevicePreset *preset, PresetInfoList::Index idx);
    // Into the listed preset of the preset's name; null when none has it.
    SubmitPresetRequest *submitPresetByName(const DevicePreset *preset);
    // Into a preset number that is neither listed nor reserved for another new preset; the preset list is read
    // again once the write has ended, successfully or not. Fails when every number is taken.
    SubmitPresetRequest *submitNewPreset(const DevicePreset *preset, bool userFlag);
    // Component 0xFE reads the whole device; for another component the position is one of that component's list.
    RetrievePresetRequest *retrieveActivePreset(quint8 component);
    RetrievePresetRequest *retrievePreset(int position, quint8 component);
    RetrievePresetRequest *retrievePresetByIdx(PresetInfoList::Index idx, quint8 component);
    // A position that is not listed recalls the active preset. The active preset is read again once the device
    // has confirmed. silent: the device keeps quiet about the recall (the caller keeps its own copy).
    SimpleCommandRequest *recallPreset(int position, bool silent);
    SimpleCommandRequest *recallPresetByIdx(PresetInfoList::Index idx, bool silent);
    // Sends the new order (the low byte of each number) and right behind it a preset-list read, which it returns.
    BasicRequest *reorderPresets(const QList<int> &order);
    // The preset list is read again once the device has confirmed.
    SimpleCommandRequest *erasePreset(int position);
    SimpleCommandRequest *erasePresetByIdx(PresetInfoList::Index idx);
    SimpleCommandRequest *eraseFlashMemory();

    // Device data operations; the device data are read back afterwards (see submitDeviceDataInternal).
    SubmitDeviceDataRequest *submitDeviceData(const DeviceData &data);
    SubmitDeviceDataRequest *submitDeviceDataExtension(const QByteArray &extension);
    // Throws IllegalDeviceName, before anything is sent, unless the name has 1 to 31 characters.
    SubmitDeviceDataRequest *submitName(const QString &name);

    // Reserves the lowest preset number of the flag that is neither listed nor reserved, until a preset-list read
    // after its upload confirms it. 255 addresses the active preset and is never given; -1 when no number is free.
    int scheduleNewPosOnDevice(bool userFlag);

    // The parts into which the device's preset preprocessor splits the preset, owned by the caller; an empty list
    // when the preset goes as a whole (also when the device has no preprocessor). Throws PresetIncompatible when
    // the preset does not suit the device.
    QList<DevicePreset *> preparePresetForSending(const DevicePreset *preset) const;
    // Why the preset cannot be sent to the device as it stands (its preparation or its image refuses it, e.g. a name
    // outside Latin-1 or a FIR coefficient that is no number); empty when it can. Sends nothing.
    QString sendingProblem(const DevicePreset *preset) const;

    BinaryConverter *binaryConverter() const { return m_binaryConverter; }
    const AbstractPresetPreprocessor *presetPreprocessor() const { return m_presetPreprocessor; }

    // Announces a request that is being sent for this device.
    void signalRequest(DeviceRequest *request);

signals:
    void onlineStateChanged(Device *dev);
    void deviceDataChanged(Device *dev);
    void receivedMonitoringData(Device *dev, const MonitoringData &monitoringData, int componentId);
    void retrievedPresetList(Device *dev);
    void activePresetPositionChanged(int pos, bool dirty);
    // Emitted before a recall goes out, whoever asked for it, so that what is still meant for the running preset can
    // go ahead of it.
    void presetRecallAboutToBeSent(bool silent);
    // Emitted once for every recall: when it failed, or when the report of the active preset that follows it has
    // been taken in (or could not be had; isActivePresetUncertain() tells).
    void presetRecallEnded(bool silent);
    // Emitted before a write of the device-data extension that chooses the input goes out, whoever asked for it: the
    // newest choice decides what the device plays.
    void inputSelectionAboutToBeSent();
    void requestSent(DeviceRequest *req);

public slots:
    // The sender is a SubmitPresetRequest of submitNewPreset that has ended: its number is released by the
    // preset-list read this starts.
    void onNewPresetUploaded();
    // Releases the reserved preset numbers whose uploads have ended.
    void cleanUpScheduledPosOnDevices();
    // Reads the active preset of the device and applies it when the read finishes; returns the sent request, null
    // when none could be sent.
    ActivePresetIdRequest *refreshActivePresetId();
    // Reads the preset list, then the active preset; returns the sent preset-list request.
    BasicRequest *retrievePresetList();

protected:
    // Renames the preset at the position of this device's preset list and reads the list again once that has
    // finished. A position that is not listed gives a request that fails without sending anything.
    RenamePresetRequest *renamePresetAt(int position, const QString &name);

    void setBinaryConverter(BinaryConverter *converter) { m_binaryConverter = converter; }
    void setPresetPreprocessor(const AbstractPresetPreprocessor *preprocessor) { m_presetPreprocessor = preprocessor; }

    // Preset numbers reserved for new presets until a fresh preset list confirms them, and the reserved ones
    // whose upload has ended (successfully or not).
    QSet<PresetInfoList::Index> m_scheduledPosOnDevices;
    QSet<PresetInfoList::Index> m_uploadedPosOnDevices;

private:
    int positionOf(const std::optional<PresetInfoList::Index> &idx) const;

    std::optional<PresetInfoList::Index> m_activePreset;
    std::optional<PresetInfoList::Index> m_activeBasePreset;
    bool m_activePresetDirty = false;
    bool m_activePresetUncertain = false;
    const AbstractPresetPreprocessor *m_presetPreprocessor = nullptr;
    BinaryConverter *m_binaryConverter = nullptr;
};
