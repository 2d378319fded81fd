/*
 * Writes the block's index, then the block count, as two little-endian 16-bit words.
 */
#include "comm/base/tv2blockmsg.h"

#include <QtEndian>

QByteArray tV2BlockMsg::toByteArray() const
{
    QByteArray bytes(Size, '\0');
    qToLittleEndian<quint16>(blockNo, bytes.data());
    qToLittleEndian<quint16>(nBlocks, bytes.data() + 2);
    return bytes;
}
