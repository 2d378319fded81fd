#include "biquadsresource.h"

#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/treeitemdescription.h"
#include "preset/treeitemhelper.h"
#include "preset/tuvtags.h"
#include "presetlogic/resourcechecker.h"

BiquadsResource::BiquadsResource(const ResourceChecker *checker)
    : m_checker(checker)
{
}

int BiquadsResource::usedAmount() const
{
    const DevicePreset *preset = m_checker->preset();
    if (preset->presetTypeId() == ResourceChecker::DspModulePresetType)
        return 0;
    QSet<int> all;
    for (const QSet<int> &group : m_checker->parallelOutputs())
        all.unite(group);
    return TreeItemHelper::countParallelResources(preset->deviceItem()->childrenByXmlTag(TuvTags::Output), {all},
                                                  &BiquadsResource::cost);
}

int BiquadsResource::totalAmount() const
{
    return 32;
}

int BiquadsResource::cost(const TreeItem *output)
{
    using namespace TuvTags;
    // Every EQ holds its slot in the device image, switched on or not.
    int sections = output->childCountByXmlTag(Eq);
    for (const TreeItem *filter : output->childrenByXmlTag(Filter)) {
        // Filters without a maximum order (DOLK) keep the room of their own order, as the device image does.
        if (filter->getChildData(IsSpecial).toBool())
            sections
                += (filter->getChildData(filter->description()->hasChild(MaxOrder) ? MaxOrder : Order).toInt() + 1) / 2;
        else if (filter->getChildData(Active).toBool())
            sections += (filter->getChildData(Order).toInt() + 1) / 2;
    }
    return sections;
}
