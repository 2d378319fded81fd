#pragma once

#include "presetlogic/hwoutroute.h"
#include "presetlogic/outputcharacteristic.h"

#include <QMap>
#include <QMetaType>
#include <QPair>
#include <QVector>

class ZUBDeviceConfigRepo;

namespace Zub {
// How a device's amplifier channels are driven: 0 every channel single-ended, 1 to 3 device-specific bridged pairings.
// The valid pairs of device type and mode are the keys of the amplifier characteristic's table.
using BridgingMode = int;
} // namespace Zub

// The electrical limits of the amplifier stages of the amplifier family, fixed in the application: per device type and
// bridging mode the amplifier outputs with their power against load, minimum load, gain and converter level, the
// converter input level and the routing of the hardware outputs. One entry is selected at a time; every query
// answers for it. Output indices are positions among the device's real outputs, from 0.
//
// Queries outside the selected entry's outputs answer 0.0, as does power for a user amplifier or a load that is not
// a positive number, so no caller ever sees an infinity or NaN from here.
class AmplifierCharacteristic
{
public:
    using Key = QPair<int, Zub::BridgingMode>;
    using Table = QMap<Key, QVector<OutputCharacteristic>>;

    // Selects device type 128, mode 0. The repository, which may be none, is only asked for the preset type behind
    // the device type (maxVCorrection); it is not owned.
    explicit AmplifierCharacteristic(const ZUBDeviceConfigRepo *repository = nullptr);

    // The device type is taken whether or not the table knows it; a mode the device type lacks falls back to 0.
    void setModuleType(int deviceTypeId, Zub::BridgingMode mode);
    // Independent of the selection.
    bool isBridgingModeSupportedForDevice(int deviceTypeId, Zub::BridgingMode mode) const;

    // No entry for the selection: the converter levels are the user's too.
    bool isUserDac() const;
    // No entry, or no power points: the amplifier stage is the user's.
    bool isUserAmp() const;
    int nOutputs() const;

    // Watts into a load of the given ohms, from the output's power points: linear in the conductance between two
    // points, constant voltage above the last point.
    double power(int output, double impedance) const;
    // Ohms; 0.0 for a user amplifier.
    double minImpedance(int output) const;
    double voltageGain_dB(int output) const;
    double dacOut_dBu(int output) const;
    // The divisor between the converter's level and the stored maximum voltage: 1.1817 for device types whose
    // presets are of type 6500, else 1.0 (also without repository).
    double maxVCorrection() const;
    // The maximum output voltage in volts RMS derived from the converter level.
    double maxV(int output) const;
    // The level at the analog input that reaches digital full scale.
    double adcIn_dBu() const;
    // One entry per hardware output of the selected configuration; empty where the device has no fixed routing.
    QVector<HwOutRoute> hwOutRouting() const;

    // 0 dBu in volts, as the amplifier rules convert levels.
    static constexpr double DbuReference = 0.7746;

private:
    // Built once, shared by every instance.
    static const Table &table();
    const QVector<OutputCharacteristic> &selectedEntry() const;
    // None for an index outside the selected entry.
    const OutputCharacteristic *output(int index) const;

    const ZUBDeviceConfigRepo *m_repository;
    int m_deviceTypeId = 128;
    Zub::BridgingMode m_mode = 0;
};

Q_DECLARE_METATYPE(const AmplifierCharacteristic *)
