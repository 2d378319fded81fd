/*
 * Holds what the concrete repositories share: the component counts by device type id, and the
 * building of an empty preset from the description that the subclass returns for a preset type id.
 */
#include "deviceconfigrepo.h"

#include "preset/devicedata.h"
#include "preset/devicepreset.h"
#include "preset/qelexception.h"

#include <QString>

DeviceConfigRepo::DeviceConfigRepo(QObject *parent)
    : QObject(parent)
    , m_componentCounts({{4, 2},
                         {5, 3},
                         {8, 4},
                         {9, 5},
                         {10, 6},
                         {11, 7},
                         {12, 8},
                         {13, 9},
                         {14, 10},
                         {15, 2},
                         {16, 4},
                         {17, 8},
                         {18, 16},
                         {19, 24},
                         {20, 36}})
{
}

DeviceConfigRepo::~DeviceConfigRepo() = default;

int DeviceConfigRepo::nComponents(const DeviceData &deviceData) const
{
    const DeviceTypeId typeId = deviceData.typeId();
    if (isDeviceTypeConfigurableSystem(typeId))
        return deviceData.nComponentsClaimed();
    // Type id 18 gives 16, for example, while id 7 is not in the table and gives 1.
    return m_componentCounts.value(typeId, 1);
}

bool DeviceConfigRepo::isDeviceTypeConfigurableSystem(DeviceTypeId id)
{
    return id >= FirstConfigurableSystemTypeId;
}

DevicePreset *DeviceConfigRepo::createEmptyPreset(PresetTypeId id, QObject *parent) const
{
    const PresetDescription *description = configByPresetTypeId(id);
    // Tested before anything is built, because the DevicePreset constructor needs a description to
    // build its tree from.
    if (!description)
        throw ConfigurationError(QStringLiteral("Preset has unsupported type id: %1").arg(id));
    auto *preset = new DevicePreset(description, parent);
    // The constructor used above takes no type id, so it is set here.
    preset->setPresetTypeId(id);
    return preset;
}
