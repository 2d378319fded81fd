#include "routingitem.h"

#include <QtGlobal>

namespace {

[[maybe_unused]] const int s_metaTypeId = qRegisterMetaType<RoutingItem>("RoutingItem");

} // namespace

bool RoutingItem::setOnOffState(bool on)
{
    if (m_onOffState == on)
        return false;
    m_onOffState = on;
    return true;
}

bool RoutingItem::setExcludeFromDelay(bool exclude)
{
    if (m_excludeFromDelay == exclude)
        return false;
    m_excludeFromDelay = exclude;
    return true;
}

bool RoutingItem::setGain(double gain)
{
    if (m_gain == gain)
        return false;
    m_gain = gain;
    return true;
}

bool RoutingItem::setDelay(double delay)
{
    if (m_delay == delay)
        return false;
    m_delay = delay;
    return true;
}

bool RoutingItem::operator==(const RoutingItem &o) const
{
    // qFuzzyCompare for doubles: |x - y| * 1e12 <= min(|x|, |y|), so 0.0 equals only 0.0.
    return m_onOffState == o.m_onOffState && m_excludeFromDelay == o.m_excludeFromDelay
        && qFuzzyCompare(m_gain, o.m_gain) && qFuzzyCompare(m_delay, o.m_delay);
}
