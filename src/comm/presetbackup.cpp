#include "comm/presetbackup.h"

#include "comm/device.h"
#include "comm/retrievepresetrequest.h"
#include "comm/simplecommandrequest.h"
#include "comm/submitpresetrequest.h"
#include "preset/devicepreset.h"
#include "preset/presetcontext.h"
#include "preset/treeitemaddress.h"
#include "preset/tuvtags.h"

#include <QDebug>
#include <QHash>
#include <QTimer>

namespace {

// The factory preset that a backed-up user preset is laid over, as the backup holds it. A user preset's image carries
// the filter sections it sets in place of its base's special filters; they are designed against the base, and
// without one they would go back to the device missing.
class BackedUpBase : public PresetContext
{
public:
    BackedUpBase(const DevicePreset *base, QObject *parent)
        : PresetContext(parent)
        , m_base(base)
    {
    }

    QVariant readValue(const TreeItemAddress &) const override { return {}; }
    bool hasAddress(const TreeItemAddress &) const override { return false; }
    const DevicePreset *basePreset() const override { return m_base; }

private:
    const DevicePreset *m_base;
};

} // namespace

PresetBackup::PresetBackup(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<BasicRequest::FailureReason>("BasicRequest::FailureReason");
}

// The presets are children and go with the backup; connections to requests still in flight have the backup as
// their context and are broken with it.
PresetBackup::~PresetBackup() = default;

void PresetBackup::downloadPresetsFrom(Device *device, unsigned char component)
{
    const PresetInfoList list = device ? device->presetInfoList() : PresetInfoList();
    int count = -1;
    if (list.isValid())
        count = component == WholeDevice ? list.size() : list.sizeOnComponent(component);
    if (count < 0) {
        qWarning() << "Cannot back up the presets of a device whose preset list has not been read.";
        m_total = m_tasksLeft = 0;
        QTimer::singleShot(0, this, [this] { emit downloadFailed(); });
        return;
    }
    // Positions are asked from 0 on, counted by the presets held: a backup taken again starts empty.
    clear();
    m_total = m_tasksLeft = count + 1;
    followDownload(device->retrieveActivePreset(component), device, component, true);
}

void PresetBackup::followDownload(RetrievePresetRequest *request, Device *device, unsigned char component, bool active)
{
    QPointer<Device> guard(device);
    connect(request, &BasicRequest::progressed, this, &PresetBackup::reportOperationProgress);
    connect(request, &BasicRequest::failed, this, [this] { emit downloadFailed(); });
    connect(request, &BasicRequest::finished, this, [this, request, guard, component, active] {
        if (!takePreset(request->preset(), request->presetIdx(), active))
            return;
        if (!guard) {
            emit downloadFailed();
            return;
        }
        continueDownloading(guard, component);
    });
}

bool PresetBackup::takePreset(DevicePreset *preset, PresetInfoList::Index idx, bool active)
{
    if (!preset) {
        qWarning() << "A preset download brought no preset.";
        emit downloadFailed();
        return false;
    }
    preset->setParent(this);
    if (active) {
        if (m_activePreset)
            m_activePreset->deleteLater();
        m_activePreset = preset;
    } else {
        m_presets.append(preset);
        m_presetIdx.append(idx);
    }
    --m_tasksLeft;
    return true;
}

void PresetBackup::continueDownloading(Device *device, unsigned char component)
{
    if (m_tasksLeft <= 0) {
        emit downloadFinished();
        return;
    }
    followDownload(device->retrievePreset(m_presets.size(), component), device, component, false);
}

void PresetBackup::restore(Device *device)
{
    restoreInternal(device, true);
}

void PresetBackup::resetAndRestore(Device *device)
{
    // A new operation: a restore that failed before must not swallow the failures of this one.
    m_total = m_tasksLeft = (m_activePreset ? 1 : 0) + m_presets.size();
    m_outstanding.clear();
    QPointer<Device> guard(device);
    SimpleCommandRequest *erase = device->eraseFlashMemory();
    const auto restoreAsNew = [this, guard] {
        if (!guard) {
            onUploadFailed(BasicRequest::Aborted);
            return;
        }
        restoreInternal(guard, false);
    };
    connect(erase, &BasicRequest::failed, this, &PresetBackup::onUploadFailed);
    connect(erase, &BasicRequest::finished, this, [this, guard, restoreAsNew] {
        // The new presets take the numbers that the device's list leaves free, and that list still names what the
        // erase has removed: the restore waits until it has been read again.
        BasicRequest *list = guard ? guard->retrievePresetList() : nullptr;
        if (!list) {
            restoreAsNew();
            return;
        }
        connect(list, &BasicRequest::failed, this, &PresetBackup::onUploadFailed);
        connect(list, &BasicRequest::finished, this, restoreAsNew);
    });
}

