#pragma once

// One DSP resource of a device that a preset uses a part of. Resources are plain members of their ResourceChecker and
// never deleted through this interface.
class AbstractResource
{
public:
    virtual int usedAmount() const = 0;
    virtual int totalAmount() const = 0;

protected:
    ~AbstractResource() = default;
};
