#pragma once

#include "comm/abstractvolumeprovider.h"

// The system's mounted volumes (QStorageInfo::mountedVolumes).
class SystemVolumeProvider : public AbstractVolumeProvider
{
public:
    QList<StorageVolume> mountedVolumes() const override;
};
