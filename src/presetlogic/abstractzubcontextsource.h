#pragma once

class AmplifierCharacteristic;

// What the amplifier preset context reads of the open developer project: the project's device type from its
// settings, the measurements of its measurement list (id 0 being the built-in flat measurement) and its amplifier
// characteristic. The project's database manager implements it; every answer reflects the project's current state,
// the context keeps no copy.
class AbstractZubContextSource
{
public:
    virtual ~AbstractZubContextSource() = default;

    // The project settings' device type id; 0 when none is stored.
    virtual int deviceTypeId() const = 0;
    // Whether the measurement list holds a measurement with this id.
    virtual bool hasMeasurement(int id) const = 0;
    // The measurement's stored delay in milliseconds and its measurement voltage; for an id without a measurement
    // the list's own answer (0.0 after its logged complaint).
    virtual double measurementDelay(int id) const = 0;
    virtual double measurementVoltage(int id) const = 0;
    // The project's characteristic, the same object for the project's whole life.
    virtual const AmplifierCharacteristic *amplifierCharacteristic() const = 0;
};
