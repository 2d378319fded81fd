/*
 * Answers reads below the context address of a user preset, partly from its own state and partly
 * by forwarding to the base preset it owns. Addresses below base-preset lose their first two
 * levels and are then looked up in the base preset. The setters announce changes through
 * valueChanged, and readers fetch the new value themselves.
 */
#include "userpresetcontext.h"

#include "preset/devicepreset.h"
#include "preset/treeitembatchaddress.h"
#include "preset/tuvtags.h"
#include "presetlogic/amplifiercharacteristic.h"

UserPresetContext::UserPresetContext(QObject *parent)
    : PresetContext(parent)
{
}

// Defined here because the header only forward-declares DevicePreset, which must be complete for
// the unique_ptr to delete it.
UserPresetContext::~UserPresetContext() = default;

TreeItemAddress UserPresetContext::basePresetAddress()
{
    return keyAddress(BasePreset);
}

TreeItemAddress UserPresetContext::keyAddress(QLatin1String key)
{
    return TreeItemAddress {PresetContext::Tag, key};
}

void UserPresetContext::setDeviceTypeId(int deviceTypeId)
{
    AmplifierCharacteristic characteristic;
    characteristic.setModuleType(deviceTypeId, Zub::BridgingMode(0));
    const bool userAmp = characteristic.isUserAmp();
    // The flag is kept even without a base preset, although readValue returns it only once there
    // is one.
    if (userAmp == m_userAmp)
        return;
    m_userAmp = userAmp;
    emit valueChanged(keyAddress(UserAmp));
}

QVector<int> UserPresetContext::inputTypes() const
{
    using namespace TuvTags;
    static const TreeItemBatchAddress inputTypeAddresses {TuvTags::Device, Input, TreeItemBatchAddress::Wildcard(),
                                                          Inputtype};
    QVector<int> types;
    // Needs a base preset; readValue tests for it before calling.
    for (const TreeItemAddress &address : m_basePreset->compileAddrs(inputTypeAddresses))
        types.append(m_basePreset->readValue(address).toInt());
    return types;
}

void UserPresetContext::setBasePreset(std::unique_ptr<DevicePreset> preset)
{
    // The previous preset is deleted here, before the signal, so pointers obtained from basePreset
    // or readValue are already invalid when receivers run and must be fetched again.
    m_basePreset = std::move(preset);
    emit valueChanged(basePresetAddress());
}

bool UserPresetContext::isBelowBasePreset(const TreeItemAddress &address)
{
    // The base preset's own address has two levels and is excluded. A deeper one such as
    // context/base-preset/device/input passes and is forwarded as device/input.
    return address.levelCount() > 2 && address.isDescendantOf(basePresetAddress());
}

QVariant UserPresetContext::readValue(const TreeItemAddress &address) const
{
    if (!m_basePreset)
        return {};
    if (address == keyAddress(InputTypes))
        return QVariant::fromValue(inputTypes());
    if (address == basePresetAddress())
        return QVariant::fromValue(m_basePreset.get());
    if (address == keyAddress(UserAmp))
        return m_userAmp;
    const TreeItemAddress inBase = address.relativeFromLevel(2);
    // The tree's own lookup throws for an address it lacks; readers ask hasAddress first, and an invalid value is
    // the safe answer for those that do not.
    if (isBelowBasePreset(address) && m_basePreset->hasAddress(inBase))
        return m_basePreset->readValue(inBase);
    return {};
}

bool UserPresetContext::hasAddress(const TreeItemAddress &address) const
{
    if (!m_basePreset)
        return false;
    // These keys must match the ones readValue answers itself, or readers that ask here first
    // would miss a value.
    if (address == basePresetAddress() || address == keyAddress(InputTypes) || address == keyAddress(UserAmp))
        return true;
    return isBelowBasePreset(address) && m_basePreset->hasAddress(address.relativeFromLevel(2));
}
