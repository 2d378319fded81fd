#pragma once

#include "preset/presetdescription.h"
#include "presetlogic/zubpresetrules.h"

#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

// The description of the amplifier family's presets (factory amplifier presets, the DSP module's FIR export and the
// DOLK family), one instance per description file, shared by every preset of its types. It adds no state: the rules
// work on the preset they are given.
//
// Every write through DevicePreset::writeValue passes its write rule, which keeps the preset consistent: a new
// crossover, limiter or output input type first adapts the preset's structure, set locks keep their tied values equal,
// taps and delays become even, built crossover FIRs are marked stale when their settings change, the automatic
// pre-FIR delays follow their inputs, and dependent flags, filter orders and output delays follow. The rule re-enters
// itself for its dependent writes; "direct" writes on tree items run no rule.
class ZubPresetDescription : public PresetDescription
{
public:
    // The lock flags, in the order their rule runs: device/delay-locked, device/spl-locked, then the
    // frequency-locked, order-locked and characteristic-locked flags of every device/xover-lock[*].
    static const TreeItemBatchAddress Locks;
    // The values whose range is a recommendation rather than a limit: device/output[*]/crossover-fir/target-delay.
    static const TreeItemBatchAddress SoftRangedItems;

    // Kinds of error reports beyond the base's PresetErrorReport::IllegalValue; the repair recognises them.
    // Values that contradict each other, a lock, the preset context or the amplifier characteristic.
    static constexpr qint32 InconsistentValues = 1;
    // The number of outputs or the hardware outputs do not fit the amplifier characteristic.
    static constexpr qint32 CharacteristicMismatch = 2;
    // A value outside its recommended range.
    static constexpr qint32 SoftRangeViolation = 3;
    // A reference to a measurement or an output that does not exist.
    static constexpr qint32 UnresolvedReference = 4;

    // Stops the application, as its base does, when the file cannot be loaded.
    explicit ZubPresetDescription(const QString &resourcePath);
    ~ZubPresetDescription() override;

    bool writeValue(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const override;
    void resizeChildArray(DevicePreset *preset, const TreeItemAddress &address, const QString &tag,
                          int n) const override;
    QList<PresetErrorReport> buildErrorReports(const DevicePreset *preset) const override;
    QPair<double, double> recommendedRange(const DevicePreset *preset, const TreeItemAddress &address) const override;
    TreeItemBatchAddress affectedRanges(const TreeItemAddress &address) const override;

    // The window of target delays (ms) that the output's crossover FIR can realise from its measurement: from the
    // measurement's delay beyond the microphone distance (plus the output delay when it is not automatic) to the FIR
    // length plus the longest possible or the actual delay. Unrestricted for an output whose FIR is off or does not
    // equalise a measurement.
    QPair<double, double> recommendedLatencyRange(const DevicePreset *preset, int output) const;

    // Adapts every output to the device's crossover type: FIR types activate each crossover FIR with impulse response
    // windowing (and measurement equalisation for type 2), deactivate the IIR filters, set both device locks and give
    // every output output 0's target SPL and delay; Off deactivates crossover FIRs and IIR filters, IIR the crossover
    // FIRs; Custom and unknown types change nothing.
    void adaptPresetToXoverType(DevicePreset *preset, Zub::XoverType type) const;

    // Lock synchronisation for one write and one lock flag: switching the flag on first writes the lock's
    // preconditions and then gives every tied item the value of the first; while the flag is set, a value written to
    // one tied item goes to all of them. True when a stored value changed.
    bool syncIfNeeded(DevicePreset *preset, const TreeItemAddress &address, const TreeItemAddress &lock,
                      const QVariant &value) const;
    // Stores one value without lock synchronisation, with what the device needs: a characteristic first limits its
    // order (Bessel to at most 10, Linkwitz-Riley to even orders), FIR taps and delays in samples become even. True
    // when the stored value changed.
    bool writeValueBelowLinkLevel(DevicePreset *preset, const TreeItemAddress &address, const QVariant &value) const;
    // writeValueBelowLinkLevel for every address the batch address expands to; true when any write changed a value.
    bool writeValuesBelowLinkLevel(DevicePreset *preset, const TreeItemBatchAddress &addresses,
                                   const QVariant &value) const;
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
// Orders the parent's children of the tag so that the one that belongs at position i (belongsAt(item, i)) stands
// there; the others fill the remaining positions in their order, then follow. Each item keeps its own content.
void placeChildrenByPosition(TreeItem *parent, const QString &tag, int positions,
                             const std::function<bool(const TreeItem *, int)> &belongsAt);
// Sizes device/xover-lock to one lock per output (in output order) that has a later output of the same input type
// other than Off, and points the k-th lock's output-map 0 and 1 at such an output and the nearest later one of its
// type. The lock flags of items that stay keep their values. When the pairs with overlap compensation change, the built
// crossover FIRs are marked for new designs. inputTypes holds one entry per output.
void rebuildXoverLocks(DevicePreset *preset, QList<int> inputTypes);
// The two crossover values a crossover lock ties: device/output[m0]/crossover-fir/<tag>[1] and
// device/output[m1]/crossover-fir/<tag>[0]. An index of -1 matches every output.
TreeItemBatchAddress xoverPairAddress(const QString &tag, int m0, int m1);
