/*
 * Builds one repository from five resource paths on the first call and returns that same object
 * from then on.
 */
#include "testconfigrepo.h"

#include "presetlogic/zubdeviceconfigrepo.h"

ZUBDeviceConfigRepo &testConfigRepo()
{
    static ZUBDeviceConfigRepo repo(QStringLiteral(":/config"), QStringLiteral(":/vk5config"),
                                    QStringLiteral(":/dolkconfig"), QStringLiteral(":/userconfig"),
                                    QStringLiteral(":/vmconfig"));
    return repo;
}
