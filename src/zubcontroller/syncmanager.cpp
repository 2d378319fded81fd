#include "zubcontroller/syncmanager.h"

#include "comm/activepresetidrequest.h"
#include "comm/device.h"
#include "comm/directlyconnecteddevice.h"
#include "comm/livecmdhelper.h"
#include "comm/retrievepresetrequest.h"
#include "comm/simplecommandrequest.h"
#include "comm/submitdevicedatarequest.h"
#include "comm/submitpresetrequest.h"
#include "modelgui/qelgui.h"
#include "preset/devicepreset.h"
#include "preset/devicevalue.h"
#include "preset/presetdescription.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubuserpreset.h"

#include <QDebug>
#include <QMessageBox>
#include <QTimer>
#include <QtEndian>

namespace {

constexpr int PulsePeriodMs = 3000;
constexpr int ConnectionModeTimeoutMs = 7000;
constexpr quint8 WholeDevice = 254;
const TreeItemAddress PresetNameAddress {TuvTags::Device, TuvTags::Name};

// Whether the user's filters of the output are those the base output leaves to the user: the k-th sets the k-th
// special filter of the base, which keeps its type and has sections for no higher order. A preset made on another
// amplifier's base of the same name may hold a high pass where this base has its low pass, or an order this base's
// filter would cut short.
bool filtersFitBase(const TreeItem *userOutput, const TreeItem *baseOutput)
{
    QList<const TreeItem *> special;
    for (const TreeItem *filter : baseOutput->childrenByXmlTag(TuvTags::Filter)) {
        if (filter->getChildData(TuvTags::IsSpecial).toBool())
            special.append(filter);
    }
    const QList<TreeItem *> filters = userOutput->childrenByXmlTag(TuvTags::Filter);
    if (filters.size() != special.size())
        return false;
    for (int k = 0; k < filters.size(); ++k) {
        if (filters.at(k)->getChildData(TuvTags::Filtertype).toString()
                != special.at(k)->getChildData(TuvTags::Filtertype).toString()
            || filters.at(k)->getChildData(TuvTags::Order).toInt()
                > special.at(k)->getChildData(TuvTags::MaxOrder).toInt())
            return false;
    }
    return true;
}

// Whether the user preset has the base preset's channels and each of them as many of these items as the base preset
// gives it room for: one with more would lose them unnoticed, one with fewer cannot be laid over the base preset (the
// amplifier would run a channel the image leaves out on whatever its block holds).
bool hasShapeOfBase(const DevicePreset *user, const DevicePreset *base)
{
    const std::unique_ptr<DevicePreset> shaped(user->clone());
    Zub::adaptStructureToBasePreset(shaped.get(), base);
    const TreeItemAddress device {TuvTags::Device};
    for (const QLatin1String &channelTag : {TuvTags::Input, TuvTags::Output}) {
        const int n = user->nChildren(device, channelTag);
        if (n != shaped->nChildren(device, channelTag))
            return false;
        for (int k = 0; k < n; ++k) {
            const TreeItemAddress channel = device.child(channelTag, k);
            // The load values go with the limiters: a limited output without them would run on what the image
            // holds in their place.
            for (const QLatin1String &tag : {TuvTags::Eq, TuvTags::Filter, TuvTags::Peaklimiter, TuvTags::Rmslimiter,
                                             TuvTags::Impedance, TuvTags::Maxw, TuvTags::Extgain}) {
                if (user->nChildren(channel, tag) != shaped->nChildren(channel, tag))
                    return false;
            }
            if (channelTag == TuvTags::Output
                && !filtersFitBase(user->itemForAddress(channel), base->itemForAddress(channel)))
                return false;
        }
    }
    return true;
}

} // namespace

