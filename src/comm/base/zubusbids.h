#pragma once

#include <QtGlobal>

// The USB identifiers under which the amplifiers' serial interface enumerates.
namespace ZubUsbIds {
constexpr quint16 VendorId = 0x16C0;
constexpr quint16 ProductId = 0x05E1;
} // namespace ZubUsbIds
