// Opens arbitrary bytes as an encrypted container, and checks what opens against a fresh seal.
#include "preset/aescrypt.h"

#include <QByteArray>
#include <QtGlobal>

#include <cstdint>
#include <cstdlib>

namespace {

void dropMessages(QtMsgType type, const QMessageLogContext &, const QString &)
{
    if (type == QtFatalMsg)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Every rejected input logs a warning; printing them would drown the fuzzer's output.
    qInstallMessageHandler(dropMessages);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size > 1 << 20)
        return 0;
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const QByteArray key = AesCrypt::commonFileKey();

    const QByteArray plain = AesCrypt::decrypt(input, key);
    if (!plain.isEmpty()) {
        // Encryption is deterministic, so what opened must reseal to the same CRC and cipher blocks.
        const QByteArray resealed = AesCrypt::encrypt(plain, key);
        if (input.size() < resealed.size() || input.mid(4, 2) != resealed.mid(4, 2)
            || input.mid(AesCrypt::HeaderSize, resealed.size() - AesCrypt::HeaderSize)
                != resealed.mid(AesCrypt::HeaderSize))
            std::abort();
    }

    if (AesCrypt::decrypt(AesCrypt::encrypt(input, key), key) != input)
        std::abort();
    return 0;
}
