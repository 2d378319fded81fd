/*
 * Builds the callbacks that decide whether a control is hidden, disabled or enabled. Each public
 * function returns a lambda that takes the current values from the preset proxy it is handed. The
 * cut-off rules first find the lock that names the output, then look up that lock's flags at the
 * same position in parallel lists. The remaining rules need only device-wide values, the output's
 * own FIR settings, or both.
 */
#include "editorwidgets/crossoverfirstaterules.h"

#include "preset/devicepreset.h"
#include "preset/treeitembatchaddress.h"
#include "preset/tuvtags.h"

#include <QVector>

namespace CrossoverFirStateRules {

namespace {

using State = UiPresetConnector::ElementState;
using Proxy = UiPresetConnector::PresetProxy;

// Values of "xover-type".
constexpr int FirWithoutSpeakerCompensation = 1;
constexpr int FirWithSpeakerCompensation = 2;
constexpr int Custom = 4;

// The wildcard stands for the lock's position, so one batch read fetches the same tag from the
// crossover locks. The index picks among repeated tags: OutputMap 0 names the output tied by its
// high side, OutputMap 1 the one tied by its low side.
TreeItemBatchAddress lockValues(QLatin1String tag, int index = 0)
{
    return TreeItemBatchAddress {deviceAddress(), TuvTags::XoverLock, TreeItemBatchAddress::Wildcard {}, tag, index};
}

// One entry per crossover lock, in ascending lock order.
QVector<int> readInts(const Proxy &preset, const TreeItemBatchAddress &address)
{
    QVector<int> values;
    for (const QVariant &value : preset.readBatch(address)) {
        bool converted = false;
        const int n = value.toInt(&converted);
        // An unreadable value still takes a slot; skipping it would shift the later entries away
        // from their flags in readBools().
        values.append(converted ? n : 0);
    }
    return values;
}

QVector<bool> readBools(const Proxy &preset, const TreeItemBatchAddress &address)
{
    QVector<bool> values;
    for (const QVariant &value : preset.readBatch(address))
        values.append(value.canConvert<bool>() && value.toBool());
    return values;
}

int readDeviceInt(const Proxy &preset, QLatin1String tag)
{
    return preset.read(deviceAddress().child(tag)).toInt();
}

bool readDeviceBool(const Proxy &preset, QLatin1String tag)
{
    return preset.read(deviceAddress().child(tag)).toBool();
}

bool readFirBool(const Proxy &preset, const TreeItemAddress &crossoverFir, QLatin1String tag)
{
    return preset.read(crossoverFir.child(tag)).toBool();
}

// The first lock naming the output, or -1.
int findLock(const QVector<int> &outputs, int output)
{
    return outputs.indexOf(output);
}

// An output without a lock arrives here as -1 and counts as unlocked, as does a lock beyond the
// end of the flags.
bool isSet(const QVector<bool> &flags, int lock)
{
    return lock >= 0 && lock < flags.size() && flags.at(lock);
}

int outputOf(const TreeItemAddress &crossoverFir)
{
    return crossoverFir.positionOf(TuvTags::Output);
}

State enabledIf(bool enabled)
{
    return enabled ? UiPresetConnector::Enabled : UiPresetConnector::Disabled;
}

} // namespace

// Depends on one device-wide value, so the result is the same for each output. A type that does
// not convert to a number reads as 0 and hides the group.
Checker groupRule()
{
    return [](const Proxy &preset) {
        switch (readDeviceInt(preset, TuvTags::XoverType)) {
        case FirWithoutSpeakerCompensation:
        case FirWithSpeakerCompensation:
            return UiPresetConnector::Disabled;
        case Custom:
            return UiPresetConnector::Enabled;
        default:
            return UiPresetConnector::Hidden;
        }
    };
}

Checker lowCutOffSwitchRule(const TreeItemAddress &crossoverFir)
{
    const int output = outputOf(crossoverFir);
    return [crossoverFir, output](const Proxy &preset) {
        // The values go into locals before they are combined. In a single && chain, an inactive
        // crossover would end the first evaluation before the lock flags were read, and later lock
        // changes would not run the rule again.
        const int lock = findLock(readInts(preset, lockValues(TuvTags::OutputMap, 1)), output);
        const bool frequency = isSet(readBools(preset, lockValues(TuvTags::FrequencyLocked)), lock);
        const bool order = isSet(readBools(preset, lockValues(TuvTags::OrderLocked)), lock);
        const bool characteristic = isSet(readBools(preset, lockValues(TuvTags::CharacteristicLocked)), lock);
        const bool active = readFirBool(preset, crossoverFir, TuvTags::Active);
        return enabledIf(active && !frequency && !order && !characteristic);
    };
}

// For output 3 on the low side, OutputMap 1 values of {1, 3} give lock 1; a lockFlag list of
// {false, true} then disables the control. The high side searches OutputMap 0 instead.
Checker makeXoSyncChecker(const TreeItemAddress &crossoverFir, QLatin1String lockFlag, bool lowSide)
{
    const int output = outputOf(crossoverFir);
    return [crossoverFir, lockFlag, lowSide, output](const Proxy &preset) {
        const int lock = findLock(readInts(preset, lockValues(TuvTags::OutputMap, lowSide ? 1 : 0)), output);
        const bool free = !isSet(readBools(preset, lockValues(lockFlag)), lock);
        const bool active = readFirBool(preset, crossoverFir, TuvTags::Active);
        if (!lowSide)
            return enabledIf(active && free);
        // Read for the low side only. lowSide is fixed when the checker is built, so the early
        // return above does not change which values one checker reads.
        const bool lowPassOnly = readFirBool(preset, crossoverFir, TuvTags::LowPassOnly);
        return enabledIf(active && free && !lowPassOnly);
    };
}

namespace {

// The custom design's controls that a device lock also disables.
Checker customDesignLockRule(const TreeItemAddress &crossoverFir, QLatin1String deviceLock)
{
    return [crossoverFir, deviceLock](const Proxy &preset) {
        // Both flags are read before the type is tested, so that a control hidden at first still
        // follows them once the custom design is chosen.
        const bool locked = readDeviceBool(preset, deviceLock);
        const bool active = readFirBool(preset, crossoverFir, TuvTags::Active);
        if (readDeviceInt(preset, TuvTags::XoverType) != Custom)
            return UiPresetConnector::Hidden;
        return enabledIf(active && !locked);
    };
}

} // namespace

Checker targetLatencyRule(const TreeItemAddress &crossoverFir)
{
    return customDesignLockRule(crossoverFir, TuvTags::DelayLocked);
}

Checker targetSplRule(const TreeItemAddress &crossoverFir)
{
    return customDesignLockRule(crossoverFir, TuvTags::SplLocked);
}

Checker customDesignRule(const TreeItemAddress &crossoverFir)
{
    return [crossoverFir](const Proxy &preset) {
        const int type = readDeviceInt(preset, TuvTags::XoverType);
        const bool active = readFirBool(preset, crossoverFir, TuvTags::Active);
        if (type != Custom)
            return UiPresetConnector::Hidden;
        return enabledIf(active);
    };
}

// Ignores the crossover type: only the output's own settings count here. Active is read even while
// the control is hidden, for the same reason as in customDesignLockRule().
Checker smoothingRule(const TreeItemAddress &crossoverFir)
{
    return [crossoverFir](const Proxy &preset) {
        const bool equalize = readFirBool(preset, crossoverFir, TuvTags::EqualizeMeasurement);
        const bool active = readFirBool(preset, crossoverFir, TuvTags::Active);
        if (!equalize)
            return UiPresetConnector::Hidden;
        return enabledIf(active);
    };
}

} // namespace CrossoverFirStateRules
