#pragma once

#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "presetlogic/zubuserpreset.h"
#include "support/factorypresetbuilder.h"

#include <memory>

namespace ControllerTest {

// A user preset fitted to the base preset and filled from it, with the base preset in its context, as the
// controller's local preset is after a synchronisation.
inline std::unique_ptr<DevicePreset> layeredOn(const ZUBDeviceConfigRepo &repo, std::unique_ptr<DevicePreset> base)
{
    std::unique_ptr<DevicePreset> user(repo.createEmptyPreset(6501));
    Zub::adaptStructureToBasePreset(user.get(), base.get());
    Zub::restoreDefaultValues(user.get(), base.get());
    auto *context = new UserPresetContext(user.get());
    context->setBasePreset(std::move(base));
    user->setContext(context);
    return user;
}

// Sets the band's five values on the tree, no rule running.
inline void setBand(DevicePreset *preset, const TreeItemAddress &channel, int band, const QString &type,
                    double frequency, double gain, double quality, bool active)
{
    TreeItem *eq = preset->itemForAddress(channel)->child(TuvTags::Eq, band);
    eq->setChildDataFromVariant(TuvTags::Eqtype, type);
    eq->setChildDataFromVariant(TuvTags::Frequency, frequency);
    eq->setChildDataFromVariant(TuvTags::Gain, gain);
    eq->setChildDataFromVariant(TuvTags::Quality, quality);
    eq->setChildDataFromVariant(TuvTags::Active, active);
}

// A filter of the factory output: its type, characteristic, frequency and order, switched on.
inline void setFilter(DevicePreset *preset, const TreeItemAddress &output, int filter, const QString &type,
                      const QString &characteristic, double frequency, int order)
{
    TreeItem *item = preset->itemForAddress(output)->child(TuvTags::Filter, filter);
    item->setChildDataFromVariant(TuvTags::Filtertype, type);
    item->setChildDataFromVariant(TuvTags::Characteristic, characteristic);
    item->setChildDataFromVariant(TuvTags::Frequency, frequency);
    item->setChildDataFromVariant(TuvTags::Order, order);
    item->setChildDataFromVariant(TuvTags::Active, true);
}

} // namespace ControllerTest
