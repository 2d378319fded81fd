#pragma once

#include "comm/abstractvolumeprovider.h"

#include <QList>

#include <memory>
#include <utility>

// A volume provider whose volumes the test changes while the code under test looks at them.
class TestVolumes : public AbstractVolumeProvider
{
public:
    explicit TestVolumes(std::shared_ptr<QList<StorageVolume>> volumes)
        : m_volumes(std::move(volumes))
    {
    }
    QList<StorageVolume> mountedVolumes() const override { return *m_volumes; }

    // A device's update drive at the folder, as the device shows it once switched.
    static StorageVolume updateDrive(const QString &rootPath)
    {
        StorageVolume drive;
        drive.name = QStringLiteral("ZUB FWU");
        drive.rootPath = rootPath;
        drive.device = "/dev/sdz1";
        drive.bytesTotal = 400000;
        drive.ready = true;
        return drive;
    }

private:
    std::shared_ptr<QList<StorageVolume>> m_volumes;
};
