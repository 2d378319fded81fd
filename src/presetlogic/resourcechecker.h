#pragma once

#include "presetlogic/biquadsresource.h"
#include "presetlogic/firtapsresource.h"

#include <QList>
#include <QSet>

class DevicePreset;

// Tells whether a preset fits the signal processor of its device. The checker reads the preset it is bound to each
// time it is asked; it owns its resources.
class ResourceChecker
{
public:
    // The DSP module family's preset type: a larger FIR memory, and its IIR filters run elsewhere.
    static constexpr int DspModulePresetType = 2000;

    explicit ResourceChecker(const DevicePreset *preset);
    ResourceChecker(const ResourceChecker &) = delete;
    ResourceChecker &operator=(const ResourceChecker &) = delete;

    const DevicePreset *preset() const { return m_preset; }
    const FirTapsResource &firTaps() const { return m_firTaps; }
    const BiquadsResource &biquads() const { return m_biquads; }

    // Whether the preset uses at most what the device offers of every resource.
    bool isOkay() const;

    // The outputs that run on the processor, as sets of output indices: one per entry of device/output-map that
    // names an output (in map order, so an output mapped twice counts twice), or, without a map, one per real output
    // that is not switched off.
    QList<QSet<int>> parallelOutputs() const;

private:
    const DevicePreset *m_preset;
    FirTapsResource m_firTaps;
    BiquadsResource m_biquads;
};
