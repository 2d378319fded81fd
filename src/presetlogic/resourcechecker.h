#pragma once

#include "presetlogic/biquadsresource.h"
#include "presetlogic/delaymemresource.h"
#include "presetlogic/firtapsresource.h"
#include "presetlogic/inputsresource.h"

#include <QList>
#include <QSet>
#include <QString>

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
    const DelayMemResource &delayMem() const { return m_delayMem; }
    const FirTapsResource &firTaps() const { return m_firTaps; }
    const BiquadsResource &biquads() const { return m_biquads; }
    const InputsResource &inputs() const { return m_inputs; }

    // Whether the preset uses at most what the device offers of every resource, asked in the order FIR taps,
    // biquads, inputs, delay memory; the first that does not fit ends the test.
    bool isOkay() const;
    // Whether the resource's use is within its budget; a budget of 0 gives no number and does not fit.
    static bool fits(const AbstractResource &resource);
    // What the preset needs beyond the device, named as the preset status names it ("Delay Mem 9700 / 9548"), joined
    // by ", " in the order of isOkay; empty when it fits.
    QString exceededResources() const;

    // The outputs that run on the processor, as sets of output indices: one per entry of device/output-map that
    // names an output (in map order, so an output mapped twice counts twice), or, without a map, one per real output
    // that is not switched off.
    QList<QSet<int>> parallelOutputs() const;

private:
    const DevicePreset *m_preset;
    DelayMemResource m_delayMem;
    FirTapsResource m_firTaps;
    BiquadsResource m_biquads;
    InputsResource m_inputs;
};
