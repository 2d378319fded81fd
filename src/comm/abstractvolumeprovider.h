#pragma once

#include "comm/storagevolume.h"

#include <QList>

// The mounted storage volumes, in the order the system lists them.
class AbstractVolumeProvider
{
public:
    virtual ~AbstractVolumeProvider() = default;
    virtual QList<StorageVolume> mountedVolumes() const = 0;
};
