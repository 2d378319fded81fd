#include "routingitem.h"

#include <QtGlobal>

namespace {

[[maybe_unused]] const int s_metaTypeId = qRegisterMetaType<RoutingItem>("RoutingItem");

// Exact comparison on purpose: a NaN never equals the stored value, so storing one always counts as a change.
template<typename T> bool assignIfChanged(T &field, T value)
{
    if (field == value)
        return false;
    field = value;
    return true;
}

} // namespace

bool RoutingItem::setOnOffState(bool on)
{
    return assignIfChanged(m_onOffState, on);
}

bool RoutingItem::setExcludeFromDelay(bool exclude)
{
    return assignIfChanged(m_excludeFromDelay, exclude);
}

bool RoutingItem::setGain(double gain)
{
    return assignIfChanged(m_gain, gain);
}

bool RoutingItem::setDelay(double delay)
{
    return assignIfChanged(m_delay, delay);
}

bool RoutingItem::operator==(const RoutingItem &o) const
{
    // qFuzzyCompare for doubles: |x - y| * 1e12 <= min(|x|, |y|), so 0.0 equals only 0.0.
    return m_onOffState == o.m_onOffState && m_excludeFromDelay == o.m_excludeFromDelay
        && qFuzzyCompare(m_gain, o.m_gain) && qFuzzyCompare(m_delay, o.m_delay);
}