SyncManager::SyncManager(DevicePreset *preset, Device *device, ConnectionPulser *pulser, QObject *parent)
    : QObject(parent)
    , m_device(device)
    , m_preset(preset)
    , m_pulser(pulser)
    , m_liveSyncer(new LiveSyncer(preset, device, this))
    , m_masterGainTimer(new QTimer(this))
    , m_silentRecallPendingTimer(new QTimer(this))
{
    qRegisterMetaType<Zub::UserInputType>();
    updateBufferFromDeviceData();

    m_masterGainTimer->setSingleShot(true);
    m_masterGainTimer->setInterval(MasterGainDelayMs);
    connect(m_masterGainTimer, &QTimer::timeout, this, &SyncManager::sendMasterGainNow);

    connect(m_liveSyncer, &LiveSyncer::syncStateChanged, this, &SyncManager::onPresetSyncStateChanged);
    connect(m_liveSyncer, &LiveSyncer::syncProgressed, this, &SyncManager::syncProgressed);
    connect(m_device, &Device::deviceDataChanged, this, &SyncManager::updateBufferFromDeviceData);
    // Every recall the user asks for counts, wherever it was chosen (this window, the device table, the designer's
    // device mapping); the silent ones are this window's own after a store.
    connect(m_device, &Device::presetRecallAboutToBeSent, this, [this](bool silent) {
        if (silent)
            return;
        ++m_recalls;
        ++m_recallsUnderway;
        // The next report of an active preset may be of the preset chosen now: skipped as the one a store recalled,
        // the window would go on showing the stored preset while the device runs the chosen one.
        if (m_silentRecallPendingTimer->isActive()) {
            qDebug() << "A preset is recalled on" << m_device->name() << "while a silent recall is pending";
            m_silentRecallPendingTimer->stop();
        }
    });
    // A recall whose report was lost leaves the preset running unknown, also while the live syncer was out of step
    // already (the recall's busy state would stay).
    connect(m_device, &Device::presetRecallEnded, this, [this](bool silent) {
        if (silent)
            return;
        if (m_recallsUnderway > 0)
            --m_recallsUnderway;
        if (m_device->isActivePresetUncertain()) {
            setLinkState(Preset, OutOfSync);
            return;
        }
        settleLinkLeftToRecalls();
    });
    // Every input choice counts as well, this window's own and one made in the device table: the newest decides what
    // the device plays.
    connect(m_device, &Device::inputSelectionAboutToBeSent, this, [this] { ++m_inputEdits; });
    connect(m_preset, &DevicePreset::valueChanged, this, [this](const TreeItemAddress &address) {
        if (Zub::isLiveModeRelevant(address))
            m_editedSinceStore = true;
    });
    if (m_pulser) {
        connect(m_pulser, &ConnectionPulser::connectionStateChanged, this,
                [this](ConnectionPulser::ConnectionState state) { updatePulserConnectionState(state); });
        updatePulserConnectionState(m_pulser->connectionState());
    }

    m_silentRecallPendingTimer->setSingleShot(true);
    m_silentRecallPendingTimer->setInterval(SilentRecallPendingMs);
    connect(m_silentRecallPendingTimer, &QTimer::timeout, this,
            [] { qDebug() << "SilentRecallPendingTimer went into timeout..."; });
}

SyncManager::~SyncManager() = default;

SyncManager::LinkState SyncManager::currentLinkState() const
{
    LinkState worst = InSync;
    for (LinkState state : m_linkStates)
        worst = std::max(worst, state);
    return worst;
}

void SyncManager::setLinkState(LinkCategory category, LinkState state)
{
    if (m_linkStates[category] == state)
        return;
    m_linkStates[category] = state;
    emit linkStateChanged();
}

bool SyncManager::isSilentRecallPending() const
{
    return m_silentRecallPendingTimer->isActive();
}

QByteArray SyncManager::masterGainBlock(quint16 deviceGain, bool mute)
{
    QByteArray block(Zub::MasterGainBlockSize, '\0');
    block[0] = char(Zub::MasterGainBlockId);
    block[1] = char(Zub::MasterGainBlockSize);
    qToLittleEndian<quint16>(deviceGain, block.data() + 2);
    block[4] = mute ? 1 : 0;
    return block;
}

