#pragma once

#include "comm/basicrequest.h"
#include "comm/connectionpulser.h"
#include "presetlogic/zubdevicehelper.h"
#include "zubcontroller/livesyncer.h"

#include <QObject>
#include <QString>

#include <array>
#include <memory>

class Device;
class DevicePreset;
class QTimer;

// Keeps one connected device and a controller window's local preset in step and sums up how well they are in step.
// It is the only path by which the window changes the device's master gain, mute and input selection, recalls
// presets and stores user presets. Four independent links (input, master gain, preset, pulser) make up one link
// state: the worst of them.
class SyncManager : public QObject
{
    Q_OBJECT

public:
    enum LinkCategory : int {
        Input = 0,
        MasterGain = 1,
        Preset = 2,
        Pulser = 3,
    };
    Q_ENUM(LinkCategory)

    // Ordered from best to worst.
    enum LinkState : int {
        InSync = 0,
        Syncing = 1,
        OutOfSync = 2,
    };
    Q_ENUM(LinkState)

    static constexpr int MasterGainDelayMs = 100;
    static constexpr int SilentRecallPendingMs = 500;

    // Neither the preset, the device nor the pulser is owned; all must outlive the manager.
    SyncManager(DevicePreset *preset, Device *device, ConnectionPulser *pulser, QObject *parent = nullptr);
    ~SyncManager() override;

    LinkState currentLinkState() const;
    LinkState linkState(LinkCategory category) const { return m_linkStates[category]; }
    void setLinkState(LinkCategory category, LinkState state);

    double masterGain() const { return m_masterGain; }
    bool mute() const { return m_mute; }
    Zub::UserInputType userInput() const { return m_userInput; }
    LiveSyncer *liveSyncer() const { return m_liveSyncer; }
    Device *device() const { return m_device; }
    bool isSilentRecallPending() const;

    // The device-data extension blocks this manager writes.
    static QByteArray masterGainBlock(quint16 deviceGain, bool mute);

    // Whether a master gain write may carry the gain: the device integer of the gain description takes it.
    bool canSendMasterGain(double gain) const;
    void submitMasterGainMute(double gain, bool mute);
    void sendMasterGainNow();
    void submitUserInput(Zub::UserInputType input);
    void selectPreset(int position);
    void overwriteCurrentPreset();
    void submitCurrentAsNewPreset(const QString &name);
    // Takes the preset over; its base preset must exist on the device.
    void submitNewUserPreset(std::unique_ptr<DevicePreset> preset);

    void resyncAll();
    void resyncDeviceData();
    void resyncPulser();
    void resyncPreset();
    void resyncPresetToDevice();
    void sendBrokenMsg();
    // Sends what waits for its timer (the master gain, the live changes) at once, as the application quits.
    void sendWaitingWritesNow();
    // Whether master gain, input or live writes wait to be sent or are on their way.
    bool hasWritesUnderway() const;

    void updateBufferFromDeviceData();
    void onPresetSyncStateChanged(LiveSyncer::State state);
    void updatePulserConnectionState(ConnectionPulser::ConnectionState state);

signals:
    void presetSyncStarted();
    void linkStateChanged();
    void userInputChanged(Zub::UserInputType input);
    void masterGainChanged(double gain, bool mute);
    void syncProgressed(double progress);

private:
    // The device integer of the master gain under the gain's description (0 without one); throws ValueOutOfRange
    // when the description does not take the gain.
    quint16 deviceMasterGain(double gain) const;
    // The link goes out of sync, then a modal critical box without parent.
    void fail(LinkCategory category, const QString &title, const QString &text);
    // Fails the link when the device is offline: its line may hold another amplifier by now.
    bool failWhenOffline(LinkCategory category, const QString &title);
    // Show what the device reported, when its data arrives and after a refused write (the device keeps what it had,
    // so the window shows that again, not the refused value).
    void showDeviceMasterGain();
    void showDeviceInput();
    void sendUserInputNow();
    // The ends of the preset reads of a full resynchronisation.
    void resyncPresetIfDue();
    void failPresetReadIfDue(BasicRequest::FailureReason reason);
    // Marks the recall of a preset that holds what the local preset holds as pending, so its report downloads nothing.
    void watchSilentRecall(BasicRequest *recall);
    // Whether a recall was sent since; a store that finds one leaves the preset link to it.
    bool isRecalledSince(int recalls);
    // Once the recalls a store left the preset link to have ended, the link follows what the device runs.
    void settleLinkLeftToRecalls();

    Device *m_device;
    DevicePreset *m_preset;
    ConnectionPulser *m_pulser;
    LiveSyncer *m_liveSyncer;
    std::array<LinkState, 4> m_linkStates {{OutOfSync, OutOfSync, OutOfSync, InSync}};
    QTimer *m_masterGainTimer;
    QTimer *m_silentRecallPendingTimer;
    double m_masterGain = 0.0;
    bool m_mute = true;
    Zub::UserInputType m_userInput = Zub::UserInputOff;
    // Counts of the master gain changes submitted, and of the input choices and recalls made (in any window), so that
    // a request knows when a newer one overtook it.
    int m_masterGainEdits = 0;
    int m_inputEdits = 0;
    int m_recalls = 0;
    // Recalls sent and not yet ended, and whether a store left the preset link to them.
    int m_recallsUnderway = 0;
    bool m_storeLeftLinkToRecall = false;
    // Master gain and input writes sent and not yet ended: device data read meanwhile may predate them.
    int m_masterGainWrites = 0;
    // A master gain write came due while another was on its way; it goes when that one has ended.
    bool m_masterGainDue = false;
    // The same for an input selection.
    bool m_inputDue = false;
    int m_inputWrites = 0;
    // An edit after the store's upload was made goes to the running preset (live or with a whole upload), which the
    // silent recall replaces.
    bool m_editedSinceStore = false;
    // A full resynchronisation reads the device's presets first; no preset synchronisation started since.
    bool m_presetSyncDue = false;
};

Q_DECLARE_METATYPE(Zub::UserInputType)
