#pragma once

#include "presetlogic/abstractresource.h"

class ResourceChecker;

// The device's input channels: one per "input" item of the preset.
class InputsResource final : public AbstractResource
{
public:
    explicit InputsResource(const ResourceChecker *checker);

    int usedAmount() const override;
    int totalAmount() const override;

private:
    const ResourceChecker *m_checker;
};