void SyncManager::fail(LinkCategory category, const QString &title, const QString &text)
{
    // Before the box: while it is open, the device's data read again after the failure may put the link back in
    // sync, which must stand.
    setLinkState(category, OutOfSync);
    QelGui::showPlainTextMessage(nullptr, QMessageBox::Critical, title, text);
}

bool SyncManager::failWhenOffline(LinkCategory category, const QString &title)
{
    if (m_device->isOnline())
        return false;
    qWarning().noquote() << "Not sending to" << m_device->name() << ": it is offline";
    fail(category, title, tr("\"%1\" is not connected.").arg(m_device->name()));
    return true;
}

void SyncManager::watchSilentRecall(BasicRequest *recall)
{
    m_silentRecallPendingTimer->start();
    // A refused recall brings no report of an active preset to end the wait: the device runs what it ran before,
    // which is downloaded now.
    connect(recall, &BasicRequest::failed, this, [this](BasicRequest::FailureReason reason) {
        qDebug() << "Silent recall on" << m_device->name() << "failed:" << int(reason) << "- resyncing";
        m_silentRecallPendingTimer->stop();
        resyncPreset();
    });
}

void SyncManager::settleLinkLeftToRecalls()
{
    if (!m_storeLeftLinkToRecall || m_recallsUnderway > 0)
        return;
    m_storeLeftLinkToRecall = false;
    // A recall that brought a new preset has started its download by now. One the device refused, or one of the
    // preset running already, reports nothing new: the store that left the link to it would stay busy for good.
    if (m_linkStates[Preset] == Syncing && m_liveSyncer->state() == LiveSyncer::InSync)
        resyncPreset();
}

bool SyncManager::isRecalledSince(int recalls)
{
    // Another preset chosen while the store ran is the user's newer choice: recalling the stored one would undo it.
    if (recalls == m_recalls)
        return false;
    qDebug() << "A preset was recalled on" << m_device->name() << "while storing; the stored preset is not recalled";
    m_storeLeftLinkToRecall = true;
    settleLinkLeftToRecalls();
    return true;
}

quint16 SyncManager::deviceMasterGain(double gain) const
{
    const TreeItemDescription *description
        = m_preset->presetDescription()->itemDescriptionByXmlTag(QString(TuvTags::Gain));
    return description ? DeviceValue::of<quint16>(description, gain, QStringLiteral("master gain")) : 0;
}

bool SyncManager::canSendMasterGain(double gain) const
{
    try {
        deviceMasterGain(gain);
    } catch (const ValueOutOfRange &) {
        return false;
    }
    return true;
}

void SyncManager::submitMasterGainMute(double gain, bool mute)
{
    ++m_masterGainEdits;
    m_masterGain = gain;
    m_mute = mute;
    if (m_masterGainTimer->isActive())
        return;
    setLinkState(MasterGain, Syncing);
    m_masterGainTimer->start();
}

void SyncManager::showDeviceMasterGain()
{
    const QPair<double, bool> gainMute = Zub::gainAndMuteForDevice(m_device, m_preset->presetDescription());
    // An unknown gain (NaN) is shown each time: it never equals what the window holds.
    if (gainMute.first == m_masterGain && gainMute.second == m_mute)
        return;
    m_masterGain = gainMute.first;
    m_mute = gainMute.second;
    emit masterGainChanged(m_masterGain, m_mute);
}

void SyncManager::showDeviceInput()
{
    const auto input = Zub::UserInputType(Zub::activeInputIdForDevice(m_device));
    if (input == m_userInput)
        return;
    m_userInput = input;
    emit userInputChanged(input);
}

