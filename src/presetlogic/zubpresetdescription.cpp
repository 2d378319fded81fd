#include "zubpresetdescription.h"

#include "preset/devicepreset.h"
#include "preset/treeitem.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubhardwareinput.h"

#include <QSet>

namespace {

using namespace TuvTags;
using Wildcard = TreeItemBatchAddress::Wildcard;

TreeItemBatchAddress buildLocks()
{
    TreeItemBatchAddress locks;
    locks << TreeItemAddress {Device, DelayLocked} << TreeItemAddress {Device, SplLocked};
    for (QLatin1String flag : {FrequencyLocked, OrderLocked, CharacteristicLocked})
        locks << TreeItemBatchAddress {Device, XoverLock, Wildcard {}, flag};
    return locks;
}

} // namespace

const TreeItemBatchAddress ZubPresetDescription::Locks = buildLocks();
const TreeItemBatchAddress ZubPresetDescription::SoftRangedItems {Device, Output, Wildcard {}, CrossoverFir,
                                                                  TargetDelay};

// The amplifier family's own rules (dependent values, locks, error kinds beyond kind 0, recommended ranges) are not
// built yet: until they are, each hook applies the base rule, so the family's presets behave like plain presets.

ZubPresetDescription::ZubPresetDescription(const QString &resourcePath)
    : PresetDescription(resourcePath)
{
}

ZubPresetDescription::~ZubPresetDescription() = default;

bool ZubPresetDescription::writeValue(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const
{
    return PresetDescription::writeValue(preset, address, value);
}

void ZubPresetDescription::resizeChildArray(DevicePreset *preset, const TreeItemAddress &address, const QString &tag,
                                            int n) const
{
    PresetDescription::resizeChildArray(preset, address, tag, n);
}

QList<PresetErrorReport> ZubPresetDescription::buildErrorReports(const DevicePreset *preset) const
{
    return PresetDescription::buildErrorReports(preset);
}

QPair<double, double> ZubPresetDescription::recommendedRange(const DevicePreset *preset,
                                                             const TreeItemAddress &address) const
{
    return PresetDescription::recommendedRange(preset, address);
}

TreeItemBatchAddress ZubPresetDescription::affectedRanges(const TreeItemAddress &address) const
{
    return PresetDescription::affectedRanges(address);
}

QVector<int> readIntValues(const DevicePreset *preset, const TreeItemBatchAddress &address)
{
    const QList<TreeItemAddress> addresses = preset->compileAddrs(address);
    QVector<int> values;
    values.reserve(addresses.size());
    // toInt gives 0 for a value that does not convert.
    for (const TreeItemAddress &a : addresses)
        values.append(preset->readValue(a).toInt());
    return values;
}

void writeValueToAll(DevicePreset *preset, const TreeItemBatchAddress &address, const QVariant &value)
{
    // Expanded once: the rules of one write may change what the batch address would match.
    const QList<TreeItemAddress> addresses = preset->compileAddrs(address);
    for (const TreeItemAddress &a : addresses)
        preset->writeValue(a, value);
}

bool anyValueMatches(const DevicePreset *preset, const TreeItemBatchAddress &address,
                     std::function<bool(QVariant)> predicate)
{
    const QVariantList values = readValues(preset, address);
    for (const QVariant &value : values) {
        if (predicate(value))
            return true;
    }
    return false;
}

void rebuildXoverLocks(DevicePreset *preset, QList<int> inputTypes)
{
    const int off = Zub::Off;
    int pairs = 0;
    const QSet<int> distinct(inputTypes.cbegin(), inputTypes.cend());
    for (int type : distinct) {
        if (type != off)
            pairs += inputTypes.count(type) - 1;
    }
    preset->setNChildren(TreeItemAddress {Device}, XoverLock, pairs);

    const QList<TreeItem *> locks = preset->itemsForAddress(TreeItemBatchAddress {Device, XoverLock, Wildcard {}});
    // The output that the next element of the list stands for; not reset between locks.
    int position = -1;
    for (TreeItem *lock : locks) {
        while (!inputTypes.isEmpty()) {
            const int type = inputTypes.takeFirst();
            ++position;
            if (type == off)
                continue;
            const int partner = inputTypes.indexOf(type);
            if (partner < 0)
                continue;
            lock->child(OutputMap, 0)->setDataFromVariant(position);
            lock->child(OutputMap, 1)->setDataFromVariant(position + 1 + partner);
            break;
        }
    }
}

TreeItemBatchAddress xoverPairAddress(const QString &tag, int m0, int m1)
{
    TreeItemBatchAddress address {Device, Output, m0, CrossoverFir, tag, 1};
    address << TreeItemAddress {Device, Output, m1, CrossoverFir, tag, 0};
    return address;
}
