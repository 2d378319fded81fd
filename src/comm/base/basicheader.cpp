/*
 * Reads and edits a second-generation message directly in its wire bytes, with no decoded copy
 * beside them. Getters go through byteAt(), which tolerates short arrays, while setters go through
 * writableHeader(), which pads the header to full length first. The flags word is changed by
 * read-modify-write, so setting one flag keeps the others. Payload methods work behind the fixed
 * header, and setBlock() combines them to turn a command into a block message.
 */
#include "comm/base/basicheader.h"

#include <QStringList>
#include <QtEndian>

namespace {
constexpr int FlagsOffset = 2;
constexpr int UniqueIdOffset = 4;
constexpr int SeqNoOffset = 8;
constexpr int ComponentOffset = 10;
constexpr int FlagBits = 16;

// Indexed by StatusBit number, so the order must follow that enum; toString() walks it from RES to
// WAI.
const char *const FlagNames[] = {"RES", "EXP", "REQ", "ERR", "BLS", "BLO", "WAI"};
} // namespace

BasicHeader::BasicHeader()
    : m_bytes(HeaderSize, '\0')
{
    m_bytes[1] = static_cast<char>(Version);
}

BasicHeader::BasicHeader(const QByteArray &bytes)
    : m_bytes(bytes)
{
}

AbstractHeader::ProtocolVersion BasicHeader::protocolVersion() const
{
    return V2;
}

QByteArray BasicHeader::data() const
{
    return m_bytes;
}

bool BasicHeader::isFlagSet(int bit) const
{
    // Rejects bit numbers outside the 16-bit word, which also keeps the shift below defined.
    if (bit < 0 || bit >= FlagBits)
        return false;
    return (flags() >> bit) & 1u;
}

bool BasicHeader::isFinalResponse() const
{
    return !isFlagSet(EXP) && !isFlagSet(WAI);
}

bool BasicHeader::isError() const
{
    return isFlagSet(ERR);
}

bool BasicHeader::isRequest() const
{
    return isFlagSet(REQ);
}

bool BasicHeader::isBlockTransfer() const
{
    return isFlagSet(BLS);
}

DeviceError BasicHeader::deviceError() const
{
    // The payload is read as an error code only when ERR is set; otherwise it is ordinary data.
    return isError() ? DeviceError(msgData()) : DeviceError();
}

quint32 BasicHeader::uniqueId() const
{
    // Each byte is widened to 32 bits before shifting, so a top byte of 0x80 or more cannot
    // overflow a signed int.
    return quint32(byteAt(UniqueIdOffset)) | quint32(byteAt(UniqueIdOffset + 1)) << 8
        | quint32(byteAt(UniqueIdOffset + 2)) << 16 | quint32(byteAt(UniqueIdOffset + 3)) << 24;
}

quint16 BasicHeader::seqNo() const
{
    return quint16(byteAt(SeqNoOffset) | byteAt(SeqNoOffset + 1) << 8);
}

quint8 BasicHeader::componentId() const
{
    return byteAt(ComponentOffset);
}

quint16 BasicHeader::msgType() const
{
    return byteAt(0);
}

QByteArray BasicHeader::msgData() const
{
    return m_bytes.size() > HeaderSize ? m_bytes.mid(HeaderSize) : QByteArray();
}

bool BasicHeader::isValid() const
{
    return m_bytes.size() >= HeaderSize && byteAt(1) == Version;
}

void BasicHeader::setFlag(StatusBit bit, bool on)
{
    const quint16 mask = quint16(1u << bit);
    setFlags(on ? quint16(flags() | mask) : quint16(flags() & ~mask));
}

void BasicHeader::clearFlags()
{
    setFlags(0);
}

void BasicHeader::setMsgType(MsgType type)
{
    writableHeader()[0] = static_cast<char>(type);
}

void BasicHeader::setUniqueId(quint32 uniqueId)
{
    qToLittleEndian<quint32>(uniqueId, writableHeader() + UniqueIdOffset);
}

void BasicHeader::setSeqNo(quint16 seqNo)
{
    qToLittleEndian<quint16>(seqNo, writableHeader() + SeqNoOffset);
}

void BasicHeader::setComponentId(quint8 componentId)
{
    writableHeader()[ComponentOffset] = static_cast<char>(componentId);
}

void BasicHeader::addData(const char *data, int size)
{
    // Pads a short header before appending; otherwise the payload would land inside the header
    // fields. This happens even when there is no data to add.
    writableHeader();
    if (data && size > 0)
        m_bytes.append(data, size);
}

void BasicHeader::addByteArray(const QByteArray &bytes)
{
    writableHeader();
    m_bytes.append(bytes);
}

void BasicHeader::addGenericMsg(MsgType type)
{
    setMsgType(type);
    m_bytes.append(4, '\0');
}

void BasicHeader::insertBlockSize(int size)
{
    writableHeader();
    char sizeBytes[4];
    qToLittleEndian<quint32>(static_cast<quint32>(size), sizeBytes);
    // Inserting at the header's end shifts any existing payload back by four bytes. A size of 1000
    // (0x3E8) goes out as E8 03 00 00.
    m_bytes.insert(HeaderSize, sizeBytes, 4);
}

void BasicHeader::clearPayload()
{
    writableHeader();
    m_bytes.truncate(HeaderSize);
}

void BasicHeader::setBlock(const tV2BlockMsg &block, const QByteArray &blockData)
{
    clearPayload();
    setFlag(RES, true);
    // The type, ids and REQ flag survive clearPayload(), so isRequest() still tells a read from a
    // write here. A write block always expects an answer.
    setFlag(BLO, true);
    // The host's request for the block after the last one of a read closes the transfer: nothing answers it.
    setFlag(EXP, !isRequest() || block.blockNo != block.nBlocks);
    m_bytes.append(block.toByteArray());
    m_bytes.append(blockData);
}

QString BasicHeader::toString() const
{
    QStringList set;
    for (int bit = RES; bit <= WAI; ++bit) {
        if (isFlagSet(bit))
            set << QLatin1String(FlagNames[bit]);
    }
    return QStringLiteral("MsgType: 0x%1 (%2), seqNo: 0x%3")
        .arg(QString::number(msgType(), 16), set.join(QLatin1Char('|')), QString::number(seqNo(), 16));
}

quint8 BasicHeader::byteAt(int offset) const
{
    // Only the upper bound is checked, so offsets must not be negative.
    return offset < m_bytes.size() ? static_cast<quint8>(m_bytes.at(offset)) : 0;
}

quint16 BasicHeader::flags() const
{
    return quint16(byteAt(FlagsOffset) | byteAt(FlagsOffset + 1) << 8);
}

void BasicHeader::setFlags(quint16 flags)
{
    qToLittleEndian<quint16>(flags, writableHeader() + FlagsOffset);
}

char *BasicHeader::writableHeader()
{
    // Padding comes before data(), because an append may reallocate. The returned pointer is
    // therefore valid only until m_bytes next changes size.
    if (m_bytes.size() < HeaderSize)
        m_bytes.append(HeaderSize - m_bytes.size(), '\0');
    return m_bytes.data();
}