void SyncManager::sendMasterGainNow()
{
    if (failWhenOffline(MasterGain, tr("Failed Sending Master Gain"))) {
        showDeviceMasterGain();
        return;
    }
    // A device slower than the timer would otherwise work through every gain in between, further and further behind
    // the user: the newest goes when the write on its way has ended.
    m_masterGainDue = m_masterGainWrites > 0;
    if (m_masterGainDue)
        return;
    quint16 deviceGain = 0;
    // The timer's slot: a gain the device cannot take is reported, never sent as another one.
    try {
        deviceGain = deviceMasterGain(m_masterGain);
    } catch (const ValueOutOfRange &e) {
        qWarning().noquote() << e.message();
        fail(MasterGain, tr("Failed Sending Master Gain"),
             tr("An error occurred when trying to send Master Gain: %1").arg(e.message()));
        return;
    }
    SubmitDeviceDataRequest *request = m_device->submitDeviceDataExtension(masterGainBlock(deviceGain, m_mute));
    setLinkState(MasterGain, Syncing);
    // Each write carries the whole gain and mute: once a newer one is on its way, its outcome is the one that counts.
    const int edit = m_masterGainEdits;
    ++m_masterGainWrites;
    connect(request, &BasicRequest::finished, this, [this, edit] {
        --m_masterGainWrites;
        if (edit == m_masterGainEdits)
            setLinkState(MasterGain, InSync);
        if (m_masterGainDue)
            sendMasterGainNow();
    });
    connect(request, &BasicRequest::failed, this, [this, edit](BasicRequest::FailureReason reason) {
        --m_masterGainWrites;
        if (m_masterGainDue)
            sendMasterGainNow();
        if (edit != m_masterGainEdits) {
            qDebug() << "Sending an overtaken master gain failed:" << int(reason);
            return;
        }
        showDeviceMasterGain();
        fail(MasterGain, tr("Failed Sending Master Gain"),
             tr("An error occurred when trying to send Master Gain: %1").arg(BasicRequest::reasonToString(reason)));
    });
}

void SyncManager::submitUserInput(Zub::UserInputType input)
{
    if (failWhenOffline(Input, tr("Failed Selecting Input"))) {
        // The selector goes back to the input the window knows the device to have.
        emit userInputChanged(m_userInput);
        return;
    }
    m_userInput = input;
    setLinkState(Input, Syncing);
    ++m_inputEdits;
    // As with the master gain, a selection made while another is on its way goes, as the newest, when that one has
    // ended.
    m_inputDue = m_inputWrites > 0;
    if (!m_inputDue)
        sendUserInputNow();
}

void SyncManager::sendUserInputNow()
{
    m_inputDue = false;
    if (failWhenOffline(Input, tr("Failed Selecting Input")))
        return;
    const Zub::UserInputType input = m_userInput;
    SubmitDeviceDataRequest *request = m_device->submitDeviceDataExtension(Zub::inputBlock(input));
    // A newer selection on its way decides. Taken after the write was announced, which counted it.
    const int edit = m_inputEdits;
    ++m_inputWrites;
    connect(request, &BasicRequest::finished, this, [this, edit, input] {
        --m_inputWrites;
        if (m_inputDue)
            sendUserInputNow();
        if (edit != m_inputEdits)
            return;
        setLinkState(Input, InSync);
        emit userInputChanged(input);
    });
    connect(request, &BasicRequest::failed, this, [this, edit](BasicRequest::FailureReason reason) {
        --m_inputWrites;
        if (m_inputDue)
            sendUserInputNow();
        if (edit != m_inputEdits) {
            qDebug() << "Selecting an overtaken input failed:" << int(reason);
            return;
        }
        showDeviceInput();
        fail(Input, tr("Failed Selecting Input"),
             tr("An error occurred when trying to select input: %1").arg(BasicRequest::reasonToString(reason)));
    });
}

void SyncManager::selectPreset(int position)
{
    if (failWhenOffline(Preset, tr("Failed Recalling Preset")))
        return;
    setLinkState(Preset, Syncing);
    // The live syncer sends the edits still waiting for their batch ahead of the recall.
    SimpleCommandRequest *request = m_device->recallPreset(position, false);
    // The newest recall decides which preset runs; the failure of one it overtook tells nothing. This one was
    // counted as it was sent.
    const int recall = m_recalls;
    connect(request, &BasicRequest::failed, this, [this, recall](BasicRequest::FailureReason reason) {
        if (recall != m_recalls) {
            qDebug() << "An overtaken recall failed:" << int(reason);
            return;
        }
        fail(Preset, tr("Failed Recalling Preset"),
             tr("An error occurred when trying to recall preset: %1").arg(BasicRequest::reasonToString(reason)));
    });
}

