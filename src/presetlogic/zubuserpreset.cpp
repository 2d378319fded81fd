/*
 * Moves values between a user preset and the factory preset beneath it, in both directions, and
 * keeps their structures aligned. Mutes, gains, delays and the like go through copyValues with one
 * shared address list; EQs, filters, limiters and load values go through copyChannel, which pairs
 * user items by position with the factory items flagged "is-special". That pairing needs a user
 * preset already shaped by adaptStructureToBasePreset, so it comes before restoreDefaultValues and
 * applyToBasePreset. The functions at the end compare and equalise the two inputs of a stereo
 * link.
 */
#include "presetlogic/zubuserpreset.h"

#include "preset/devicepreset.h"
#include "preset/qelexception.h"
#include "preset/treeitem.h"
#include "preset/treeitembatchaddress.h"
#include "preset/treeitemhelper.h"
#include "preset/tuvtags.h"
#include "presetlogic/userpresetcontext.h"
#include "presetlogic/zubpresethelper.h"

#include <QDebug>
#include <QStringList>

#include <numeric>

using namespace TuvTags;

namespace Zub {

namespace {

using Wildcard = TreeItemBatchAddress::Wildcard;

// Both restoreDefaultValues and applyToBasePreset use this list, so an address added here is
// restored as well as applied. The stereo links stand last on purpose: a link switched on before
// the input values are written would carry one input's value over to its partner.
const TreeItemBatchAddress &userControllableValues()
{
    static const TreeItemBatchAddress address = TreeItemBatchAddress {TuvTags::Device, Input, Wildcard(), Gain}
        << TreeItemBatchAddress {TuvTags::Device, Input, Wildcard(), Mute}
        << TreeItemBatchAddress {TuvTags::Device, Input, Wildcard(), Delay}
        << TreeItemBatchAddress {TuvTags::Device, Output, Wildcard(), Mute}
        << TreeItemBatchAddress {TuvTags::Device, Output, Wildcard(), PostFirDelay}
        << TreeItemBatchAddress {TuvTags::Device, Output, Wildcard(), Gain}
        << TreeItemBatchAddress {TuvTags::Device, Output, Wildcard(), PhaseInversion}
        << TreeItemBatchAddress {TuvTags::Device, StereoLink, Wildcard()};
    return address;
}

const TreeItemBatchAddress &inputsAndOutputs()
{
    static const TreeItemBatchAddress address = TreeItemBatchAddress {TuvTags::Device, Input, Wildcard()}
        << TreeItemBatchAddress {TuvTags::Device, Output, Wildcard()};
    return address;
}

// The tag lists say which children copyTags writes and, for EQs and linked inputs, which ones
// tagsDiffer compares. A tag added to a list must exist on the target items, because copyTags
// throws for a missing target child.
const QStringList eqValueTags {Eqtype, Frequency, Gain, Quality, Active};
const QStringList linkedInputTags {Mute, Gain, Delay};
const QStringList filterValueTags {Characteristic, Filtertype, Frequency, Order, Active};
const QStringList outputLoadTags {Impedance, Extgain, Maxw};
const QStringList peakLimiterTags {Powerthreshold, Active};
const QStringList rmsLimiterTags {Powerthreshold, Timeconstant, ReleaseRate, Active};

// Turns a null parent or a missing child into a ChildNotFoundError, so callers can use the result
// without a check. With a null parent the error carries an empty parent tag.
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
    // A target child that is missing stops the loop with an exception; the tags before it in the
    // list have been written by then.
    for (const QString &tag : tags)
        requireChild(target, tag)->setDataFromVariant(source->getChildData(tag));
}

// These children are created or removed together on each user output. They have to cover
// everything copyChannel asks of a user output whose base is "limiter-configurable": both limiters
// and the outputLoadTags.
const QList<QLatin1String> limiterAndLoadTags {Peaklimiter, Rmslimiter, Impedance, Maxw, Extgain};

// The children of the tag that the factory channel flags "is-special", in its order.
QList<TreeItem *> specialChildren(const TreeItem *channel, const QString &tag)
{
    // With four factory EQs of which the second and fourth are flagged, the result holds those
    // two, so user EQ 0 stands for factory EQ 1 and user EQ 1 for factory EQ 3.
    QList<TreeItem *> special;
    for (TreeItem *child : channel->childrenByXmlTag(tag)) {
        if (child->getChildData(IsSpecial).toBool())
            special.append(child);
    }
    return special;
}

// Counts by the same rule that copyChannel pairs by, so a user channel sized with this number has
// a partner for each flagged factory child.
int countSpecial(const DevicePreset *preset, const TreeItemAddress &channel, const QString &tag)
{
    return int(specialChildren(preset->itemForAddress(channel), tag).size());
}

// A kind added here also has to be sized in adaptStructureToBasePreset, or copyChannel finds no
// user child for it and throws.
const QPair<QString, const QStringList *> eqAndFilterKinds[] = {{Eq, &eqValueTags}, {Filter, &filterValueTags}};

// The user channel's EQs and filters, limiters and load values from or into the factory channel (direct writes).
// toUser: factory -> user, else user -> factory.
void copyChannel(TreeItem *user, TreeItem *factory, bool isOutput, bool toUser)
{
    for (const auto &kind : eqAndFilterKinds) {
        // Numbers the flagged children only and restarts for each kind, since the user channel
        // holds its items without the gaps of the factory channel.
        int j = 0;
        for (TreeItem *factoryChild : specialChildren(factory, kind.first)) {
            // Too few user children throw here; surplus ones are left as they are.
            TreeItem *userChild = requireChild(user, kind.first, j++);
            if (toUser)
                copyTags(factoryChild, userChild, *kind.second);
            else
                copyTags(userChild, factoryChild, *kind.second);
        }
    }
    // An output without configurable limiters has no limiter or load children in an adapted user
    // preset, so going on would throw in requireChild.
    if (!isOutput || !factory->getChildData(LimiterConfigurable).toBool())
        return;
    // Each pair holds the user item first and the factory item second. All four limiter lookups
    // happen here, before any load value is copied. The factory side takes index 0, the first
    // band.
    const QPair<TreeItem *, TreeItem *> pairs[] = {
        {user, factory},
        {requireChild(user, Rmslimiter), requireChild(factory, BandRmslimiter)},
        {requireChild(user, Peaklimiter), requireChild(factory, BandPeaklimiter)},
    };
    // Runs parallel to pairs: entry i lists the tags copied between the two items of pair i.
    const QStringList *tags[] = {&outputLoadTags, &rmsLimiterTags, &peakLimiterTags};
    for (int i = 0; i < 3; ++i) {
        if (toUser)
            copyTags(pairs[i].second, pairs[i].first, *tags[i]);
        else
            copyTags(pairs[i].first, pairs[i].second, *tags[i]);
    }
}

TreeItem *channelItem(const DevicePreset *preset, const TreeItemAddress &channel)
{
    TreeItem *item = preset->hasAddress(channel) ? preset->itemForAddress(channel) : nullptr;
    if (!item)
        throw ChildNotFoundError(TuvTags::Device, channel.lastTag());
    return item;
}

} // namespace

