/*
 * Runs AES through OpenSSL's EVP interface. init() checks and stores mode, direction, key and IV;
 * the const operations then all go through run(), which sets up a fresh cipher context from those
 * members. padEncrypt() and padDecrypt() serve ECB and CBC and handle the padding themselves,
 * while encrypt() and decrypt() share cfb1(). Each operation clears its output before reading its
 * input, so the two must be different objects, and fills it only on success.
 */
#include "preset/rijndael.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace {

using Byte = std::uint8_t;

// Any length other than 16 or 24 is taken as 32, which relies on init() having admitted only these
// three.
const EVP_CIPHER *cipherFor(Rijndael::Mode mode, int keyLength)
{
    switch (mode) {
    case Rijndael::ECB:
        return keyLength == 16 ? EVP_aes_128_ecb() : keyLength == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    case Rijndael::CBC:
        return keyLength == 16 ? EVP_aes_128_cbc() : keyLength == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
    case Rijndael::CFB1:
        return keyLength == 16 ? EVP_aes_128_cfb1() : keyLength == 24 ? EVP_aes_192_cfb1() : EVP_aes_256_cfb1();
    }
    return nullptr;
}

// Lets unique_ptr release the context on every return path of run().
struct ContextFree
{
    void operator()(EVP_CIPHER_CTX *ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

} // namespace

int Rijndael::init(Mode mode, Direction direction, const QByteArray &key, const QByteArray &iv)
{
    // Dropped before the checks, so a failed second init() cannot leave the object working with
    // its earlier key.
    m_initialised = false;
    m_key.fill(0);
    // These zeros remain as the IV when the caller passes none.
    m_iv.fill(0);
    if (key.size() != 16 && key.size() != 24 && key.size() != 32)
        return BadKeyLength;
    if (!iv.isEmpty() && iv.size() != BlockSize)
        return BadIvLength;
    if (mode != ECB && mode != CBC && mode != CFB1)
        return BadMode;
    m_mode = mode;
    m_direction = direction;
    m_keyLength = key.size();
    std::memcpy(m_key.data(), key.constData(), size_t(key.size()));
    if (!iv.isEmpty())
        std::memcpy(m_iv.data(), iv.constData(), BlockSize);
    m_initialised = true;
    return Success;
}

bool Rijndael::run(const Byte *in, int n, Byte *out) const
{
    // A context per call keeps the object immutable and shareable; setting one up costs a key schedule, which is
    // nothing against the data of a container.
    const std::unique_ptr<EVP_CIPHER_CTX, ContextFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx
        || EVP_CipherInit_ex(ctx.get(), cipherFor(m_mode, m_keyLength), nullptr, m_key.data(),
                             m_mode == ECB ? nullptr : m_iv.data(), m_direction == Encrypt ? 1 : 0)
            != 1)
        return false;
    // Padding is ours: its errors must come back as this class's codes.
    EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
    int written = 0;
    // With padding off, whole blocks and CFB-1 bytes come out at once, so a count other than n is
    // a failure. Here n is 0 only for empty CFB-1 input, which needs no update.
    if (n > 0 && (EVP_CipherUpdate(ctx.get(), out, &written, in, n) != 1 || written != n))
        return false;
    int rest = 0;
    return EVP_CipherFinal_ex(ctx.get(), out + written, &rest) == 1 && rest == 0;
}

int Rijndael::padEncrypt(const QByteArray &plain, QByteArray &cipher) const
{
    cipher.clear();
    if (!m_initialised || m_direction != Encrypt)
        return NotInitialised;
    if (m_mode == CFB1)
        return BadMode;

    const int nFull = plain.size() / BlockSize * BlockSize;
    // Between 1 and 16, never 0: 20 bytes get 12 pad bytes of value 12, while 16 bytes get a whole
    // extra block of value 16. Both results are 32 bytes long.
    const int padLength = BlockSize - plain.size() % BlockSize;
    QByteArray result(nFull + BlockSize, Qt::Uninitialized);
    auto *out = reinterpret_cast<Byte *>(result.data());
    // The data goes through as it is, only the last block is assembled with its padding.
    std::memcpy(out, plain.constData(), size_t(plain.size()));
    std::memset(out + plain.size(), padLength, size_t(padLength));
    // Encrypts in place, which EVP permits when input and output are exactly the same buffer.
    if (!run(out, result.size(), out))
        return CipherFailure;
    cipher = result;
    return cipher.size();
}

int Rijndael::padDecrypt(const QByteArray &cipher, QByteArray &plain) const
{
    plain.clear();
    if (!m_initialised || m_direction != Decrypt)
        return NotInitialised;
    if (m_mode == CFB1)
        return BadMode;
    // Padding adds at least one byte, so even an empty plaintext yields one block and an empty
    // cipher cannot be valid.
    if (cipher.isEmpty() || cipher.size() % BlockSize != 0)
        return BadDataLength;

    QByteArray result(cipher.size(), Qt::Uninitialized);
    auto *out = reinterpret_cast<Byte *>(result.data());
    if (!run(reinterpret_cast<const Byte *>(cipher.constData()), cipher.size(), out))
        return CipherFailure;

    // Every pad byte is examined whatever the others hold, so the time taken says nothing about where a bad
    // padding differs.
    const unsigned padLength = out[result.size() - 1];
    unsigned bad = unsigned(padLength - 1) >> 4; // 0 for 1 to 16, else non-zero (also for 0, by wrap-around)
    const Byte *last = out + result.size() - BlockSize;
    for (unsigned i = 0; i < BlockSize; ++i) {
        // Selects the last padLength bytes by arithmetic instead of a branch. For padLength 3, i =
        // 13, 14 and 15 give 2, 1 and 0, all below 3, so those bytes must equal 3 to leave bad at
        // zero.
        const unsigned inPad = unsigned(BlockSize - 1 - i) < padLength ? 1u : 0u;
        bad |= inPad * (last[i] ^ padLength);
    }
    if (bad != 0)
        return BadPadding;
    // padLength is 1 to 16 here, so the size cannot go negative. A block of pure padding leaves an
    // empty plaintext and a return value of 0, which is no error.
    result.truncate(result.size() - int(padLength));
    plain = result;
    return plain.size();
}

int Rijndael::encrypt(const QByteArray &plain, QByteArray &cipher) const
{
    return cfb1(Encrypt, plain, cipher);
}

int Rijndael::decrypt(const QByteArray &cipher, QByteArray &plain) const
{
    return cfb1(Decrypt, cipher, plain);
}

int Rijndael::cfb1(Direction direction, const QByteArray &in, QByteArray &out) const
{
    out.clear();
    // An object set up for the opposite direction is reported as NotInitialised too.
    if (!m_initialised || m_direction != direction)
        return NotInitialised;
    if (m_mode != CFB1)
        return BadMode;
    QByteArray result(in.size(), Qt::Uninitialized);
    if (!run(reinterpret_cast<const Byte *>(in.constData()), in.size(), reinterpret_cast<Byte *>(result.data())))
        return CipherFailure;
    out = result;
    return out.size();
}
