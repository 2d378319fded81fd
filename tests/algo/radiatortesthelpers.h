#pragma once

#include "algo/bypassfilter.h"

#include <iostream>
#include <memory>
#include <sstream>
#include <string>

namespace RadiatorTestHelpers {

// gain * exp(-j omega delay): a filter whose effect on a field is known exactly.
inline std::shared_ptr<const QelAlgo::BypassFilter> bypass(double gain, double delay = 0.0)
{
    auto f = std::make_shared<QelAlgo::BypassFilter>();
    f->gain = gain;
    f->delay = delay;
    return f;
}

// Collects what is written to std::cerr while it lives.
class CerrCapture
{
public:
    CerrCapture()
        : m_old(std::cerr.rdbuf(m_buffer.rdbuf()))
    {
    }
    ~CerrCapture() { std::cerr.rdbuf(m_old); }
    CerrCapture(const CerrCapture &) = delete;
    CerrCapture &operator=(const CerrCapture &) = delete;

    std::string text() const { return m_buffer.str(); }
    void clear() { m_buffer.str(std::string()); }

private:
    std::ostringstream m_buffer;
    std::streambuf *m_old;
};

} // namespace RadiatorTestHelpers
