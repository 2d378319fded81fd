/*
 * Encrypts and decrypts with AES-128-CBC through OpenSSL's EVP calls; both public functions share
 * one routine, differing only in a direction flag, and it returns an empty array on failure.
 */
#include "opensslaes.h"

#include <openssl/evp.h>

#include <memory>

namespace {
QByteArray run(const QByteArray &in, const QByteArray &key, const QByteArray &iv, bool encrypt)
{
    // EVP gets bare pointers without lengths, so a shorter key or IV would be read past its end.
    if (key.size() != 16 || iv.size() != 16)
        return QByteArray();
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                              &EVP_CIPHER_CTX_free);
    if (!ctx
        || EVP_CipherInit_ex(ctx.get(), EVP_aes_128_cbc(), nullptr,
                             reinterpret_cast<const unsigned char *>(key.constData()),
                             reinterpret_cast<const unsigned char *>(iv.constData()), encrypt ? 1 : 0)
            != 1)
        return QByteArray();

    // Padding adds 1 to 16 bytes: 16 bytes of input encrypt to 32, and empty input to 16.
    QByteArray out(in.size() + EVP_MAX_BLOCK_LENGTH, Qt::Uninitialized);
    auto *outData = reinterpret_cast<unsigned char *>(out.data());
    int updated = 0;
    int finished = 0;
    // The final call appends the padded last block, or on decryption checks the padding and fails
    // if it is malformed.
    if (EVP_CipherUpdate(ctx.get(), outData, &updated, reinterpret_cast<const unsigned char *>(in.constData()),
                         in.size())
            != 1
        || EVP_CipherFinal_ex(ctx.get(), outData + updated, &finished) != 1)
        return QByteArray();
    out.truncate(updated + finished);
    return out;
}
} // namespace

QByteArray OpensslAes::cbc128Encrypt(const QByteArray &plain, const QByteArray &key, const QByteArray &iv)
{
    return run(plain, key, iv, true);
}

QByteArray OpensslAes::cbc128Decrypt(const QByteArray &cipher, const QByteArray &key, const QByteArray &iv)
{
    return run(cipher, key, iv, false);
}
