#pragma once

#include <QMetaType>

// One crosspoint of a routing matrix. Equality is fuzzy in gain and delay, so values that went through a
// conversion still compare equal.
class RoutingItem
{
public:
    bool onOffState() const { return m_onOffState; }
    bool excludeFromDelay() const { return m_excludeFromDelay; }
    // Decibels.
    double gain() const { return m_gain; }
    // Seconds.
    double delay() const { return m_delay; }

    // Each setter stores the value and tells whether it changed; a NaN never equals the stored value.
    bool setOnOffState(bool on);
    bool setExcludeFromDelay(bool exclude);
    bool setGain(double gain);
    bool setDelay(double delay);

    bool operator==(const RoutingItem &o) const;
    bool operator!=(const RoutingItem &o) const { return !(*this == o); }

private:
    bool m_onOffState = false;
    bool m_excludeFromDelay = false;
    double m_gain = 0.0;
    double m_delay = 0.0;
};

Q_DECLARE_TYPEINFO(RoutingItem, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(RoutingItem)
