/*
 * Copies each volume that QStorageInfo reports into a StorageVolume, unfiltered: one that is not
 * ready is listed too.
 */
#include "comm/systemvolumeprovider.h"

#include <QDir>
#include <QStorageInfo>

QList<StorageVolume> SystemVolumeProvider::mountedVolumes() const
{
    QList<StorageVolume> volumes;
    const QList<QStorageInfo> infos = QStorageInfo::mountedVolumes();
    for (const QStorageInfo &info : infos) {
        StorageVolume volume;
        volume.rootPath = info.rootPath();
        // A volume without a label mounted at /media/STICK is named STICK.
        volume.name = info.name().isEmpty() ? QDir(info.rootPath()).dirName() : info.name();
        volume.device = info.device();
        volume.bytesTotal = info.bytesTotal();
        volume.ready = info.isReady();
        volumes.append(volume);
    }
    return volumes;
}
