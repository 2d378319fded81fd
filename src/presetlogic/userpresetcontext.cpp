#include "userpresetcontext.h"

#include "preset/devicepreset.h"

UserPresetContext::UserPresetContext(QObject *parent)
    : PresetContext(parent)
{
}

UserPresetContext::~UserPresetContext() = default;

TreeItemAddress UserPresetContext::basePresetAddress()
{
    return TreeItemAddress {PresetContext::Tag, BasePreset};
}

void UserPresetContext::setBasePreset(std::unique_ptr<DevicePreset> preset)
{
    m_basePreset = std::move(preset);
    emit valueChanged(basePresetAddress());
}

bool UserPresetContext::isBelowBasePreset(const TreeItemAddress &address)
{
    return address.levelCount() > 2 && address.isDescendantOf(basePresetAddress());
}

QVariant UserPresetContext::readValue(const TreeItemAddress &address) const
{
    if (!m_basePreset)
        return {};
    if (address == basePresetAddress())
        return QVariant::fromValue(m_basePreset.get());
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
    if (address == basePresetAddress())
        return true;
    return isBelowBasePreset(address) && m_basePreset->hasAddress(address.relativeFromLevel(2));
}
