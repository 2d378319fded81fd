#pragma once

// The default presets embedded in the application, read through the application's repository.

#include "applicationrepository.h"

#include "preset/devicepreset.h"
#include "preset/presetxmlreader.h"

#include <QFile>
#include <QString>

#include <memory>

namespace DefaultPresets {

inline QString resource(const QString &name)
{
    return QStringLiteral("://resources/presets/") + name;
}

// None when the resource does not read.
inline std::unique_ptr<DevicePreset> read(const QString &path)
{
    QFile file(path);
    return std::unique_ptr<DevicePreset>(PresetXmlReader::buildPreset(&file, &ApplicationRepository::repository()));
}

} // namespace DefaultPresets
