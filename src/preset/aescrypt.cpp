#include "preset/aescrypt.h"

#include "preset/rijndael.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <array>

namespace {

constexpr std::array<quint16, 256> makeCrcTable()
{
    std::array<quint16, 256> table {};
    for (int i = 0; i < 256; ++i) {
        unsigned crc = unsigned(i) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? (crc << 1) ^ 0x8BB7 : crc << 1;
        table[i] = quint16(crc);
    }
    return table;
}

// Built at compile time, so concurrent first calls need no synchronisation.
constexpr std::array<quint16, 256> kCrcTable = makeCrcTable();

QByteArray cipherKey(const QByteArray &key)
{
    return QCryptographicHash::hash(key, QCryptographicHash::Md5);
}

} // namespace

quint16 AesCrypt::crc16(const QByteArray &data)
{
    quint16 crc = 0;
    for (const char c : data)
        crc = quint16((crc << 8) ^ kCrcTable[((crc >> 8) ^ quint8(c)) & 0xFF]);
    return crc;
}

QByteArray AesCrypt::commonFileKey()
{
    return QByteArrayLiteral("Qm3TzR8wXa2LpN5c");
}

QByteArray AesCrypt::encrypt(const QByteArray &data, const QByteArray &key)
{
    QByteArray container(HeaderSize, '\0');
    qToLittleEndian<quint32>(quint32(data.size()), container.data());
    qToLittleEndian<quint16>(crc16(data), container.data() + 4);

    if (data.isEmpty()) {
        container.append(QByteArray(Rijndael::BlockSize, '\0'));
        return container;
    }

    Rijndael cipher;
    // An MD5 digest is always a valid AES-128 key.
    [[maybe_unused]] const int initResult = cipher.init(Rijndael::CBC, Rijndael::Encrypt, cipherKey(key));
    Q_ASSERT(initResult == Rijndael::Success);
    QByteArray encrypted;
    cipher.padEncrypt(data, encrypted);
    container.append(encrypted);
    return container;
}

QByteArray AesCrypt::decrypt(const QByteArray &container, const QByteArray &key)
{
    if (container.size() < HeaderSize) {
        qWarning("CRC mismatch. Preset is corrupted.");
        return QByteArray();
    }
    const quint16 storedCrc = qFromLittleEndian<quint16>(container.constData() + 4);

    // Bytes after the last whole block are ignored.
    const int nBlocks = (container.size() - HeaderSize) / Rijndael::BlockSize;
    const QByteArray encrypted = container.mid(HeaderSize, nBlocks * Rijndael::BlockSize);

    Rijndael cipher;
    [[maybe_unused]] const int initResult = cipher.init(Rijndael::CBC, Rijndael::Decrypt, cipherKey(key));
    Q_ASSERT(initResult == Rijndael::Success);
    QByteArray plain;
    const int nPlain = cipher.padDecrypt(encrypted, plain);

    if (nPlain > 0 && crc16(plain) == storedCrc)
        return plain;
    if (nPlain <= 0 && storedCrc == 0)
        return QByteArray();
    qWarning("CRC mismatch. Preset is corrupted.");
    return QByteArray();
}
