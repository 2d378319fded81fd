#pragma once

#include "comm/basicrequest.h"
#include "comm/tv2livecommandmsg.h"
#include "preset/presetinfolist.h"
#include "preset/treeitemaddress.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QVector>

#include <memory>

class Device;
class DevicePreset;
class QTimer;
class RetrievePresetRequest;
class UserPresetContext;

// Keeps a device and the local user preset of a controller window in step. A full synchronisation either reads
// the device's active preset and its base preset and rebuilds the local preset on them (resync), or uploads the
// local preset as the device's active preset (syncToDevice). In between, every live-relevant change of the local
// preset is collected for 120 ms (and, while live requests are on their way, until they have ended) and then sent as
// live command messages, one device request per changed address.
class LiveSyncer : public QObject
{
    Q_OBJECT

public:
    enum State : int {
        OutOfSync = 0,
        FullSyncRunning = 1,
        InSync = 2,
        ChangesPending = 3,
    };
    Q_ENUM(State)

    // How long changes are collected before they are sent.
    static constexpr int BatchIntervalMs = 120;

    // Creates the preset's user preset context and attaches it; neither the preset nor the device is owned, and
    // both must outlive the engine.
    LiveSyncer(DevicePreset *preset, Device *device, QObject *parent = nullptr);
    ~LiveSyncer() override;

    State state() const { return m_state; }
    UserPresetContext *context() const { return m_context; }

    void resync();
    void syncToDevice();
    // A live command naming no preset item: device/gain/input, value 666.
    void sendBrokenMsg();
    // Sends the changes waiting for their batch at once; those waiting for the requests on their way go as these end.
    void sendCollectedChangesNow();
    // Whether changes wait to be sent or live requests are on their way.
    bool hasChangesUnderway() const { return !m_dirtyAddrs.isEmpty() || !m_pendingRequests.isEmpty(); }

signals:
    void syncProgressed(double progress);
    void syncStateChanged(LiveSyncer::State state);

public slots:
    void enqueueLiveCmdIfNeeded(const TreeItemAddress &address);
    void syncAllDirtyAddrs();

private:
    // The batch timer's slot.
    void onBatchDue();
    void sendLiveCmds(const QVector<tV2LiveCommandMsg> &group);
    bool mayDelayRecompute(const TreeItemAddress &address) const;
    // Throws what the user preset functions throw when the presets' structures do not match.
    void updateBasePreset(std::unique_ptr<DevicePreset> basePreset, const DevicePreset *activePreset,
                          PresetInfoList::Index index);
    void onActivePresetRead(RetrievePresetRequest *activeRequest, PresetInfoList::Index base, bool dirty);
    void onBasePresetRead(RetrievePresetRequest *baseRequest, const DevicePreset *activePreset);
    void abortAllPendingCmds();
    void dropCollectedChanges();
    // A recall ended without the device's report of what runs now.
    void loseTrackOfRunningPreset();
    QObject *startFullSync();
    void setState(State state);

    DevicePreset *m_preset;
    UserPresetContext *m_context;
    Device *m_device;
    State m_state = OutOfSync;
    QList<TreeItemAddress> m_dirtyAddrs;
    QList<BasicRequest *> m_pendingRequests;
    QTimer *m_batchTimer;
    // The context of the running full synchronisation's handlers; the next one replaces it and so cuts them off.
    QObject *m_fullSync = nullptr;
    // The preset downloads of the running full synchronisation (none for an upload); the next one stops them.
    QList<QPointer<BasicRequest>> m_fullSyncReads;
    // Recalls sent and not yet ended; changes collected meanwhile wait for their end.
    int m_recallsUnderway = 0;
};
