#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

// The AES block cipher (FIPS-197) with PKCS#7-padded ECB and CBC modes, and CFB-1 (1-bit cipher feedback,
// NIST SP 800-38A) without padding, run by OpenSSL's libcrypto (constant-time, hardware-accelerated where the
// processor allows).
// After init() the object is immutable, so one instance may be shared between threads.
class Rijndael
{
public:
    enum Mode { ECB, CBC, CFB1 };
    enum Direction { Encrypt, Decrypt };

    // init() returns Success or one of the errors; padEncrypt()/padDecrypt() return a byte count or an error.
    enum Result {
        Success = 0,
        BadKeyLength = -1,
        BadIvLength = -2,
        NotInitialised = -3,
        BadDataLength = -4,
        BadPadding = -5,
        BadMode = -6,
        CipherFailure = -7,
    };

    static constexpr int BlockSize = 16;

    // key: 16, 24 or 32 bytes. iv: 16 bytes, or empty for zeros; ECB ignores it.
    // A failed init leaves the object uninitialised.
    int init(Mode mode, Direction direction, const QByteArray &key, const QByteArray &iv = QByteArray());
    bool isInitialised() const { return m_initialised; }

    // ECB and CBC. Pads with 1 to 16 bytes and encrypts; returns the cipher length, NotInitialised (not set up to
    // encrypt) or BadMode (CFB-1).
    int padEncrypt(const QByteArray &plain, QByteArray &cipher) const;
    // ECB and CBC. Decrypts and strips the padding; returns the plain length or NotInitialised (not set up to
    // decrypt), BadMode (CFB-1), BadDataLength (not a positive multiple of the block size) or BadPadding. Output is
    // empty on error.
    int padDecrypt(const QByteArray &cipher, QByteArray &plain) const;

    // CFB-1. Any number of bytes, each in 8 one-bit steps from its most significant bit, so the output is as long
    // as the input. Returns that length, NotInitialised (not set up for this direction) or BadMode (ECB, CBC).
    int encrypt(const QByteArray &plain, QByteArray &cipher) const;
    int decrypt(const QByteArray &cipher, QByteArray &plain) const;

    // CipherFailure, in any of the operations above, means libcrypto refused the work (out of memory); the output
    // is then empty.

private:
    // Runs the cipher of this object's mode over n bytes, which must be whole blocks in ECB and CBC.
    bool run(const std::uint8_t *in, int n, std::uint8_t *out) const;
    int cfb1(Direction direction, const QByteArray &in, QByteArray &out) const;

    bool m_initialised = false;
    Mode m_mode = CBC;
    Direction m_direction = Encrypt;
    int m_keyLength = 0;
    std::array<std::uint8_t, 32> m_key {};
    std::array<std::uint8_t, BlockSize> m_iv {};
};