void setPresetReference(DevicePreset *userPreset, const QString &baseName, int baseIndex)
{
    qDebug() << "Setting base preset name to" << baseName;
    userPreset->writeValue(TreeItemAddress {TuvTags::Device, Base, Name}, baseName);
    userPreset->writeValue(TreeItemAddress {TuvTags::Device, Base, PresetIdx}, baseIndex);
}

void adaptStructureToBasePreset(DevicePreset *userPreset, const DevicePreset *basePreset)
{
    const TreeItemAddress device {TuvTags::Device};
    const int nIn = basePreset->nInputs();
    const int nOut = basePreset->nOutputs();
    qDebug() << "Adapting User Preset to preset" << basePreset->getName() << "with" << nIn << "Inputs";
    userPreset->setNChildren(device, Input, nIn);
    // Link i joins inputs i and i + 1, so 4 inputs have 3 links; qMax keeps the count at 0 when
    // there are no inputs.
    userPreset->setNChildren(device, StereoLink, qMax(0, nIn - 1));
    for (int i = 0; i < nIn; ++i) {
        const TreeItemAddress input {TuvTags::Device, Input, i};
        const int n = countSpecial(basePreset, input, Eq);
        userPreset->setNChildren(input, Eq, n);
        qDebug() << "Setting" << n << "Room EQs on input" << i;
    }
    userPreset->setNChildren(device, Output, nOut);
    for (int o = 0; o < nOut; ++o) {
        const TreeItemAddress output {TuvTags::Device, Output, o};
        const TreeItem *baseOutput = basePreset->itemForAddress(output);
        const bool userControllable = baseOutput->getChildData(IsSpecial).toBool();
        userPreset->writeValue(output.child(Active), userControllable);
        const int nEq = countSpecial(basePreset, output, Eq);
        userPreset->setNChildren(output, Eq, nEq);
        const int nFilter = countSpecial(basePreset, output, Filter);
        userPreset->setNChildren(output, Filter, nFilter);
        // The same flag decides in copyChannel whether the limiters are copied, so the children
        // exist exactly when they will be asked for.
        const bool limitersControllable = baseOutput->getChildData(LimiterConfigurable).toBool();
        for (const QLatin1String &tag : limiterAndLoadTags)
            userPreset->setNChildren(output, tag, limitersControllable ? 1 : 0);
        qDebug().nospace() << "Setting " << nEq << " EQs + " << nFilter << " Filters on output " << o
                           << ", userControllable = " << userControllable
                           << ", limitersControllable = " << limitersControllable;
    }
}

