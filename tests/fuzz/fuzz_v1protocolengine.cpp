// Feeds arbitrary device packets to a first-generation protocol engine that has a read and a write in flight, as
// the UDP transport does with everything a device sends. Packets can be shaped into the three kinds the engine
// acts on, so that the input reaches the block transfers.
//
// Input: records of (u8 mode, u16 length little-endian, length bytes). Mode 1 makes the packet a block
// acknowledge (DC FE in front), mode 2 a block of data (the block marker in front), mode 3 an answer carrying the
// sequence number of the command in flight; anything else is passed as it is.
#include "comm/base/abstractdataexchanger.h"
#include "comm/base/blocktransfer.h"
#include "comm/base/commandheadertype.h"
#include "comm/base/v1dataexchangerprotocol.h"
#include "comm/base/v1devicecommandfactory.h"

#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QtEndian>

#include <cstdint>

using FuzzSupport::check;

namespace {
class NullLink : public AbstractDataExchanger
{
public:
    bool sendDataForProtocol(const AbstractDEProtocol *, const QByteArray &) override { return true; }
    bool isReadyForComm(const AbstractDEProtocol *) const override { return true; }
    void notifyTimeout(const DeviceCommand &) override { ++timeouts; }
    int timeouts = 0;
};
} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::silenceLogging();
    // The engine's timers need an event dispatcher.
    new QCoreApplication(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 1 << 20)
        return 0;
    NullLink link;
    V1DataExchangerProtocol engine(&link, nullptr);
    const V1DeviceCommandFactory factory(ConnectionInfo(QHostAddress(QHostAddress::LocalHost)), 1);
    const QByteArray image(1500, 'i');
    const DeviceCommand read = factory.retrievePresetCmd(1, 0, false);
    const DeviceCommand write = factory.sendPresetCmd(2, image, 0, false);
    engine.enqueue(read);
    engine.enqueue(write);

    int responses = 0;
    QObject::connect(&engine, &AbstractDEProtocol::receivedResponse,
                     [&](const DeviceCommand &cmd, AbstractHeaderPtr header, const QByteArray &blockData) {
                         ++responses;
                         check(header && header->seqNo() == cmd.header->seqNo());
                         // A read brings at most what 64 blocks hold; a write gives back what it wrote.
                         if (cmd == read)
                             check(blockData.size() <= BlockTransfer::MaxBlocks * BlockTransfer::BlockSize);
                         else
                             check(blockData.isEmpty() || blockData == image);
                     });
    QObject::connect(&engine, &AbstractDEProtocol::cmdProgressed,
                     [](const DeviceCommand &, double progress) { check(progress > 0.0 && progress <= 1.0); });

    size_t pos = 0;
    while (pos + 3 <= size) {
        const quint8 mode = data[pos] & 3;
        const size_t length = qMin<size_t>(qFromLittleEndian<quint16>(data + pos + 1), size - pos - 3);
        QByteArray packet(reinterpret_cast<const char *>(data + pos + 3), int(length));
        pos += 3 + length;
        const quint16 currentSeqNo = (responses + link.timeouts == 0 ? read : write).header->seqNo();
        if (mode == 1) {
            packet.prepend("\xDC\xFE", 2);
        } else if (mode == 2) {
            packet.prepend(BlockTransfer::BlockTxHeader);
        } else if (mode == 3) {
            packet = packet.leftJustified(12, '\0');
            packet[1] = char(quint8(packet[1]) | 0x80);
            qToLittleEndian<quint16>(currentSeqNo, packet.data() + 8);
        }
        determineCommandHeaderType(packet);
        engine.processIncomingData(packet);
    }
    check(responses + link.timeouts <= 2);
    engine.prepareForDeletion();
    check(responses + link.timeouts == 2);
    return 0;
}
