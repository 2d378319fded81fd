#pragma once

#include "presetlogic/abstractresource.h"

class ResourceChecker;
class TreeItem;

// The biquad sections of one output channel for its EQs and IIR filters; the busiest output counts.
class BiquadsResource final : public AbstractResource
{
public:
    explicit BiquadsResource(const ResourceChecker *checker);

    int usedAmount() const override;
    int totalAmount() const override;

    // The sections the output reserves: one per EQ, active or not, (order + 1) / 2 per active filter. A
    // user-controllable ("is-special") filter reserves its sections even while inactive, for its highest allowed order
    // (its own order where the description gives filters no maximum order).
    static int cost(const TreeItem *output);

private:
    const ResourceChecker *m_checker;
};
