#pragma once

#include "comm/basicrequest.h"
#include "preset/presetinfolist.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class Device;
class DevicePreset;
class RetrievePresetRequest;

// A copy of a device's presets kept in memory across an operation that may lose them (a firmware update): the
// active preset and every stored preset of one component, downloaded one after the other, and uploaded again
// over the positions the device still has or, after erasing its flash memory, as new presets.
class PresetBackup : public QObject
{
    Q_OBJECT

public:
    static constexpr unsigned char WholeDevice = 0xFE;

    explicit PresetBackup(QObject *parent = nullptr);
    ~PresetBackup() override;

    // The device's preset list must have been read: without it there is nothing to count, and the download
    // fails on the next turn of the event loop without asking the device. A download that starts drops what the
    // backup held.
    void downloadPresetsFrom(Device *device, unsigned char component);
    // Overwrites the positions the device has and adds the rest as new presets.
    void restore(Device *device);
    // Erases the device's flash memory, then adds every preset as a new one.
    void resetAndRestore(Device *device);

    // The active preset first (null when there is none), then the stored presets in order.
    void processAllPresets(const std::function<void(DevicePreset *)> &fn);
    void clear();
    bool isEmpty() const;

    int nStoredPresets() const { return m_presets.size(); }
    int tasksLeft() const { return m_tasksLeft; }

signals:
    void downloadFinished();
    void downloadFailed();
    void restoreFinished();
    void restoreFailed();
    void operationProgressed(double progress);

private:
    void continueDownloading(Device *device, unsigned char component);
    // Keeps the preset the request brings, then asks for the next one.
    void followDownload(RetrievePresetRequest *request, Device *device, unsigned char component, bool active);
    // Keeps a downloaded preset with the index it had, or fails the download when the request brought none.
    bool takePreset(DevicePreset *preset, PresetInfoList::Index idx, bool active);
    void restoreInternal(Device *device, bool keepPositions);
    // Gives each user preset held the backed-up factory preset it names as its base, when the backup holds it.
    void lendBasePresets();
    // Points the user preset at the number its base preset is restored under.
    static void rebase(DevicePreset *userPreset, const QHash<int, int> &baseNumbers);
    void trackUpload(BasicRequest *request);
    void onUpload(BasicRequest *request);
    void onUploadFailed(BasicRequest::FailureReason reason);
    void reportOperationProgress(double progress);

    int m_tasksLeft = 0;
    int m_total = 0;
    QList<DevicePreset *> m_presets;
    // The index each stored preset had on the device, in the same order: a user preset goes back as one.
    QList<PresetInfoList::Index> m_presetIdx;
    DevicePreset *m_activePreset = nullptr;
    QList<QPointer<BasicRequest>> m_outstanding;
};
