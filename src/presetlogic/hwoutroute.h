#pragma once

#include <QtGlobal>

// Which amplifier output feeds one hardware output. Bridged pairs show as two hardware outputs fed by one output, the
// second with inverted phase.
struct HwOutRoute
{
    // The feeding output's index; -1 when no output feeds this hardware output.
    qint32 outputMap = -1;
    bool phaseInversion = false;

    bool operator==(const HwOutRoute &o) const
    {
        return outputMap == o.outputMap && phaseInversion == o.phaseInversion;
    }
    bool operator!=(const HwOutRoute &o) const { return !(*this == o); }
};

Q_DECLARE_TYPEINFO(HwOutRoute, Q_PRIMITIVE_TYPE);
