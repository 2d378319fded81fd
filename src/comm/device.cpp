/*
 * Turns operations on a device into request objects and returns them, so that the caller can
 * follow the outcome. List positions are first resolved through presetInfoList() to a preset
 * index; where that fails, most operations return a request that fails on the next turn of the
 * event loop. Work that changes the stored presets is followed by a fresh read of the preset list
 * and then of the active preset, chained through finished(). The object also remembers the active
 * preset and its dirty state, and reserves numbers for new presets whose upload the list doesn't
 * show yet.
 */
#include "comm/device.h"

#include "binary/shared/abstractpresetpreprocessor.h"
#include "binary/shared/binaryconverter.h"
#include "comm/activepresetidrequest.h"
#include "comm/base/abstractdevicecommandfactory.h"
#include "comm/deviceextensionblocks.h"
#include "comm/devicerequest.h"
#include "comm/renamepresetrequest.h"
#include "comm/retrievepresetlistrequest.h"
#include "comm/retrievepresetrequest.h"
#include "comm/simplecommandrequest.h"
#include "comm/submitdevicedatarequest.h"
#include "comm/submitpresetrequest.h"
#include "preset/devicedataextension.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"

#include <QDebug>

#include <algorithm>

namespace {
// Both replace BasicRequest's default of 500 ms for commands that are given longer to answer.
constexpr int RecallTimeout_ms = 2000;
constexpr int EraseFlashTimeout_ms = 20000;
// Has to match V2DeviceCommandFactory::WholeDevice, which has the same value.
constexpr quint8 WholeDevice = 0xFE;

// Whether one of the extension's blocks is the input block.
bool extensionSelectsInput(const QByteArray &extension)
{
    // The first number of each pair is the offset of the block's id byte. The cast to quint8
    // matters where char is signed: an id from 0x80 up would otherwise compare as negative. An
    // extension without blocks gives false.
    const QVector<QPair<int, int>> blocks = DeviceDataExtension::blocks(extension);
    return std::any_of(blocks.cbegin(), blocks.cend(), [&extension](const QPair<int, int> &block) {
        return quint8(extension.at(block.first)) == DeviceExtensionBlocks::InputBlockId;
    });
}
} // namespace

Device::Device(QObject *parent)
    : QObject(parent)
{
    // Registered by name so that these pointers can travel as arguments of queued signals.
    qRegisterMetaType<Device *>("Device*");
    qRegisterMetaType<DeviceRequest *>("DeviceRequest*");
}

Device::~Device() = default;

QString Device::name() const
{
    return deviceData().name();
}

int Device::nMembers() const
{
    return 1;
}

quint16 Device::serialNumber() const
{
    return deviceData().serial();
}

FirmwareVersionNumber Device::firmwareVersion() const
{
    return deviceData().firmwareVersion();
}

quint16 Device::typeId() const
{
    return deviceData().typeId();
}

int Device::startupPresetPosition() const
{
    // The false marks the startup number as one of the presets that are not user presets, which
    // are numbered separately.
    return presetInfoList().position(PresetInfoList::Index(deviceData().startupPreset(), false));
}

bool Device::isOnline() const
{
    const QBitArray status = onlineStatus();
    // A single cleared bit makes the device offline: with three bits of which two are set, 2
    // differs from 3. An empty status counts as online, as 0 equals 0.
    return status.count(true) == status.size();
}

QString Device::toString() const
{
    return QStringLiteral("%1(serialNo=%2, name=\"%3\", nComponents=%4, fwVersion=%5)")
        .arg(objectName(), QString::number(serialNumber()), name(), QString::number(nComponents()),
             firmwareVersion().toString());
}

int Device::activePresetPosition() const
{
    return positionOf(m_activePreset);
}

int Device::activeBasePresetPosition() const
{
    return positionOf(m_activeBasePreset);
}

