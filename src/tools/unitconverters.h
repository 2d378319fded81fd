#pragma once

namespace Qel {

// The units in which a delay can be given; the numbers are stored in settings and presets.
enum DelayUnit {
    Seconds = 0,
    Milliseconds = 1,
    Meters = 2,
    Feet = 3,
    Samples = 4,
    Millimeters = 5,
};

} // namespace Qel

namespace UnitConverters {

// A delay in seconds, together with the air temperature and the sample rate that distances and sample counts
// were converted with.
struct DelayTime
{
    // 0 s at the system's standard conditions (20 °C, 48000 Hz).
    DelayTime() = default;
    DelayTime(double seconds, double temperature, double sampleRate);
    // Converts a delay given in any unit; distances travel at the speed of sound of the given air temperature (°C).
    DelayTime(double value, Qel::DelayUnit unit, double temperature, double sampleRate);

    // Speed of sound in m/s at an air temperature in °C.
    static double speedOfSound(double temperature);

    double seconds = 0.0;
    double temperature = 20.0;
    double sampleRate = 48000.0;
};

} // namespace UnitConverters
