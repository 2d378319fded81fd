#pragma once

#include <QByteArray>
#include <QString>

// One mounted storage volume as the firmware update over a device's USB drive looks at it.
struct StorageVolume
{
    // The label; the mount point's folder name when the volume has none.
    QString name;
    QString rootPath;
    QByteArray device;
    qint64 bytesTotal = 0;
    bool ready = false;

    // The same volume: the same device mounted at the same root.
    friend bool operator==(const StorageVolume &a, const StorageVolume &b)
    {
        return a.device == b.device && a.rootPath == b.rootPath;
    }
    friend bool operator!=(const StorageVolume &a, const StorageVolume &b) { return !(a == b); }
};