void Device::setActivePreset(PresetInfoList::Index active, PresetInfoList::Index base, bool dirty)
{
    // Cleared ahead of the comparison, because a report that confirms the known preset settles the
    // doubt just as well as one that changes it.
    m_activePresetUncertain = false;
    if (m_activePreset == active && m_activeBasePreset == base && m_activePresetDirty == dirty)
        return;
    m_activePreset = active;
    m_activeBasePreset = base;
    m_activePresetDirty = dirty;
    // Emitted after all three fields are stored, so that a slot reading them back sees the new
    // state.
    emit activePresetPositionChanged(activePresetPosition(), dirty);
}

void Device::notifyActivePresetSmudged()
{
    // Signals just the change from unmodified to modified; further edits of a dirty preset stay
    // silent.
    if (m_activePresetDirty)
        return;
    m_activePresetDirty = true;
    emit activePresetPositionChanged(activePresetPosition(), true);
}

void Device::signalRequest(DeviceRequest *request)
{
    emit requestSent(request);
}

void Device::cleanUpScheduledPosOnDevices()
{
    // Releases the numbers whose upload has ended and keeps those still under way: with 5 and 6
    // scheduled and 5 uploaded, 6 stays reserved.
    m_scheduledPosOnDevices.subtract(m_uploadedPosOnDevices);
    m_uploadedPosOnDevices.clear();
}

ActivePresetIdRequest *Device::refreshActivePresetId()
{
    ActivePresetIdRequest *request = sendActivePresetIdRequest();
    if (!request)
        return nullptr;
    // Connected before the request is returned, so the new active preset is in place when a
    // caller's own handler for finished() runs.
    connect(request, &BasicRequest::finished, this, [this, request] {
        setActivePreset(request->activePresetIdx(), request->activeBasePresetIdx(), request->isDirty());
    });
    return request;
}

int Device::positionOf(const std::optional<PresetInfoList::Index> &idx) const
{
    // Gives -1 as long as no preset is known.
    return idx ? presetInfoList().position(*idx) : -1;
}

SubmitPresetRequest *Device::submitActivePreset(const DevicePreset *preset, bool userFlag)
{
    // The number ActivePreset addresses the running preset rather than a stored one. Writing to it
    // leaves the stored preset behind, hence the dirty mark once the write has finished.
    SubmitPresetRequest *request
        = submitPresetToPresetIdx(preset, PresetInfoList::Index(tPresetInfo::ActivePreset, userFlag));
    if (request)
        connect(request, &BasicRequest::finished, this, &Device::notifyActivePresetSmudged);
    return request;
}

SubmitPresetRequest *Device::submitPreset(int position, const DevicePreset *preset)
{
    const int packed = presetInfoList().presetIdx(position);
    if (packed < 0) {
        qWarning() << "No preset to overwrite at position" << position;
        // A failing request is returned rather than null, so the caller handles this like any
        // other failure. ActiveIndex merely fills the constructor's argument, as nothing is sent.
        auto *request = new SubmitPresetRequest(this, preset, PresetInfoList::ActiveIndex);
        request->failWithoutSending(BasicRequest::ErrorProcessing);
        return request;
    }
    return submitPresetToIdx(preset, PresetInfoList::Index(packed));
}

SubmitPresetRequest *Device::submitPresetToIdx(const DevicePreset *preset, PresetInfoList::Index idx)
{
    SubmitPresetRequest *request = submitPresetToPresetIdx(preset, idx);
    // Overwriting the stored copy of the running preset makes the two differ. The test is made at
    // submission, so a change of the active preset during the upload doesn't alter what happens at
    // its end.
    if (request && !m_activePresetDirty && m_activePreset == idx)
        connect(request, &BasicRequest::finished, this, &Device::notifyActivePresetSmudged);
    return request;
}

