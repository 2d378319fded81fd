#pragma once

// The application's own repository over the embedded description files, built once per test program. Presets that
// tests build on its descriptions must be gone before the program ends, as in the application.

#include "presetlogic/zubdeviceconfigrepo.h"

#include <QString>

namespace ApplicationRepository {

inline ZUBDeviceConfigRepo &repository()
{
    static ZUBDeviceConfigRepo repo(QStringLiteral(":/config"), QStringLiteral(":/vk5config"),
                                    QStringLiteral(":/dolkconfig"), QStringLiteral(":/userconfig"),
                                    QStringLiteral(":/vmconfig"));
    return repo;
}

} // namespace ApplicationRepository
