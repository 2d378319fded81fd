#pragma once

#include <QByteArray>

// OpenSSL's AES as the peer of the encrypted container's cipher: AES-128-CBC with PKCS#7 padding.
namespace OpensslAes {

// Empty when OpenSSL refuses (wrong key or IV length, bad padding on decryption).
QByteArray cbc128Encrypt(const QByteArray &plain, const QByteArray &key, const QByteArray &iv);
QByteArray cbc128Decrypt(const QByteArray &cipher, const QByteArray &key, const QByteArray &iv);

} // namespace OpensslAes