void SyncManager::overwriteCurrentPreset()
{
    if (failWhenOffline(Preset, tr("Failed Uploading User Preset")))
        return;
    setLinkState(Preset, Syncing);
    // Without a known active preset there is no stored preset to overwrite; the packed identity would be -1, which
    // reads as user preset 255.
    const int packed = m_device->presetInfoList().presetIdx(m_device->activePresetPosition());
    if (packed < 0) {
        qDebug() << "Failed overwriting preset to" << m_device->name() << ": the active preset is not known";
        fail(Preset, tr("Failed Uploading User Preset"),
             tr("The preset could not be uploaded to %1.").arg(m_device->name()));
        return;
    }
    // The local preset still carries the name it was last stored under; the overwritten preset keeps its own.
    m_preset->writeValue(PresetNameAddress, m_device->presetInfoList().name(m_device->activePresetPosition()));
    SubmitPresetRequest *request = m_device->submitPresetToIdx(m_preset, PresetInfoList::Index(packed));
    m_editedSinceStore = false;
    connect(request, &BasicRequest::finished, this, [this, recalls = m_recalls] {
        if (isRecalledSince(recalls) || failWhenOffline(Preset, tr("Failed Recalling Preset")))
            return;
        watchSilentRecall(m_device->recallPreset(m_device->activePresetPosition(), true));
    });
    connect(request, &BasicRequest::failed, this, [this](BasicRequest::FailureReason reason) {
        qDebug() << "Failed overwriting preset to" << m_device->name() << ":" << int(reason);
        fail(Preset, tr("Failed Uploading User Preset"), tr("The preset could not be uploaded to %1.").arg(m_device->name()));
    });
}

void SyncManager::submitCurrentAsNewPreset(const QString &name)
{
    if (failWhenOffline(Preset, tr("Failed Uploading User Preset")))
        return;
    m_preset->writeValue(PresetNameAddress, name);
    SubmitPresetRequest *request = m_device->submitNewPreset(m_preset, true);
    m_editedSinceStore = false;
    connect(request, &BasicRequest::finished, this, [this, request, recalls = m_recalls] {
        if (isRecalledSince(recalls) || failWhenOffline(Preset, tr("Failed Recalling Preset")))
            return;
        watchSilentRecall(m_device->recallPresetByIdx(request->presetIdx(), true));
    });
    connect(request, &BasicRequest::failed, this, [this](BasicRequest::FailureReason reason) {
        qDebug() << "Failed uploading preset to" << m_device->name() << ":" << int(reason);
        fail(Preset, tr("Failed Uploading User Preset"), tr("The preset could not be uploaded to %1.").arg(m_device->name()));
    });
}