void restoreDefaultValues(DevicePreset *userPreset, const DevicePreset *sourcePreset)
{
    qDebug() << "Restore default values on" << userPreset->getName() << "from" << sourcePreset->getName();
    userPreset->writeValuesRaw(TreeItemBatchAddress {TuvTags::Device, StereoLink, Wildcard()}, false);
    copyValues(sourcePreset, userPreset, userControllableValues());
    // The links are back on by now, but copyChannel writes directly, past the target's rules, so
    // an EQ copied to one input does not spill over to its linked partner. The loop follows the
    // user preset's channels: one the source lacks throws in channelItem, one only the source has
    // is ignored.
    for (const TreeItemAddress &channel : userPreset->compileAddrs(inputsAndOutputs()))
        copyChannel(userPreset->itemForAddress(channel), channelItem(sourcePreset, channel),
                    channel.lastTag() == Output, true);
}

void restoreEqValues(DevicePreset *userPreset, const DevicePreset *basePreset, const TreeItemAddress &eqAddress)
{
    const TreeItemAddress channel = eqAddress.parent();
    const int j = eqAddress.lastIndex();
    // A channel the base preset lacks gives an empty list, which the range check below handles
    // like an EQ index that is too high.
    const QList<TreeItem *> baseEqs = basePreset->hasAddress(channel)
        ? specialChildren(basePreset->itemForAddress(channel), Eq)
        : QList<TreeItem *>();
    if (j < 0 || j >= baseEqs.size()) {
        qWarning().noquote() << "No base preset EQ for" << eqAddress.toString() << "- nothing restored";
        return;
    }
    // Puts the whole band in place first, so the loop below reads back restored values.
    copyTags(baseEqs.at(j), userPreset->itemForAddress(eqAddress), eqValueTags);
    // Written again through the rules: a stereo-linked input's partner takes the restored band as it takes every
    // edit of it, and the two channels stay alike.
    for (const QString &tag : eqValueTags) {
        const TreeItemAddress value = eqAddress.child(tag);
        userPreset->writeValue(value, userPreset->readValue(value));
    }
}

QVector<int> biquadIndicesForFilter(const DevicePreset *userPreset, const TreeItemAddress &filterAddress)
{
    const TreeItemAddress baseAddress = UserPresetContext::basePresetAddress();
    if (!userPreset->hasAddress(baseAddress))
        return {};
    const auto *basePreset = qvariant_cast<DevicePreset *>(userPreset->readValue(baseAddress));
    if (!basePreset)
        return {};
    const TreeItemAddress output = filterAddress.parent();
    // Starts behind the user EQs and moves on by the size of each flagged filter passed.
    int start = userPreset->nChildren(output, Eq);
    if (!basePreset->hasAddress(output))
        return {};
    int pos = 0;
    for (const TreeItem *filter : specialChildren(basePreset->itemForAddress(output), Filter)) {
        // Rounds up to whole biquads, as one covers two orders: a maximum order of 4 takes 2 and
        // one of 5 takes 3. With 4 user EQs and filters of maximum order 4 and 3, filter 1 starts
        // at 4 + 2 = 6 and gets positions 6 and 7.
        const int n = (filter->getChildData(MaxOrder).toInt() + 1) / 2;
        if (pos == filterAddress.lastIndex()) {
            QVector<int> indices(n);
            std::iota(indices.begin(), indices.end(), start);
            return indices;
        }
        start += n;
        ++pos;
    }
    return {};
}

