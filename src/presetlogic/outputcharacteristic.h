#pragma once

#include <QMap>

// The amplifier stage behind one amplifier output. A user amplifier (an external one the device only feeds) has no
// power points, no minimum impedance and no gain; its converter level is still known.
struct OutputCharacteristic
{
    // Load impedance in ohms to maximum output power in watts, ascending by impedance.
    QMap<double, double> powerByImpedance;
    // Lowest allowed load impedance in ohms.
    double minImpedance = 0.0;
    double voltageGain_dB = 0.0;
    // Output level of the digital-to-analogue converter at full scale.
    double dacOut_dBu = 0.0;
};
