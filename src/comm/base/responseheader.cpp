/*
 * Reads each field from the stored bytes when it is asked for, so constructing a header checks and
 * converts nothing.
 */
#include "comm/base/responseheader.h"

namespace {
constexpr int FlagBits = 16;
} // namespace

ResponseHeader::ResponseHeader(const QByteArray &bytes)
    : m_bytes(bytes)
{
}

bool ResponseHeader::isFlagSet(int bit) const
{
    return bit >= 0 && bit < FlagBits && ((readU16(2) >> bit) & 1u);
}

quint32 ResponseHeader::uniqueId() const
{
    return quint32(readU16(4)) | quint32(readU16(6)) << 16;
}

quint16 ResponseHeader::readU16(int offset) const
{
    // The quint8 cast stops bytes above 0x7F from sign-extending into the other half.
    const auto byteAt = [this](int i) { return i < m_bytes.size() ? quint8(m_bytes.at(i)) : quint8(0); };
    return quint16(byteAt(offset) | byteAt(offset + 1) << 8);
}
