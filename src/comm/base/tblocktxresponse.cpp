/*
 * Converts the block-transfer acknowledge to and from its 12 wire bytes; reading takes only the
 * bitmap out of them.
 */
#include "comm/base/tblocktxresponse.h"

#include <QtEndian>

namespace {
constexpr int BitmapOffset = 2;
constexpr int TrailerOffset = 10;
} // namespace

tBlockTxResponse tBlockTxResponse::fromByteArray(const QByteArray &bytes)
{
    // Cutting and then padding to exactly 12 bytes keeps the 8-byte read below inside the buffer
    // for input of any length.
    QByteArray record = bytes.left(Size);
    record.append(Size - record.size(), '\0');
    tBlockTxResponse response;
    response.pendingBlocks = qFromLittleEndian<quint64>(record.constData() + BitmapOffset);
    return response;
}

QByteArray tBlockTxResponse::toByteArray() const
{
    QByteArray bytes(Size, '\0');
    qToLittleEndian<quint16>(Marker, bytes.data());
    qToLittleEndian<quint64>(pendingBlocks, bytes.data() + BitmapOffset);
    qToLittleEndian<quint16>(Trailer, bytes.data() + TrailerOffset);
    return bytes;
}