SubmitPresetRequest *Device::submitPresetByName(const DevicePreset *preset)
{
    const QString name = preset ? preset->getName() : QString();
    // Stays -1 when the lookup throws, so both ways of not finding the name end in the check
    // below. Unlike submitPreset(), this method then returns null, which the caller has to check.
    // A null preset is looked up under an empty name.
    int packed = -1;
    try {
        packed = presetInfoList().presetIdxByName(name);
    } catch (const NameNotFound &) {
    }
    if (packed < 0) {
        qWarning().noquote() << "Call to submitPresetByName() with non-existant name" << name;
        return nullptr;
    }
    return submitPresetToIdx(preset, PresetInfoList::Index(packed));
}

SubmitPresetRequest *Device::submitNewPreset(const DevicePreset *preset, bool userFlag)
{
    // This also reserves the number, so a second new preset submitted before the list is read
    // again gets a different one.
    const int number = scheduleNewPosOnDevice(userFlag);
    if (number < 0) {
        qWarning() << "No free preset number left on" << toString();
        auto *request = new SubmitPresetRequest(this, preset, PresetInfoList::ActiveIndex);
        request->failWithoutSending(BasicRequest::ErrorProcessing);
        return request;
    }
    SubmitPresetRequest *request = submitPresetToPresetIdx(preset, PresetInfoList::Index(quint8(number), userFlag));
    if (request) {
        // Both outcomes lead to the same slot, because a failed upload has to give up its reserved
        // number too.
        connect(request, &BasicRequest::finished, this, &Device::onNewPresetUploaded);
        connect(request, &BasicRequest::failed, this, &Device::onNewPresetUploaded);
    }
    return request;
}

RetrievePresetRequest *Device::retrieveActivePreset(quint8 component)
{
    return sendRetrievePresetRequest(PresetInfoList::ActiveIndex, component);
}

RetrievePresetRequest *Device::retrievePreset(int position, quint8 component)
{
    const PresetInfoList list = presetInfoList();
    // A preset can have a different index on a single component than in the list as a whole, so
    // reading from one component needs its own lookup.
    const int packed
        = component == WholeDevice ? list.presetIdx(position) : list.presetIdxOnComponent(position, component);
    if (packed < 0) {
        qWarning() << "No preset to read at position" << position << "of component" << component;
        auto *request = new RetrievePresetRequest(this, PresetInfoList::ActiveIndex, component);
        request->failWithoutSending(BasicRequest::ErrorProcessing);
        return request;
    }
    return sendRetrievePresetRequest(PresetInfoList::Index(packed), component);
}

RetrievePresetRequest *Device::retrievePresetByIdx(PresetInfoList::Index idx, quint8 component)
{
    return sendRetrievePresetRequest(idx, component);
}

SimpleCommandRequest *Device::recallPreset(int position, bool silent)
{
    const int packed = presetInfoList().presetIdx(position);
    // A position without a preset doesn't fail here as it does in submitPreset() and
    // erasePreset(): the recall goes out with ActiveIndex instead.
    return recallPresetByIdx(packed < 0 ? PresetInfoList::ActiveIndex : PresetInfoList::Index(packed), silent);
}

SimpleCommandRequest *Device::recallPresetByIdx(PresetInfoList::Index idx, bool silent)
{
    // Announces the recall before anything is sent. presetRecallEnded() follows whether the recall
    // or the report after it finishes or fails, so listeners can pair the two signals.
    emit presetRecallAboutToBeSent(silent);
    auto *request = new SimpleCommandRequest(this, [idx, silent](const AbstractDeviceCommandFactory *factory) {
        return QList<DeviceCommand> {factory->recallPresetCmd(idx.number, silent, idx.isUserPreset)};
    });
    // Has to precede send(), since sendCommand() stamps the time-out on a command when it is sent.
    request->setCmdTimeout(RecallTimeout_ms);
    request->send();
    const auto ended = [this, silent] { emit presetRecallEnded(silent); };
    // Without the report, the active preset known here may be the one the recall replaced. A silent recall runs a
    // copy its caller keeps; a recall the device refused left the running preset as it was.
    const auto endedUnreported = [this, silent, ended] {
        if (!silent)
            m_activePresetUncertain = true;
        ended();
    };
    // A confirmed recall doesn't end the operation yet: the active preset is read back first, and
    // the end is signalled after that read. If the read can't be started or fails, the end is
    // still signalled, but a recall that isn't silent leaves the active preset marked as
    // uncertain.
    connect(request, &BasicRequest::finished, this, [this, ended, endedUnreported] {
        ActivePresetIdRequest *report = refreshActivePresetId();
        if (!report) {
            endedUnreported();
            return;
        }
        // Connected after the report's own handler: the reported preset is applied when these run.
        connect(report, &BasicRequest::finished, this, ended);
        connect(report, &BasicRequest::failed, this, endedUnreported);
    });
    connect(request, &BasicRequest::failed, this, [ended, endedUnreported](BasicRequest::FailureReason reason) {
        reason == BasicRequest::RejectedByDevice ? ended() : endedUnreported();
    });
    return request;
}

