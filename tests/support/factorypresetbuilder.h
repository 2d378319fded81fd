#pragma once

// Factory presets (type 6500) shaped directly on the tree, no rule running, for the tests of user presets layered on
// them: the flags that make EQs, filters, outputs and limiters the user's, and the values to carry over.

#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubdeviceconfigrepo.h"

#include <QList>
#include <QVariant>

#include <memory>

namespace FactoryPresetBuilder {

// A factory preset with the given channel counts and name, a stereo link between each two neighbouring inputs (as many
// as the description allows), every channel without EQs and filters.
inline std::unique_ptr<DevicePreset> make(const ZUBDeviceConfigRepo &repository, int nInputs, int nOutputs,
                                          const QString &name = QStringLiteral("Base"))
{
    std::unique_ptr<DevicePreset> preset(repository.createEmptyPreset(6500));
    preset->setName(name);
    TreeItem *device = preset->deviceItem();
    device->resizeChildArray(TuvTags::Input, nInputs);
    device->resizeChildArray(TuvTags::Output, nOutputs);
    device->resizeChildArray(TuvTags::StereoLink, 0);
    for (int k = 0; k + 1 < nInputs && device->mayAdd(TuvTags::StereoLink); ++k)
        device->resizeChildArray(TuvTags::StereoLink, k + 1);
    for (TreeItem *channel : device->childrenByXmlTag(TuvTags::Input) + device->childrenByXmlTag(TuvTags::Output)) {
        channel->resizeChildArray(TuvTags::Eq, 0);
        if (channel->xmlTag() == TuvTags::Output)
            channel->resizeChildArray(TuvTags::Filter, 0);
    }
    return preset;
}

inline void set(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value)
{
    preset->itemForAddress(address)->setDataFromVariant(value);
}

// One EQ per flag on the channel, "is-special" as given.
inline void setEqs(DevicePreset *preset, const TreeItemAddress &channel, const QList<bool> &special)
{
    TreeItem *item = preset->itemForAddress(channel);
    item->resizeChildArray(TuvTags::Eq, special.size());
    for (int j = 0; j < special.size(); ++j)
        item->child(TuvTags::Eq, j)->setChildDataFromVariant(TuvTags::IsSpecial, special.at(j));
}

struct Filter
{
    bool special;
    int maxOrder;
};

inline void setFilters(DevicePreset *preset, const TreeItemAddress &output, const QList<Filter> &filters)
{
    TreeItem *item = preset->itemForAddress(output);
    item->resizeChildArray(TuvTags::Filter, filters.size());
    for (int j = 0; j < filters.size(); ++j) {
        item->child(TuvTags::Filter, j)->setChildDataFromVariant(TuvTags::IsSpecial, filters.at(j).special);
        item->child(TuvTags::Filter, j)->setChildDataFromVariant(TuvTags::MaxOrder, filters.at(j).maxOrder);
    }
}

} // namespace FactoryPresetBuilder
