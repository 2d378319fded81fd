/*
 * Puts the optional component prefix in front of a command header's bytes.
 */
#include "comm/base/v1commandheader.h"

namespace {
constexpr char PrefixMarker[] = {char(0xDB), char(0xDA)};
constexpr int FlagBits = 16;
} // namespace

V1CommandHeader::V1CommandHeader(const tDevParHeader &header, quint8 componentId)
    : m_header(header)
    , m_componentId(componentId)
{
}

QByteArray V1CommandHeader::data() const
{
    QByteArray bytes;
    bytes.reserve(PrefixSize + tDevParHeader::Size);
    if (m_componentId != WholeDevice) {
        // The marker array has no terminating zero, so its length is passed explicitly.
        bytes.append(PrefixMarker, 2);
        bytes.append(char(m_componentId));
        bytes.append('\0');
    }
    bytes.append(m_header.toByteArray());
    return bytes;
}

bool V1CommandHeader::isFlagSet(int bit) const
{
    // The range test comes first because shifting by a negative count is undefined.
    return bit >= 0 && bit < FlagBits && ((m_header.flags >> bit) & 1u);
}
