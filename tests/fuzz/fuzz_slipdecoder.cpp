// Feeds arbitrary line bytes through the SLIP decoder and the port-header check, the way a serial link does.
#include "comm/base/slipcodec.h"
#include "comm/base/slipudpdatagram.h"

#include "fuzzsupport.h"

#include <QByteArray>
#include <QList>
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
    if (size == 0)
        return 0;
    // The first byte chooses how the stream is cut into reads, so frames that span reads get exercised.
    const int chunk = 1 + data[0] % 64;
    const QByteArray stream = QByteArray::fromRawData(reinterpret_cast<const char *>(data + 1), int(size - 1));

    SlipCodec codec;
    const auto onFrame = [](const QByteArray &frame) {
        check(frame.size() >= SlipCodec::MinFrameSize && frame.size() <= SlipCodec::MaxFrameSize);

        // A delivered frame survives another trip through the codec unchanged.
        SlipCodec again;
        int delivered = 0;
        again.decode(SlipCodec::encode(frame), [&](const QByteArray &copy) {
            check(copy == frame);
            ++delivered;
        });
        check(delivered == 1);

        const auto received = SlipUdpDatagram::unwrap(frame, SlipUdpDatagram::HostPort);
        if (received)
            check(received->payload.size() == frame.size() - SlipUdpDatagram::HeaderSize);
    };
    QList<QByteArray> plainFrames;
    for (int offset = 0; offset < stream.size(); offset += chunk) {
        codec.decode(stream.mid(offset, chunk), [&](const QByteArray &frame) {
            onFrame(frame);
            plainFrames.append(frame);
        });
        check(codec.bufferedSize() <= SlipCodec::MaxFrameSize);
    }

    // A handler that decodes the next piece itself (the line read on while it waits in an event loop) must not
    // change what comes out, nor its order.
    SlipCodec nestingCodec;
    QList<QByteArray> nestedFrames;
    int offset = 0;
    int depth = 0;
    SlipCodec::FrameHandler onNestedFrame = [&](const QByteArray &frame) {
        nestedFrames.append(frame);
        // Bounded, so that a stream of many short frames does not exhaust the stack.
        if (offset < stream.size() && depth < 32) {
            const QByteArray piece = stream.mid(offset, chunk);
            offset += chunk;
            ++depth;
            nestingCodec.decode(piece, onNestedFrame);
            --depth;
        }
    };
    while (offset < stream.size()) {
        const QByteArray piece = stream.mid(offset, chunk);
        offset += chunk;
        nestingCodec.decode(piece, onNestedFrame);
    }
    check(nestedFrames == plainFrames);
    return 0;
}
