#pragma once

#include "preset/presetdescription.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

// The description of the amplifier family's presets (factory amplifier presets, the DSP module's FIR export and the
// DOLK family), one instance per description file, shared by every preset of its types. It adds no state: the rules
// work on the preset they are given.
class ZubPresetDescription : public PresetDescription
{
public:
    // The lock flags, in the order their rule runs: device/delay-locked, device/spl-locked, then the
    // frequency-locked, order-locked and characteristic-locked flags of every device/xover-lock[*].
    static const TreeItemBatchAddress Locks;
    // The values whose range is a recommendation rather than a limit: device/output[*]/crossover-fir/target-delay.
    static const TreeItemBatchAddress SoftRangedItems;

    // Stops the application, as its base does, when the file cannot be loaded.
    explicit ZubPresetDescription(const QString &resourcePath);
    ~ZubPresetDescription() override;

    bool writeValue(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const override;
    void resizeChildArray(DevicePreset *preset, const TreeItemAddress &address, const QString &tag,
                          int n) const override;
    QList<PresetErrorReport> buildErrorReports(const DevicePreset *preset) const override;
    QPair<double, double> recommendedRange(const DevicePreset *preset, const TreeItemAddress &address) const override;
    TreeItemBatchAddress affectedRanges(const TreeItemAddress &address) const override;
};

// Batch helpers of the amplifier rules.
//
// The values at every address the batch address expands to, as ints (0 for a value that does not convert).
QVector<int> readIntValues(const DevicePreset *preset, const TreeItemBatchAddress &address);
// Writes the value through the preset's rules into every address the batch address expands to before the first
// write. An exception of a write propagates; the writes before it stay.
void writeValueToAll(DevicePreset *preset, const TreeItemBatchAddress &address, const QVariant &value);
// Whether the predicate holds for some value at the batch address; false, without asking it, when nothing matches.
bool anyValueMatches(const DevicePreset *preset, const TreeItemBatchAddress &address,
                     std::function<bool(QVariant)> predicate);
// Sizes device/xover-lock to one lock per output (in output order) that has a later output of the same input type
// other than Off, and points the k-th lock's output-map 0 and 1 at such an output and the nearest later one of its
// type. The lock flags of items that stay keep their values. inputTypes holds one entry per output.
void rebuildXoverLocks(DevicePreset *preset, QList<int> inputTypes);
// The two crossover values a crossover lock ties: device/output[m0]/crossover-fir/<tag>[1] and
// device/output[m1]/crossover-fir/<tag>[0]. An index of -1 matches every output.
TreeItemBatchAddress xoverPairAddress(const QString &tag, int m0, int m1);