PresetInfoList::Index basePresetIndex(const DevicePreset *userPreset)
{
    const int number = userPreset->readValue(TreeItemAddress {TuvTags::Device, Base, PresetIdx}).toInt();
    // Only the low byte of the stored number is kept, so 258 would name index 2.
    return PresetInfoList::Index(quint8(number & 0xFF), false);
}

void applyToBasePreset(const DevicePreset *userPreset, DevicePreset *basePreset)
{
    qDebug() << "Applying user preset" << userPreset->getName() << "to base preset" << basePreset->getName();
    copyValues(userPreset, basePreset, userControllableValues());

    // Direct writes again, so the base preset's own rules do not alter the values. Factory items
    // that are not flagged keep their settings.
    for (const TreeItemAddress &channel : userPreset->compileAddrs(inputsAndOutputs()))
        copyChannel(userPreset->itemForAddress(channel), channelItem(basePreset, channel), channel.lastTag() == Output,
                    false);
}

namespace {

// Comparing export values means that two settings which differ only below the device's resolution
// count as equal and cause no resync.
bool tagsDiffer(const TreeItem *a, const TreeItem *b, const QStringList &tags)
{
    for (const QString &tag : tags) {
        if (requireChild(a, tag)->binaryExportValue() != requireChild(b, tag)->binaryExportValue())
            return true;
    }
    return false;
}

} // namespace

bool isSyncNeededForLink(const DevicePreset *userPreset, int link)
{
    if (!userPreset->readValue(TreeItemAddress {TuvTags::Device, 0, StereoLink, link}).toBool())
        return false;
    const TreeItem *a = requireChild(userPreset->deviceItem(), Input, link);
    const TreeItem *b = requireChild(userPreset->deviceItem(), Input, link + 1);
    if (tagsDiffer(a, b, linkedInputTags))
        return true;
    const QList<TreeItem *> eqsA = a->childrenByXmlTag(Eq);
    const QList<TreeItem *> eqsB = b->childrenByXmlTag(Eq);
    const int m = int(std::min(eqsA.size(), eqsB.size()));
    // At most one of the two remainders holds anything: with 5 and 3 EQs, m is 3 and only EQs 3
    // and 4 of the longer input are tested.
    if (!TreeItemHelper::noneActive(eqsA.mid(m)) || !TreeItemHelper::noneActive(eqsB.mid(m)))
        return true;
    for (int i = 0; i < m; ++i) {
        if (tagsDiffer(eqsA.at(i), eqsB.at(i), eqValueTags))
            return true;
    }
    return false;
}

// Leaves the link itself untouched. The direct writes keep the source's copied values from being
// changed through the link.
void resyncInputs(DevicePreset *userPreset, int source, int target)
{
    const TreeItem *s = requireChild(userPreset->deviceItem(), Input, source);
    TreeItem *t = requireChild(userPreset->deviceItem(), Input, target);
    copyTags(s, t, linkedInputTags);
    const QList<TreeItem *> eqsS = s->childrenByXmlTag(Eq);
    const QList<TreeItem *> eqsT = t->childrenByXmlTag(Eq);
    const int m = int(std::min(eqsS.size(), eqsT.size()));
    for (int i = 0; i < m; ++i)
        copyTags(eqsS.at(i), eqsT.at(i), eqValueTags);
    // This can change the source too, when it has more EQs than the target. Without it an active
    // surplus band would keep isSyncNeededForLink true.
    for (TreeItem *surplus : eqsS.mid(m) + eqsT.mid(m))
        requireChild(surplus, Active)->setDataFromVariant(false);
}

} // namespace Zub