BasicRequest *Device::reorderPresets(const QList<int> &order)
{
    QByteArray bytes;
    bytes.reserve(order.size());
    // One byte per preset number, so numbers have to lie between 0 and 255; the cast would cut
    // larger ones to their low eight bits.
    for (int number : order)
        bytes.append(char(quint8(number)));
    auto *reorder = new SimpleCommandRequest(
        this, [bytes](const AbstractDeviceCommandFactory *factory) { return factory->reorderPresetsCmd(bytes); });
    // The list read below is started without waiting for the reorder to finish. It is also the
    // request that is returned, so the caller follows the read and not the reorder itself.
    reorder->send();
    BasicRequest *listRequest = sendRetrievePresetListRequest();
    if (listRequest)
        connect(listRequest, &BasicRequest::finished, this, &Device::refreshActivePresetId);
    return listRequest;
}

SimpleCommandRequest *Device::erasePreset(int position)
{
    const int packed = presetInfoList().presetIdx(position);
    if (packed < 0) {
        qWarning() << "No preset to erase at position" << position;
        // The constructor wants a function that makes commands. This one yields none, and it isn't
        // needed, as the request fails without send().
        auto *request = new SimpleCommandRequest(
            this, [](const AbstractDeviceCommandFactory *) { return QList<DeviceCommand>(); });
        request->failWithoutSending(BasicRequest::ErrorProcessing);
        return request;
    }
    return erasePresetByIdx(PresetInfoList::Index(packed));
}

SimpleCommandRequest *Device::erasePresetByIdx(PresetInfoList::Index idx)
{
    auto *request = new SimpleCommandRequest(this, [idx](const AbstractDeviceCommandFactory *factory) {
        return QList<DeviceCommand> {factory->erasePresetCmd(idx.number, idx.isUserPreset)};
    });
    // The erase changes the preset list, so the list is read again once the device has confirmed,
    // and the active preset after it.
    connect(request, &BasicRequest::finished, this, &Device::retrievePresetList);
    request->send();
    return request;
}

SimpleCommandRequest *Device::eraseFlashMemory()
{
    auto *request = new SimpleCommandRequest(
        this, [](const AbstractDeviceCommandFactory *factory) { return factory->eraseFlashCmds(); });
    request->setCmdTimeout(EraseFlashTimeout_ms);
    connect(request, &BasicRequest::finished, this, &Device::retrievePresetList);
    request->send();
    return request;
}

SubmitDeviceDataRequest *Device::submitDeviceData(const DeviceData &data)
{
    return submitDeviceDataInternal(data, QByteArray(), false);
}

SubmitDeviceDataRequest *Device::submitDeviceDataExtension(const QByteArray &extension)
{
    // Listeners hear of the input change before the write is started.
    if (extensionSelectsInput(extension))
        emit inputSelectionAboutToBeSent();
    return submitDeviceDataInternal(deviceData(), extension, true);
}

SubmitDeviceDataRequest *Device::submitName(const QString &name)
{
    // Works on a copy: the record known here keeps its old name, while the device gets the whole
    // record with its other fields as they are now.
    DeviceData renamed = deviceData();
    renamed.setName(name);
    return submitDeviceDataInternal(renamed, QByteArray(), false);
}

