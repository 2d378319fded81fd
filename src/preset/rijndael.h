#pragma once

#include <QByteArray>

#include <array>
#include <cstdint>

// The AES block cipher (FIPS-197) with PKCS#7-padded ECB and CBC modes.
// After init() the object is immutable, so one instance may be shared between threads.
class Rijndael
{
public:
    enum Mode { ECB, CBC };
    enum Direction { Encrypt, Decrypt };

    // init() returns Success or one of the errors; padEncrypt()/padDecrypt() return a byte count or an error.
    enum Result {
        Success = 0,
        BadKeyLength = -1,
        BadIvLength = -2,
        NotInitialised = -3,
        BadDataLength = -4,
        BadPadding = -5,
    };

    static constexpr int BlockSize = 16;

    // key: 16, 24 or 32 bytes. iv: 16 bytes, or empty for zeros; ECB ignores it.
    // A failed init leaves the object uninitialised.
    int init(Mode mode, Direction direction, const QByteArray &key, const QByteArray &iv = QByteArray());
    bool isInitialised() const { return m_initialised; }

    // Pads with 1 to 16 bytes and encrypts; returns the cipher length or NotInitialised (not set up to encrypt).
    int padEncrypt(const QByteArray &plain, QByteArray &cipher) const;
    // Decrypts and strips the padding; returns the plain length or NotInitialised (not set up to decrypt),
    // BadDataLength (not a positive multiple of the block size) or BadPadding. Output is empty on error.
    int padDecrypt(const QByteArray &cipher, QByteArray &plain) const;

private:
    using Block = std::array<std::uint8_t, BlockSize>;

    void encryptBlock(Block &state) const;
    void decryptBlock(Block &state) const;
    void addRoundKey(Block &state, int round) const;

    bool m_initialised = false;
    Mode m_mode = CBC;
    Direction m_direction = Encrypt;
    int m_rounds = 0;
    std::array<std::uint8_t, BlockSize * 15> m_roundKeys {};
    Block m_iv {};
};