void SyncManager::submitNewUserPreset(std::unique_ptr<DevicePreset> preset)
{
    setLinkState(Preset, Syncing);
    const std::shared_ptr<DevicePreset> imported(preset.release());
    RetrievePresetRequest *baseRequest
        = m_device->retrievePresetByIdx(PresetInfoList::Index(Zub::basePresetIndex(imported.get()).number, false),
                                        WholeDevice);
    connect(baseRequest, &BasicRequest::finished, this, [this, imported, baseRequest, recalls = m_recalls] {
        DevicePreset *base = baseRequest->preset();
        if (!base) {
            fail(Preset, tr("Failed Uploading Imported Preset"),
                 tr("The base preset could not be obtained from \"%1\".").arg(m_device->name()));
            return;
        }
        // A preset made on an amplifier of another kind may name a base of the same name and number with other
        // channels: stored, it could never be recalled. Nothing has changed on the device.
        QString misfit;
        try {
            const std::unique_ptr<DevicePreset> trial(base->clone());
            Zub::applyToBasePreset(imported.get(), trial.get());
            if (!hasShapeOfBase(imported.get(), base))
                misfit = QStringLiteral(
                    "its EQs, filters, limiters or load values are not those the base preset leaves to the user");
        } catch (const QelException &e) {
            misfit = e.message();
        }
        if (!misfit.isEmpty()) {
            qWarning().noquote() << "The imported preset does not fit its base preset on" << m_device->name() << ":"
                                 << misfit;
            // Nothing has changed on the device. A synchronisation or a recall begun meanwhile tells the link when it
            // ends; otherwise the link is what the live syncer knows.
            if (!m_presetSyncDue && recalls == m_recalls) {
                const LiveSyncer::State state = m_liveSyncer->state();
                if (state == LiveSyncer::InSync)
                    setLinkState(Preset, InSync);
                else if (state == LiveSyncer::OutOfSync)
                    setLinkState(Preset, OutOfSync);
            }
            QelGui::showPlainTextMessage(nullptr, QMessageBox::Critical, tr("Failed Uploading Imported Preset"),
                                         tr("The preset \"%1\" does not fit the base preset \"%2\" on \"%3\".")
                                             .arg(imported->getName(), base->getName(), m_device->name()));
            return;
        }
        // Each request of the import goes only to a device still online: unplugged meanwhile, its line may hold
        // another amplifier by now, which would store the preset and run it.
        if (failWhenOffline(Preset, tr("Failed Uploading Imported Preset")))
            return;
        base->setParent(nullptr);
        auto *context = new UserPresetContext(imported.get());
        context->setBasePreset(std::unique_ptr<DevicePreset>(base));
        imported->setContext(context);
        SubmitPresetRequest *upload = m_device->submitNewPreset(imported.get(), true);
        connect(upload, &BasicRequest::finished, this, [this, upload, recalls] {
            if (isRecalledSince(recalls) || failWhenOffline(Preset, tr("Failed Recalling New Preset")))
                return;
            SimpleCommandRequest *recall = m_device->recallPresetByIdx(upload->presetIdx(), false);
            connect(recall, &BasicRequest::failed, this, [this](BasicRequest::FailureReason reason) {
                fail(Preset, tr("Failed Recalling New Preset"),
                     tr("An error occurred when trying to recall the new preset: %1")
                         .arg(BasicRequest::reasonToString(reason)));
            });
        });
        connect(upload, &BasicRequest::failed, this, [this](BasicRequest::FailureReason reason) {
            qDebug() << "Failed uploading new preset to" << m_device->name() << ":" << int(reason);
            fail(Preset, tr("Failed Uploading Imported Preset"),
                 tr("The preset could not be uploaded to %1.").arg(m_device->name()));
        });
    });
    connect(baseRequest, &BasicRequest::failed, this, [this](BasicRequest::FailureReason reason) {
        qWarning() << "Failed obtaining base preset from" << m_device->name() << ":" << int(reason);
        fail(Preset, tr("Failed Uploading Imported Preset"),
             tr("The base preset could not be obtained from \"%1\".").arg(m_device->name()));
    });
    // The handlers hold the imported preset; it goes with them when the base preset request has ended.
}

void SyncManager::resyncAll()
{
    emit syncProgressed(0.0);
    resyncDeviceData();
    resyncPulser();
    // What the device runs may not be what it last reported: its presets could not be read, or it restarted (a power
    // cycle, a firmware update) and came back too busy to tell them. They are read first; an active preset that
    // changed starts the synchronisation through the toolbar, else it starts here, so that only one runs.
    setLinkState(Preset, Syncing);
    m_presetSyncDue = true;
    BasicRequest *list = m_device->sendRetrievePresetListRequest();
    if (!list) {
        resyncPreset();
        return;
    }
    connect(list, &BasicRequest::finished, this, [this] {
        ActivePresetIdRequest *active = m_device->refreshActivePresetId();
        if (!active) {
            resyncPresetIfDue();
            return;
        }
        // Connected after the device's own handler: the reported preset is applied when this runs.
        connect(active, &BasicRequest::finished, this, &SyncManager::resyncPresetIfDue);
        connect(active, &BasicRequest::failed, this, &SyncManager::failPresetReadIfDue);
    });
    connect(list, &BasicRequest::failed, this, &SyncManager::failPresetReadIfDue);
}

