#pragma once

#include <QtGlobal>

namespace ZubBin {

// The power limiter record of an amplifier image. The device keeps its own settings there; images are built with
// it zeroed. 8 bytes.
struct tPowerlimiter
{
    static constexpr int Size = 8;

    quint8 reserved[8];
};

static_assert(sizeof(tPowerlimiter) == tPowerlimiter::Size, "tPowerlimiter is 8 bytes");

} // namespace ZubBin
