#pragma once

#include <QByteArray>
#include <QtGlobal>

// The self-checking encrypted container of files and database rows:
//   bytes 0..3   plain length (uint32, little-endian; informative only)
//   bytes 4..5   CRC-16/T10-DIF of the plain data (little-endian)
//   bytes 6..15  zero
//   bytes 16..   AES-128-CBC of the plain data with PKCS#7 padding, key MD5(key bytes), zero IV;
//                for empty data sixteen zero bytes instead.
// Stateless; safe to call from any thread.
class AesCrypt
{
public:
    AesCrypt() = delete;

    static constexpr int HeaderSize = 16;

    static QByteArray encrypt(const QByteArray &data, const QByteArray &key);
    // The plain data, or an empty array when the container does not check out (wrong key, damage).
    static QByteArray decrypt(const QByteArray &container, const QByteArray &key);

    // CRC-16 with polynomial 0x8BB7, initial value 0, MSB first, no reflection, no final XOR.
    static quint16 crc16(const QByteArray &data);

    // The key shared by every encrypted file of the application.
    static QByteArray commonFileKey();
};
