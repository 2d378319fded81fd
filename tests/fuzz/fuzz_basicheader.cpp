// Reads arbitrary bytes as a second-generation message, as a transport does with every device packet, and
// applies the edits a protocol engine makes to headers.
#include "comm/base/basicheader.h"

#include "fuzzsupport.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>

using FuzzSupport::check;

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), int(size));
    const BasicHeader header(bytes);

    check(header.data() == bytes);
    check(header.msgData()
          == (bytes.size() > BasicHeader::HeaderSize ? bytes.mid(BasicHeader::HeaderSize) : QByteArray()));
    check(header.isValid() == (bytes.size() >= BasicHeader::HeaderSize && bytes.at(1) == 1));
    // Here and in the plain calls below the results are dropped: they need only return without
    // crashing, even on input shorter than a header.
    for (int bit = -1; bit <= 16; ++bit)
        header.isFlagSet(bit);
    const DeviceError error = header.deviceError();
    // A message not marked as an error must report NoErrorCode; one that is marked may carry
    // another code.
    check(header.isError() || error.code == DeviceError::NoErrorCode);
    error.toString();
    header.toString();
    header.isFinalResponse();
    header.isRequest();
    header.isBlockTransfer();
    header.uniqueId();
    header.seqNo();
    header.componentId();
    header.msgType();

    // The block fields come from the input too: a unique id of 0x00030001 gives block number 1 and
    // block count 3.
    const auto blockNo = static_cast<quint16>(header.uniqueId());
    const auto nBlocks = static_cast<quint16>(header.uniqueId() >> 16);
    BasicHeader block = header;
    block.setBlock({blockNo, nBlocks}, header.msgData().left(tV2BlockMsg::MaxBlockData));
    check(block.data().size()
          == BasicHeader::HeaderSize + tV2BlockMsg::Size + qMin(header.msgData().size(), tV2BlockMsg::MaxBlockData));
    check(block.isFlagSet(BasicHeader::RES) && block.isFlagSet(BasicHeader::BLO));
    // block began as a copy of header, so editing it must not reach the original's bytes.
    check(header.data() == bytes);

    BasicHeader sized = header;
    sized.insertBlockSize(bytes.size());
    // Input shorter than a header counts as a full header, so empty input must give HeaderSize + 4
    // bytes.
    check(sized.data().size() == qMax(bytes.size(), BasicHeader::HeaderSize) + 4);
    return 0;
}
