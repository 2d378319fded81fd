#include "zubcontroller/livesyncer.h"

#include "comm/device.h"
#include "comm/livecmdhelper.h"
#include "comm/retrievepresetrequest.h"
#include "comm/simplecommandrequest.h"
#include "comm/submitpresetrequest.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubuserpreset.h"
#include "zubcontroller/livemodecmdgroup.h"

#include <QDebug>
#include <QPointer>
#include <QTimer>

#include <utility>

namespace {

QString indexText(PresetInfoList::Index index)
{
    return QStringLiteral("%1%2").arg(index.number).arg(index.isUserPreset ? QStringLiteral(" (user)") : QString());
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

LiveSyncer::LiveSyncer(DevicePreset *preset, Device *device, QObject *parent)
    : QObject(parent)
    , m_preset(preset)
    , m_context(new UserPresetContext(this))
    , m_device(device)
    , m_batchTimer(new QTimer(this))
{
    m_context->setDevice(device);
    m_preset->setContext(m_context);
    m_batchTimer->setSingleShot(true);
    m_batchTimer->setInterval(BatchIntervalMs);
    connect(m_preset, &DevicePreset::valueChanged, this, &LiveSyncer::enqueueLiveCmdIfNeeded);
    connect(m_batchTimer, &QTimer::timeout, this, &LiveSyncer::onBatchDue);
    // Edits still waiting for their batch were made to the running preset: they go before any recall, wherever it
    // was chosen, never onto the recalled preset. A silent recall runs the stored copy of this very preset.
    connect(m_device, &Device::presetRecallAboutToBeSent, this, [this](bool silent) {
        if (silent)
            return;
        syncAllDirtyAddrs();
        ++m_recallsUnderway;
    });
    // Edits made while the amplifier loads the recalled preset were made on the one shown, and wait: a recalled
    // preset that runs now brings the download that drops them, one that was refused or is the same lets them go.
    connect(m_device, &Device::presetRecallEnded, this, [this](bool silent) {
        if (silent)
            return;
        const bool counted = m_recallsUnderway > 0;
        if (counted)
            --m_recallsUnderway;
        if (m_device->isActivePresetUncertain()) {
            loseTrackOfRunningPreset();
            return;
        }
        if (counted && m_recallsUnderway == 0 && m_pendingRequests.isEmpty() && !m_dirtyAddrs.isEmpty()
            && !m_batchTimer->isActive() && m_state == ChangesPending)
            syncAllDirtyAddrs();
    });
}

LiveSyncer::~LiveSyncer()
{
    // Requests in flight end on their own; they must not call back into a destroyed engine.
    for (BasicRequest *request : qAsConst(m_pendingRequests))
        disconnect(request, nullptr, this, nullptr);
}

void LiveSyncer::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit syncStateChanged(state);
}

void LiveSyncer::enqueueLiveCmdIfNeeded(const TreeItemAddress &address)
{
    if (m_state == OutOfSync || m_state == FullSyncRunning)
        return;
    if (!Zub::isLiveModeRelevant(address))
        return;
    qDebug().noquote() << address.toString() << "changed";
    if (!m_dirtyAddrs.contains(address))
        m_dirtyAddrs.append(address);
    setState(ChangesPending);
    if (!m_batchTimer->isActive())
        m_batchTimer->start();
}

bool LiveSyncer::mayDelayRecompute(const TreeItemAddress &address) const
{
    const TreeItemAddress element = address.parent();
    if (element.lastTag() != TuvTags::Eq)
        return false;
    for (const TreeItemAddress &dirty : m_dirtyAddrs) {
        if (dirty == element || dirty.isDescendantOf(element))
            return true;
    }
    return false;
}

void LiveSyncer::onBatchDue()
{
    // A device slower than the batches would otherwise work through every value in between, further and further
    // behind the user: the changes wait for the requests on their way and then go with their newest values.
    if (!m_pendingRequests.isEmpty() || m_recallsUnderway > 0)
        return;
    syncAllDirtyAddrs();
}

void LiveSyncer::sendCollectedChangesNow()
{
    if (!m_batchTimer->isActive())
        return;
    m_batchTimer->stop();
    onBatchDue();
}

void LiveSyncer::syncAllDirtyAddrs()
{
    bool unsent = false;
    while (!m_dirtyAddrs.isEmpty()) {
        const TreeItemAddress address = m_dirtyAddrs.takeFirst();
        const bool delay = mayDelayRecompute(address);
        qDebug().noquote() << "Sending cmd for" << address.toString() << "delayRecompute=" << boolText(delay) << "...";
        QVector<tV2LiveCommandMsg> group;
        // The timer's slot: a value that cannot be sent is dropped and the others still go.
        try {
            group = Zub::buildLiveModeCmdGroup(address, m_preset, delay);
        } catch (const std::exception &e) {
            qWarning().noquote() << "Cannot send live cmd for" << address.toString() << ":" << e.what();
            unsent = true;
            continue;
        } catch (...) {
            qWarning().noquote() << "Cannot send live cmd for" << address.toString();
            unsent = true;
            continue;
        }
        sendLiveCmds(group);
    }
    // The device now differs from the local preset until the next full synchronisation.
    if (unsent)
        setState(OutOfSync);
}

void LiveSyncer::sendLiveCmds(const QVector<tV2LiveCommandMsg> &group)
{
    // Unplugged, its line may hold another amplifier by now, which would take the changes as its own.
    if (!m_device->isOnline()) {
        qWarning().noquote() << "Not sending live commands to" << m_device->name() << ": it is offline";
        abortAllPendingCmds();
        setState(OutOfSync);
        return;
    }
    setState(ChangesPending);
    QVector<QelComm::V2LiveCmd> cmds;
    cmds.reserve(group.size());
    for (const tV2LiveCommandMsg &msg : group)
        cmds.append(QelComm::V2LiveCmd(msg, QByteArray()));
    SimpleCommandRequest *request = QelComm::buildV2LiveRequest(m_device, cmds);
    m_pendingRequests.append(request);
    const QString text = Zub::printLiveModeCmdGroup(group);
    connect(request, &BasicRequest::finished, this, [this, request, text] {
        qDebug().noquote() << text << "finished";
        m_pendingRequests.removeOne(request);
        // Only live requests end here; a full synchronisation in between owns the state, and changes still waiting
        // for their batch have not reached the device yet.
        if (m_pendingRequests.isEmpty() && m_dirtyAddrs.isEmpty() && m_state == ChangesPending)
            setState(InSync);
        m_device->notifyActivePresetSmudged();
        // Changes whose batch came due while this was on its way.
        if (m_pendingRequests.isEmpty() && !m_dirtyAddrs.isEmpty() && !m_batchTimer->isActive()
            && m_state == ChangesPending && m_recallsUnderway == 0)
            syncAllDirtyAddrs();
    });
    connect(request, &BasicRequest::failed, this, [this, request, text](BasicRequest::FailureReason reason) {
        qDebug().noquote() << text << "FAILED, reason:" << int(reason);
        m_pendingRequests.removeOne(request);
        abortAllPendingCmds();
        setState(OutOfSync);
    });
    request->send();
}

void LiveSyncer::abortAllPendingCmds()
{
    const QList<BasicRequest *> pending = m_pendingRequests;
    for (BasicRequest *request : pending)
        request->abort();
    dropCollectedChanges();
}

void LiveSyncer::dropCollectedChanges()
{
    m_dirtyAddrs.clear();
    m_batchTimer->stop();
}

void LiveSyncer::loseTrackOfRunningPreset()
{
    qWarning().noquote() << "The preset running on" << m_device->name()
                         << "is not known after a recall. Considering synchronization failed!";
    // A download under way checks what it reads against the base preset known before the recall: it would lay the
    // recalled preset's values over the base preset it replaced. Waiting edits would reach a preset nobody shows.
    if (!m_fullSyncReads.isEmpty()) {
        delete m_fullSync;
        m_fullSync = nullptr;
        for (const QPointer<BasicRequest> &read : std::exchange(m_fullSyncReads, {})) {
            if (read)
                read->abort();
        }
    }
    dropCollectedChanges();
    setState(OutOfSync);
}

QObject *LiveSyncer::startFullSync()
{
    // A synchronisation still running is overtaken: ending first, it would claim sync while the new one still reads
    // what it then puts over the edits made meanwhile.
    delete m_fullSync;
    // What the overtaken one still reads, nobody takes: a whole preset would hold the serial line, and this
    // synchronisation with it. Stopped after its handlers are cut off, so that its failure does not count. An upload
    // goes on: the device would keep half a preset.
    for (const QPointer<BasicRequest> &read : std::exchange(m_fullSyncReads, {})) {
        if (read)
            read->abort();
    }
    m_fullSync = new QObject(this);
    // The bar starts from nothing, not where the previous synchronisation left it.
    emit syncProgressed(0.0);
    return m_fullSync;
}

void LiveSyncer::syncToDevice()
{
    // The upload carries the changes still waiting for their batch; sent live as well, they would reach the device
    // twice and end the busy state before the upload has.
    dropCollectedChanges();
    // As with live changes: the line of an unplugged amplifier may hold another one by now.
    if (!m_device->isOnline()) {
        qWarning().noquote() << "Not uploading the preset to" << m_device->name() << ": it is offline";
        setState(OutOfSync);
        return;
    }
    setState(FullSyncRunning);
    QObject *sync = startFullSync();
    SubmitPresetRequest *request = m_device->submitActivePreset(m_preset, true);
    connect(request, &BasicRequest::finished, sync, [this] { setState(InSync); });
    connect(request, &BasicRequest::failed, sync, [this] { setState(OutOfSync); });
    connect(request, &BasicRequest::progressed, sync, [this](double p) { emit syncProgressed(p); });
}

void LiveSyncer::sendBrokenMsg()
{
    qWarning() << "Throwing a spanner in the works...";
    sendLiveCmds({Zub::buildLiveModeCmd(TreeItemAddress {TuvTags::Device, TuvTags::Gain, TuvTags::Input}, 666, false)});
}

void LiveSyncer::resync()
{
    // Changes not sent yet were made to the preset the download replaces: sent later, they would change the
    // device's preset behind the values the download shows.
    dropCollectedChanges();
    setState(FullSyncRunning);
    QObject *sync = startFullSync();
    // The base preset known here may be the one a recall replaced: the download could not tell what it reads.
    if (m_device->isActivePresetUncertain()) {
        qWarning() << "Broken state: the active preset is not known since a recall";
        setState(OutOfSync);
        return;
    }
    RetrievePresetRequest *active = m_device->retrieveActivePreset(0xFE);
    m_fullSyncReads.append(active);
    const std::optional<PresetInfoList::Index> base = m_device->activeBasePresetIndex();
    if (!base) {
        qCritical() << "Broken state: No active base preset set";
        setState(OutOfSync);
        return;
    }
    if (base->isUserPreset) {
        qWarning() << "Broken state: active base preset points to a user preset";
        setState(OutOfSync);
        return;
    }
    const bool dirty = m_device->isActivePresetDirty();
    connect(active, &BasicRequest::failed, sync, [this] { setState(OutOfSync); });
    connect(active, &BasicRequest::progressed, sync, [this](double p) { emit syncProgressed(0.5 * p); });
    connect(active, &BasicRequest::finished, sync,
            [this, active, base, dirty] { onActivePresetRead(active, *base, dirty); });
}

void LiveSyncer::onActivePresetRead(RetrievePresetRequest *activeRequest, PresetInfoList::Index base, bool dirty)
{
    const std::optional<PresetInfoList::Index> current = m_device->activeBasePresetIndex();
    if (!current || *current != base) {
        QString now = current ? indexText(*current) + QLatin1Char(' ') : QString();
        qWarning().noquote() << "Active preset state has changed during synchronisation process:" << indexText(base)
                             << boolText(dirty) << "->" << now + boolText(m_device->isActivePresetDirty())
                             << ". Considering synchronization failed!";
        setState(OutOfSync);
        return;
    }
    qDebug().noquote() << "Getting base preset" << indexText(base) << "...";
    RetrievePresetRequest *baseRequest = m_device->retrievePresetByIdx(base, 0xFE);
    m_fullSyncReads.append(baseRequest);
    // The active preset must live until the base preset is there.
    QPointer<DevicePreset> activePreset = activeRequest->preset();
    if (activePreset)
        activePreset->setParent(baseRequest);
    connect(baseRequest, &BasicRequest::failed, m_fullSync, [this] { setState(OutOfSync); });
    connect(baseRequest, &BasicRequest::progressed, m_fullSync,
            [this](double p) { emit syncProgressed(0.5 + 0.5 * p); });
    connect(baseRequest, &BasicRequest::finished, m_fullSync,
            [this, baseRequest, activePreset] { onBasePresetRead(baseRequest, activePreset); });
}

void LiveSyncer::onBasePresetRead(RetrievePresetRequest *baseRequest, const DevicePreset *activePreset)
{
    std::unique_ptr<DevicePreset> basePreset(baseRequest->preset());
    if (basePreset)
        basePreset->setParent(nullptr);
    if (!basePreset || !activePreset) {
        qWarning() << "Updating base preset failed: no preset was read";
        setState(OutOfSync);
        return;
    }
    const std::optional<PresetInfoList::Index> current = m_device->activeBasePresetIndex();
    const PresetInfoList::Index index = current ? *current : PresetInfoList::ActiveIndex;
    try {
        updateBasePreset(std::move(basePreset), activePreset, index);
    } catch (const QelException &e) {
        qWarning().noquote() << "Updating base preset failed:" << e.message();
        setState(OutOfSync);
        return;
    }
    setState(InSync);
}

void LiveSyncer::updateBasePreset(std::unique_ptr<DevicePreset> basePreset, const DevicePreset *activePreset,
                                  PresetInfoList::Index index)
{
    abortAllPendingCmds();
    if (index.isUserPreset || index == PresetInfoList::ActiveIndex)
        qWarning().noquote() << "Illegal base preset:" << indexText(index);
    else
        Zub::setPresetReference(m_preset, basePreset->getName(), index.number);
    Zub::adaptStructureToBasePreset(m_preset, basePreset.get());
    Zub::restoreDefaultValues(m_preset, activePreset);
    m_context->setBasePreset(std::move(basePreset));
}
