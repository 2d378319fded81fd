#include "presetlogic/zubuserpreset.h"

#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitembatchaddress.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresethelper.h"

#include <QDebug>
#include <QStringList>

using namespace TuvTags;

namespace Zub {

namespace {

using Wildcard = TreeItemBatchAddress::Wildcard;

const TreeItemBatchAddress &userControllableValues()
{
    static const TreeItemBatchAddress address = TreeItemBatchAddress {Device, Input, Wildcard(), Gain}
        << TreeItemBatchAddress {Device, Input, Wildcard(), Mute}
        << TreeItemBatchAddress {Device, Input, Wildcard(), Delay}
        << TreeItemBatchAddress {Device, Output, Wildcard(), Mute}
        << TreeItemBatchAddress {Device, Output, Wildcard(), PostFirDelay}
        << TreeItemBatchAddress {Device, Output, Wildcard(), Gain}
        << TreeItemBatchAddress {Device, Output, Wildcard(), PhaseInversion}
        << TreeItemBatchAddress {Device, StereoLink, Wildcard()};
    return address;
}

const TreeItemBatchAddress &inputsAndOutputs()
{
    static const TreeItemBatchAddress address = TreeItemBatchAddress {Device, Input, Wildcard()}
        << TreeItemBatchAddress {Device, Output, Wildcard()};
    return address;
}

const QStringList eqValueTags {Eqtype, Frequency, Gain, Quality, Active};
const QStringList filterValueTags {Characteristic, Filtertype, Frequency, Order, Active};
const QStringList outputLoadTags {Impedance, Extgain, Maxw};
const QStringList peakLimiterTags {Powerthreshold, Active};
const QStringList rmsLimiterTags {Powerthreshold, Timeconstant, ReleaseRate, Active};

TreeItem *requireChild(const TreeItem *parent, const QString &tag, int index = 0)
{
    TreeItem *child = parent ? parent->child(tag, index) : nullptr;
    if (!child)
        throw ChildNotFoundError(parent ? parent->xmlTag() : QString(), tag);
    return child;
}

// Sets each tag's first child of the target directly from the source's, without the target's rules.
void copyTags(const TreeItem *source, TreeItem *target, const QStringList &tags)
{
    for (const QString &tag : tags)
        requireChild(target, tag)->setDataFromVariant(source->getChildData(tag));
}

} // namespace

PresetInfoList::Index basePresetIndex(const DevicePreset *userPreset)
{
    const int number = userPreset->readValue(TreeItemAddress {Device, Base, PresetIdx}).toInt();
    return PresetInfoList::Index(quint8(number & 0xFF), false);
}

void applyToBasePreset(const DevicePreset *userPreset, DevicePreset *basePreset)
{
    qDebug() << "Applying user preset" << userPreset->getName() << "to base preset" << basePreset->getName();
    copyValues(userPreset, basePreset, userControllableValues());

    const QList<TreeItemAddress> channels = userPreset->compileAddrs(inputsAndOutputs());
    for (const TreeItemAddress &channel : channels) {
        const TreeItem *user = userPreset->itemForAddress(channel);
        TreeItem *base = basePreset->itemForAddress(channel);
        if (!base)
            throw ChildNotFoundError(Device, channel.lastTag());
        for (const auto &kind : {qMakePair(QString(Eq), &eqValueTags), qMakePair(QString(Filter), &filterValueTags)}) {
            int j = 0;
            for (TreeItem *baseChild : base->childrenByXmlTag(kind.first)) {
                if (!baseChild->getChildData(IsSpecial).toBool())
                    continue;
                copyTags(requireChild(user, kind.first, j), baseChild, *kind.second);
                ++j;
            }
        }
        if (channel.lastTag() == Output && base->getChildData(LimiterConfigurable).toBool()) {
            copyTags(user, base, outputLoadTags);
            copyTags(requireChild(user, Rmslimiter), requireChild(base, BandRmslimiter), rmsLimiterTags);
            copyTags(requireChild(user, Peaklimiter), requireChild(base, BandPeaklimiter), peakLimiterTags);
        }
    }
}

} // namespace Zub