int Device::scheduleNewPosOnDevice(bool userFlag)
{
    const PresetInfoList list = presetInfoList();
    // Holds the used numbers of one kind only. User presets and the others are numbered
    // separately, so number 3 may exist once in each.
    QSet<int> taken;
    for (int position = 0; position < list.size(); ++position) {
        const PresetInfoList::Index idx(list.presetIdx(position));
        if (idx.isUserPreset == userFlag)
            taken.insert(idx.number);
    }
    // Takes the lowest number neither listed nor reserved: with 0, 1 and 3 in the list and 2
    // reserved, the result is 4. The search stops below ActivePreset, which addresses the running
    // preset. The result is -1 when no number is left.
    for (int number = 0; number < tPresetInfo::ActivePreset; ++number) {
        const PresetInfoList::Index idx(quint8(number), userFlag);
        if (taken.contains(number) || m_scheduledPosOnDevices.contains(idx))
            continue;
        m_scheduledPosOnDevices.insert(idx);
        return number;
    }
    return -1;
}

QList<DevicePreset *> Device::preparePresetForSending(const DevicePreset *preset) const
{
    // An empty result means that the preset goes out as it is, which is how sendingProblem() reads
    // it. The caller owns the presets in a list that isn't empty and has to delete them.
    if (!m_presetPreprocessor)
        return {};
    return m_presetPreprocessor->process(preset, deviceData());
}

QString Device::sendingProblem(const DevicePreset *preset) const
{
    if (!preset || !m_binaryConverter)
        return QString();
    // Declared outside the try block so that the parts are deleted whether or not a conversion
    // throws.
    QList<DevicePreset *> parts;
    QString problem;
    // A trial run: the binary results are dropped, and what counts is whether the preparation or a
    // conversion throws a QelException. Its message becomes the answer, and an empty string means
    // that no problem was found.
    try {
        parts = preparePresetForSending(preset);
        if (parts.isEmpty())
            m_binaryConverter->convertPresetToBinary(preset);
        for (const DevicePreset *part : qAsConst(parts))
            m_binaryConverter->convertPresetToBinary(part);
    } catch (const QelException &e) {
        problem = e.message();
    }
    qDeleteAll(parts);
    return problem;
}

void Device::onNewPresetUploaded()
{
    // sender() is set only while a signal is being delivered. Called directly, this slot reads the
    // list again but releases no number.
    auto *upload = qobject_cast<SubmitPresetRequest *>(sender());
    if (upload)
        m_uploadedPosOnDevices.insert(upload->presetIdx());
    BasicRequest *request = sendRetrievePresetListRequest();
    if (!request)
        return;
    // The reservation is released after the list has been read, not when the upload ends, because
    // until then the list would show the number as free. If this read fails, the number stays
    // reserved until the list read after a later upload succeeds.
    connect(request, &BasicRequest::finished, this, &Device::refreshActivePresetId);
    connect(request, &BasicRequest::finished, this, &Device::cleanUpScheduledPosOnDevices);
}

BasicRequest *Device::retrievePresetList()
{
    BasicRequest *request = sendRetrievePresetListRequest();
    if (request)
        connect(request, &BasicRequest::finished, this, &Device::refreshActivePresetId);
    return request;
}

RenamePresetRequest *Device::renamePresetAt(int position, const QString &name)
{
    const PresetInfoList list = presetInfoList();
    const int packed = list.presetIdx(position);
    // Index 0 is a filler for an unknown position: the request then fails without being sent, so
    // preset 0 isn't renamed.
    auto *request = new RenamePresetRequest(this, name, PresetInfoList::Index(packed < 0 ? 0 : packed));
    if (packed < 0) {
        qWarning() << "Cannot rename the preset at position" << position << "of" << list.size();
        request->failWithoutSending(BasicRequest::ErrorProcessing);
        return request;
    }
    connect(request, &BasicRequest::finished, this, &Device::retrievePresetList);
    request->send();
    return request;
}
