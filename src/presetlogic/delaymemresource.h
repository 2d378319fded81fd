#pragma once

#include "presetlogic/abstractresource.h"

class ResourceChecker;

// The delay memory in samples: output delays and the history of the active crossover FIRs, shared by the outputs
// fed from one hardware input (the longest counts), plus every input delay.
class DelayMemResource final : public AbstractResource
{
public:
    explicit DelayMemResource(const ResourceChecker *checker);

    int usedAmount() const override;
    int totalAmount() const override;

private:
    const ResourceChecker *m_checker;
};