void SyncManager::resyncPresetIfDue()
{
    if (m_presetSyncDue)
        resyncPreset();
}

void SyncManager::failPresetReadIfDue(BasicRequest::FailureReason reason)
{
    if (!m_presetSyncDue)
        return;
    m_presetSyncDue = false;
    qWarning() << "Failed reading the presets of" << m_device->name() << ":" << int(reason);
    setLinkState(Preset, OutOfSync);
}

void SyncManager::resyncDeviceData()
{
    if (auto *direct = qobject_cast<DirectlyConnectedDevice *>(m_device))
        direct->reloadDeviceData();
    else
        qWarning() << "Cannot force device data reload for" << m_device->name();
}

void SyncManager::resyncPulser()
{
    if (m_pulser && !m_pulser->isConnected())
        m_pulser->startPulsing(PulsePeriodMs, ConnectionModeTimeoutMs);
}

void SyncManager::resyncPreset()
{
    m_presetSyncDue = false;
    if (m_silentRecallPendingTimer->isActive() && m_editedSinceStore) {
        // The recalled preset lacks the edits made since the upload: the window must show what the device runs.
        qDebug() << "Silent recall was pending, but the preset was edited since it was stored - resyncing";
        m_silentRecallPendingTimer->stop();
    } else if (m_silentRecallPendingTimer->isActive()) {
        qDebug() << "Silent recall was pending - omitting resync!";
        m_silentRecallPendingTimer->stop();
        setLinkState(Preset, InSync);
        return;
    }
    m_liveSyncer->resync();
}

void SyncManager::resyncPresetToDevice()
{
    // The upload carries edits that are not sent live (limiter settings, stereo links); a store's silent recall
    // after it replaces them like any live edit.
    m_editedSinceStore = true;
    m_liveSyncer->syncToDevice();
}

void SyncManager::sendBrokenMsg()
{
    m_liveSyncer->sendBrokenMsg();
}

void SyncManager::sendWaitingWritesNow()
{
    if (m_masterGainTimer->isActive()) {
        m_masterGainTimer->stop();
        sendMasterGainNow();
    }
    m_liveSyncer->sendCollectedChangesNow();
}

bool SyncManager::hasWritesUnderway() const
{
    return m_masterGainTimer->isActive() || m_masterGainWrites > 0 || m_inputWrites > 0
        || m_liveSyncer->hasChangesUnderway();
}

void SyncManager::updateBufferFromDeviceData()
{
    // What a write still on its way sets is decided by its end and the data read after it; data read before it
    // arrived would put the older value back under the user's hand.
    if (!m_masterGainTimer->isActive() && m_masterGainWrites == 0) {
        showDeviceMasterGain();
        setLinkState(MasterGain, InSync);
    }
    if (m_inputWrites > 0)
        return;
    showDeviceInput();
    setLinkState(Input, InSync);
}

void SyncManager::onPresetSyncStateChanged(LiveSyncer::State state)
{
    switch (state) {
    case LiveSyncer::OutOfSync:
        setLinkState(Preset, OutOfSync);
        break;
    case LiveSyncer::FullSyncRunning:
        setLinkState(Preset, Syncing);
        emit presetSyncStarted();
        break;
    case LiveSyncer::InSync:
        setLinkState(Preset, InSync);
        break;
    case LiveSyncer::ChangesPending:
        setLinkState(Preset, Syncing);
        break;
    }
}

void SyncManager::updatePulserConnectionState(ConnectionPulser::ConnectionState state)
{
    switch (state) {
    case ConnectionPulser::Connected:
        setLinkState(Pulser, InSync);
        break;
    case ConnectionPulser::Connecting:
        setLinkState(Pulser, Syncing);
        break;
    case ConnectionPulser::NotConnected:
        setLinkState(Pulser, OutOfSync);
        break;
    }
}
