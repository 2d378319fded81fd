/*
 * Condenses the algorithm ids of a preset's active crossover FIRs into one block reason, and
 * resets the ids on request. blockReason() reads the ids output by output and feeds them to
 * combine(), which holds no state of its own; unblockAlgorithm() goes the other way and writes 0
 * through one wildcard address.
 */
#include "zubdeveloper/window/algoversion.h"

#include "preset/devicepreset.h"
#include "preset/treeitembatchaddress.h"
#include "preset/tuvtags.h"
#include "presetlogic/zubpresetdescription.h"

namespace {

TreeItemBatchAddress firItems(const QString &tag)
{
    return TreeItemBatchAddress {TuvTags::Device, TuvTags::Output, TreeItemBatchAddress::Wildcard {},
                                 TuvTags::CrossoverFir, tag};
}

} // namespace

// The ids 1 and then 3 give OlderVersion and then DifferentVersion, which no later id changes.
Zub::ConfigurationBlockReason AlgoVersion::combine(Zub::ConfigurationBlockReason reason, int algorithmId)
{
    const Zub::ConfigurationBlockReason next = algorithmId < CurrentVersion ? Zub::OlderVersion
        : algorithmId > CurrentVersion                                      ? Zub::NewerVersion
                                                                            : Zub::NotBlocked;
    if (reason == Zub::NotBlocked)
        return next;
    if (reason == Zub::DifferentVersion || next == reason)
        return reason;
    // Older after newer, newer after older, or this version after either.
    return Zub::DifferentVersion;
}

// Without a preset nothing is blocked. An output that lacks either address is passed over before
// its value is read.
Zub::ConfigurationBlockReason AlgoVersion::blockReason(const DevicePreset *preset)
{
    Zub::ConfigurationBlockReason reason = Zub::NotBlocked;
    if (!preset)
        return reason;
    for (int output = 0; output < nPresetOutputs(preset); ++output) {
        const TreeItemAddress fir = outputAddress(output).child(TuvTags::CrossoverFir);
        const TreeItemAddress active = fir.child(TuvTags::Active);
        const TreeItemAddress id = fir.child(TuvTags::AlgorithmId);
        if (!preset->hasAddress(active) || !preset->hasAddress(id) || !preset->readValue(active).toBool())
            continue;
        // 0 must be left out here, as combine() would take it for an older version.
        const int algorithmId = preset->readValue(id).toInt();
        if (algorithmId != 0)
            reason = combine(reason, algorithmId);
    }
    return reason;
}

void AlgoVersion::unblockAlgorithm(DevicePreset *preset)
{
    writeValueToAll(preset, firItems(TuvTags::AlgorithmId), 0);
}
