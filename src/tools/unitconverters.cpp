/*
 * Turns delays into seconds: distances through the speed of sound, sample counts through the
 * sample rate.
 */
#include "tools/unitconverters.h"

#include <QtGlobal>

namespace UnitConverters {

DelayTime::DelayTime(double seconds, double temperature, double sampleRate)
    : seconds(seconds)
    , temperature(temperature)
    , sampleRate(sampleRate)
{
}

DelayTime::DelayTime(double value, Qel::DelayUnit unit, double temperature, double sampleRate)
    : temperature(temperature)
    , sampleRate(sampleRate)
{
    const double c = speedOfSound(temperature);
    switch (unit) {
    case Qel::Seconds:
        seconds = value;
        break;
    case Qel::Milliseconds:
        seconds = value / 1000.0;
        break;
    case Qel::Meters:
        seconds = value / c;
        break;
    case Qel::Feet:
        // The factor 0.3048 turns feet into metres: at 20 °C, 10 ft are 3.048 m, and 3.048 /
        // 343.57 gives about 8.87 ms.
        seconds = value / c * 0.3048;
        break;
    case Qel::Samples:
        seconds = value / sampleRate;
        break;
    case Qel::Millimeters:
        seconds = value / (c * 1000.0);
        break;
    default:
        // qFatal ends the program, so a number outside the enum does not pass as a delay of 0 s.
        qFatal("Unit %d not supported", static_cast<int>(unit));
    }
}

double DelayTime::speedOfSound(double temperature)
{
    return 331.45 + 0.606 * temperature;
}

} // namespace UnitConverters
