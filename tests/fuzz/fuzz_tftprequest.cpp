// TFTP read requests come from any host on the network: the parser must stay inside the datagram and accept
// only what a read request can be.
#include "comm/tftp/tftpserver.h"
#include "fuzzsupport.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size)
{
    FuzzSupport::silenceLogging();
    // The server reads at most 128 bytes of a datagram.
    const QByteArray datagram(reinterpret_cast<const char *>(bytes), int(qMin<size_t>(size, 128)));
    const auto request = TftpServer::parseReadRequest(datagram, qint64(size));
    if (request) {
        FuzzSupport::check(size >= 10 && size <= 127 && bytes[0] == 0 && bytes[1] == 1);
        FuzzSupport::check(!request->fileName.contains(QChar(0)) && !request->mode.contains(QChar(0)));
    }
    return 0;
}
