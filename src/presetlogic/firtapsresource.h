#pragma once

#include "presetlogic/abstractresource.h"

class ResourceChecker;

// The FIR taps that the active crossover FIRs of all outputs share.
class FirTapsResource final : public AbstractResource
{
public:
    explicit FirTapsResource(const ResourceChecker *checker);

    int usedAmount() const override;
    int totalAmount() const override;

private:
    const ResourceChecker *m_checker;
};