void PresetBackup::restoreInternal(Device *device, bool keepPositions)
{
    // Counted from what is held: after a download that failed part-way fewer presets are there than planned,
    // and the restore still has to come to its end.
    m_total = (m_activePreset ? 1 : 0) + m_presets.size();
    m_tasksLeft = m_total;
    m_outstanding.clear();
    if (m_total == 0) {
        QTimer::singleShot(0, this, [this] { emit restoreFinished(); });
        return;
    }

    lendBasePresets();
    if (m_activePreset)
        trackUpload(device->submitActivePreset(m_activePreset, false));

    const PresetInfoList list = device->presetInfoList();
    const int onDevice = list.isValid() ? list.size() : -1;
    qDebug() << "Before restore:" << onDevice << "Presets in device library.";
    // The device lists factory presets before user presets, and either kind may have changed in number: the k-th
    // preset of a kind goes over the device's k-th of that kind, so a user preset never lands on a factory
    // preset's place nor the other way round.
    QList<int> positionsOfKind[2];
    for (int position = 0; position < onDevice; ++position)
        positionsOfKind[PresetInfoList::Index(list.presetIdx(position)).isUserPreset].append(position);
    // A factory preset may come back under another number (the device's numbers, or the first free ones): the
    // factory presets go first, and each user preset then names the number its base got.
    QHash<int, int> baseNumbers;
    int nOfKind[2] = {0, 0};
    for (const bool user : {false, true}) {
        for (int i = 0; i < m_presets.size(); ++i) {
            if (m_presetIdx.at(i).isUserPreset != user)
                continue;
            DevicePreset *preset = m_presets.at(i);
            if (user)
                rebase(preset, baseNumbers);
            const int k = nOfKind[user]++;
            SubmitPresetRequest *request = keepPositions && k < positionsOfKind[user].size()
                ? device->submitPreset(positionsOfKind[user].at(k), preset)
                : device->submitNewPreset(preset, user);
            if (!user && request && request->presetIdx() != PresetInfoList::ActiveIndex) {
                // The backup names its presets as the device now holds them, so a later restore maps them again.
                baseNumbers.insert(m_presetIdx.at(i).number, request->presetIdx().number);
                m_presetIdx[i] = request->presetIdx();
            }
            trackUpload(request);
        }
    }
}

void PresetBackup::rebase(DevicePreset *userPreset, const QHash<int, int> &baseNumbers)
{
    const TreeItemAddress baseIdx {TuvTags::Device, TuvTags::Base, TuvTags::PresetIdx};
    if (!userPreset->hasAddress(baseIdx))
        return;
    const int number = userPreset->readValue(baseIdx).toInt();
    const auto moved = baseNumbers.constFind(number);
    if (moved == baseNumbers.constEnd() || *moved == number)
        return;
    qDebug() << "User preset" << userPreset->getName() << "follows its base preset from number" << number << "to"
             << *moved;
    userPreset->writeValue(baseIdx, *moved);
}

void PresetBackup::lendBasePresets()
{
    const TreeItemAddress baseIdx {TuvTags::Device, TuvTags::Base, TuvTags::PresetIdx};
    QList<DevicePreset *> presets = m_presets;
    if (m_activePreset)
        presets.prepend(m_activePreset);
    for (DevicePreset *preset : qAsConst(presets)) {
        if (preset->context() || !preset->hasAddress(baseIdx))
            continue;
        const int number = preset->readValue(baseIdx).toInt();
        for (int i = 0; i < m_presets.size(); ++i) {
            const PresetInfoList::Index idx = m_presetIdx.at(i);
            if (!idx.isUserPreset && idx.number == number) {
                preset->setContext(new BackedUpBase(m_presets.at(i), preset));
                break;
            }
        }
    }
}

void PresetBackup::trackUpload(BasicRequest *request)
{
    if (!request)
        return;
    m_outstanding.append(request);
    connect(request, &BasicRequest::finished, this, [this, request] { onUpload(request); });
    connect(request, &BasicRequest::failed, this, &PresetBackup::onUploadFailed);
    connect(request, &BasicRequest::progressed, this, &PresetBackup::reportOperationProgress);
}

void PresetBackup::onUpload(BasicRequest *request)
{
    m_outstanding.removeAll(request);
    if (m_tasksLeft < 0) {
        qDebug() << "One preset has been restored, but another operation had already failed.";
        return;
    }
    if (--m_tasksLeft == 0)
        emit restoreFinished();
}

void PresetBackup::onUploadFailed(BasicRequest::FailureReason reason)
{
    qDebug() << "Preset upload failed. Reason" << int(reason) << ", tasks left" << m_tasksLeft;
    if (m_tasksLeft < 0)
        return;
    m_tasksLeft = -1;
    const QList<QPointer<BasicRequest>> outstanding = m_outstanding;
    m_outstanding.clear();
    for (const QPointer<BasicRequest> &request : outstanding) {
        if (request)
            request->abort();
    }
    emit restoreFailed();
}

void PresetBackup::reportOperationProgress(double progress)
{
    if (m_total <= 0)
        return;
    emit operationProgressed((m_total - m_tasksLeft + progress) / m_total);
}

void PresetBackup::processAllPresets(const std::function<void(DevicePreset *)> &fn)
{
    fn(m_activePreset);
    for (DevicePreset *preset : qAsConst(m_presets))
        fn(preset);
}

void PresetBackup::clear()
{
    for (DevicePreset *preset : qAsConst(m_presets))
        preset->deleteLater();
    m_presets.clear();
    m_presetIdx.clear();
    if (m_activePreset)
        m_activePreset->deleteLater();
    m_activePreset = nullptr;
    m_tasksLeft = 0;
    m_total = 0;
}

bool PresetBackup::isEmpty() const
{
    return !m_activePreset && m_tasksLeft == 0;
}
