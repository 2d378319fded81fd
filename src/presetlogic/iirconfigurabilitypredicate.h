#pragma once

#include <QVariant>

// Tests the "is-special" flags of an output's EQs and filters against the output's "iirs-configurable": true for a
// flag that differs from it. Passed to anyValueMatches.
class IirConfigurabilityPredicate
{
public:
    explicit IirConfigurabilityPredicate(bool iirsConfigurable)
        : m_iirsConfigurable(iirsConfigurable)
    {
    }

    bool operator()(QVariant isSpecial) const { return isSpecial.toBool() != m_iirsConfigurable; }

private:
    bool m_iirsConfigurable;
};
