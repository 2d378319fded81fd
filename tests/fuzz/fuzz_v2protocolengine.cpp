// Feeds arbitrary device packets to a second-generation protocol engine that has a read and a write in flight, as
// a transport does with everything that arrives from a device. Packets may be made to carry the sequence number of
// the command in flight, so that the input reaches the block transfers.
//
// Input: records of (u8 mode, u16 length little-endian, length bytes). Mode bit 0 puts the command's sequence
// number into bytes 8..9 and bit 1 the second-generation version byte into byte 1, where the packet is long
// enough; bit 2 lets the answer time-out of the command in flight expire before the packet arrives.
#include "comm/base/abstractdataexchanger.h"
#include "comm/base/commandheadertype.h"
#include "comm/base/responseheader.h"
#include "comm/base/v2dataexchangerprotocol.h"
#include "comm/base/v2devicecommandfactory.h"

#include "fuzzsupport.h"

#include <QCoreApplication>
#include <QMetaObject>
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
    V2DataExchangerProtocol engine(&link, nullptr);
    const V2DeviceCommandFactory factory(ConnectionInfo(SerialPortInfo::fromPath("/dev/ttyFUZZ")), 2, 0);
    const QByteArray image(1500, 'i');
    const DeviceCommand read = factory.retrievePresetCmd(1, 0, false);
    const DeviceCommand write = factory.sendPresetCmd(2, image, 1, true);
    engine.enqueue(read);
    engine.enqueue(write);

    int responses = 0;
    QObject::connect(&engine, &AbstractDEProtocol::receivedResponse,
                     [&](const DeviceCommand &cmd, AbstractHeaderPtr header, const QByteArray &blockData) {
                         ++responses;
                         check(header && header->seqNo() == cmd.header->seqNo());
                         // Data arrive only with the read; the write completes without.
                         check(blockData.isEmpty() || cmd == read);
                     });

    size_t pos = 0;
    quint16 currentSeqNo = read.header->seqNo();
    while (pos + 3 <= size) {
        const quint8 mode = data[pos];
        const size_t length = qMin<size_t>(qFromLittleEndian<quint16>(data + pos + 1), size - pos - 3);
        QByteArray packet(reinterpret_cast<const char *>(data + pos + 3), int(length));
        pos += 3 + length;
        if ((mode & 2) && packet.size() > 1)
            packet[1] = 1;
        if ((mode & 1) && packet.size() >= 10)
            qToLittleEndian<quint16>(currentSeqNo, packet.data() + 8);

        determineCommandHeaderType(packet);
        const ResponseHeader response(packet);
        response.isError();
        response.uniqueId();
        response.msgData();

        // The engine's own timer would do the same, only later.
        if ((mode & 4) && engine.isBusy())
            QMetaObject::invokeMethod(&engine, "onCmdTimeout");
        engine.processIncomingData(packet);
        // Once the read has ended, the write is the command in flight.
        if (responses + link.timeouts >= 1)
            currentSeqNo = write.header->seqNo();
    }
    check(responses + link.timeouts <= 2);
    engine.prepareForDeletion();
    check(responses + link.timeouts == 2);
    return 0;
}
