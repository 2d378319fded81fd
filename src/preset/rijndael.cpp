#include "preset/rijndael.h"

#include <cstring>

namespace {

using Byte = std::uint8_t;
using Table = std::array<Byte, 256>;

// Multiplication by x in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr Byte xtime(Byte b)
{
    return Byte((b << 1) ^ ((b & 0x80) ? 0x1b : 0x00));
}

constexpr Byte rotl8(Byte b, int n)
{
    return Byte((b << n) | (b >> (8 - n)));
}

// The S-box is derived rather than typed in: multiplicative inverse (through powers of the generator 3),
// then the affine map.
constexpr Table makeSbox()
{
    Table exp {};
    Table log {};
    Byte value = 1;
    for (int i = 0; i < 255; ++i) {
        exp[i] = value;
        log[value] = Byte(i);
        value = Byte(value ^ xtime(value));
    }
    Table sbox {};
    for (int i = 0; i < 256; ++i) {
        const Byte inverse = i == 0 ? 0 : exp[(255 - log[i]) % 255];
        sbox[i] = Byte(inverse ^ rotl8(inverse, 1) ^ rotl8(inverse, 2) ^ rotl8(inverse, 3) ^ rotl8(inverse, 4) ^ 0x63);
    }
    return sbox;
}

constexpr Table makeInverse(const Table &table)
{
    Table inverse {};
    for (int i = 0; i < 256; ++i)
        inverse[table[i]] = Byte(i);
    return inverse;
}

constexpr Table kSbox = makeSbox();
constexpr Table kInvSbox = makeInverse(kSbox);

static_assert(kSbox[0x00] == 0x63 && kSbox[0x01] == 0x7c && kSbox[0x53] == 0xed && kSbox[0xff] == 0x16,
              "S-box differs from FIPS-197 figure 7");

using Block = std::array<Byte, Rijndael::BlockSize>;

// The state is stored column by column, as the input bytes come: state[row + 4 * column].
void subBytes(Block &s)
{
    for (Byte &b : s)
        b = kSbox[b];
}

void invSubBytes(Block &s)
{
    for (Byte &b : s)
        b = kInvSbox[b];
}

void shiftRows(Block &s)
{
    const Block t = s;
    for (int row = 1; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            s[row + 4 * column] = t[row + 4 * ((column + row) % 4)];
}

void invShiftRows(Block &s)
{
    const Block t = s;
    for (int row = 1; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            s[row + 4 * ((column + row) % 4)] = t[row + 4 * column];
}

void mixColumns(Block &s)
{
    for (int c = 0; c < 16; c += 4) {
        const Byte a0 = s[c], a1 = s[c + 1], a2 = s[c + 2], a3 = s[c + 3];
        const Byte all = Byte(a0 ^ a1 ^ a2 ^ a3);
        // 2a ^ 3b ^ c ^ d == a ^ all ^ 2(a ^ b)
        s[c] = Byte(a0 ^ all ^ xtime(Byte(a0 ^ a1)));
        s[c + 1] = Byte(a1 ^ all ^ xtime(Byte(a1 ^ a2)));
        s[c + 2] = Byte(a2 ^ all ^ xtime(Byte(a2 ^ a3)));
        s[c + 3] = Byte(a3 ^ all ^ xtime(Byte(a3 ^ a0)));
    }
}

void invMixColumns(Block &s)
{
    for (int c = 0; c < 16; c += 4) {
        Byte a[4];
        Byte x2[4], x4[4], x8[4];
        for (int i = 0; i < 4; ++i) {
            a[i] = s[c + i];
            x2[i] = xtime(a[i]);
            x4[i] = xtime(x2[i]);
            x8[i] = xtime(x4[i]);
        }
        for (int i = 0; i < 4; ++i) {
            const int j = (i + 1) % 4, k = (i + 2) % 4, l = (i + 3) % 4;
            // {0e}a_i ^ {0b}a_j ^ {0d}a_k ^ {09}a_l
            s[c + i] = Byte((x8[i] ^ x4[i] ^ x2[i]) ^ (x8[j] ^ x2[j] ^ a[j]) ^ (x8[k] ^ x4[k] ^ a[k]) ^ (x8[l] ^ a[l]));
        }
    }
}

void xorInto(Block &target, const Byte *source)
{
    for (int i = 0; i < Rijndael::BlockSize; ++i)
        target[i] ^= source[i];
}

} // namespace

int Rijndael::init(Mode mode, Direction direction, const QByteArray &key, const QByteArray &iv)
{
    m_initialised = false;
    const int keyLength = key.size();
    if (keyLength != 16 && keyLength != 24 && keyLength != 32)
        return BadKeyLength;
    if (mode != ECB && !iv.isEmpty() && iv.size() != BlockSize)
        return BadIvLength;

    // Key expansion over 4-byte words; the round keys are kept as consecutive bytes.
    const int nk = keyLength / 4;
    m_rounds = nk + 6;
    const int nWords = 4 * (m_rounds + 1);
    std::memcpy(m_roundKeys.data(), key.constData(), size_t(keyLength));
    Byte rcon = 1;
    for (int i = nk; i < nWords; ++i) {
        Byte word[4];
        std::memcpy(word, &m_roundKeys[size_t(4 * (i - 1))], 4);
        if (i % nk == 0) {
            const Byte first = word[0];
            word[0] = Byte(kSbox[word[1]] ^ rcon);
            word[1] = kSbox[word[2]];
            word[2] = kSbox[word[3]];
            word[3] = kSbox[first];
            rcon = xtime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            for (Byte &b : word)
                b = kSbox[b];
        }
        for (int b = 0; b < 4; ++b)
            m_roundKeys[size_t(4 * i + b)] = Byte(m_roundKeys[size_t(4 * (i - nk) + b)] ^ word[b]);
    }

    m_iv.fill(0);
    if (mode != ECB && !iv.isEmpty())
        std::memcpy(m_iv.data(), iv.constData(), BlockSize);
    m_mode = mode;
    m_direction = direction;
    m_initialised = true;
    return Success;
}

void Rijndael::addRoundKey(Block &state, int round) const
{
    xorInto(state, &m_roundKeys[size_t(BlockSize * round)]);
}

void Rijndael::encryptBlock(Block &state) const
{
    addRoundKey(state, 0);
    for (int round = 1; round < m_rounds; ++round) {
        subBytes(state);
        shiftRows(state);
        mixColumns(state);
        addRoundKey(state, round);
    }
    subBytes(state);
    shiftRows(state);
    addRoundKey(state, m_rounds);
}

void Rijndael::decryptBlock(Block &state) const
{
    addRoundKey(state, m_rounds);
    for (int round = m_rounds - 1; round > 0; --round) {
        invShiftRows(state);
        invSubBytes(state);
        addRoundKey(state, round);
        invMixColumns(state);
    }
    invShiftRows(state);
    invSubBytes(state);
    addRoundKey(state, 0);
}

int Rijndael::padEncrypt(const QByteArray &plain, QByteArray &cipher) const
{
    cipher.clear();
    if (!m_initialised || m_direction != Encrypt)
        return NotInitialised;
    if (m_mode == CFB1)
        return BadMode;

    const int nFull = plain.size() / BlockSize;
    const int padLength = BlockSize - plain.size() % BlockSize;
    cipher.resize((nFull + 1) * BlockSize);
    const auto *in = reinterpret_cast<const Byte *>(plain.constData());
    auto *out = reinterpret_cast<Byte *>(cipher.data());

    Block chain = m_iv;
    for (int n = 0; n <= nFull; ++n) {
        Block state;
        if (n < nFull) {
            std::memcpy(state.data(), in + BlockSize * n, BlockSize);
        } else {
            const int rest = BlockSize - padLength;
            std::memcpy(state.data(), in + BlockSize * n, size_t(rest));
            std::memset(state.data() + rest, padLength, size_t(padLength));
        }
        if (m_mode == CBC)
            xorInto(state, chain.data());
        encryptBlock(state);
        chain = state;
        std::memcpy(out + BlockSize * n, state.data(), BlockSize);
    }
    return cipher.size();
}

int Rijndael::padDecrypt(const QByteArray &cipher, QByteArray &plain) const
{
    plain.clear();
    if (!m_initialised || m_direction != Decrypt)
        return NotInitialised;
    if (m_mode == CFB1)
        return BadMode;
    if (cipher.isEmpty() || cipher.size() % BlockSize != 0)
        return BadDataLength;

    const int nBlocks = cipher.size() / BlockSize;
    QByteArray result(cipher.size(), Qt::Uninitialized);
    const auto *in = reinterpret_cast<const Byte *>(cipher.constData());
    auto *out = reinterpret_cast<Byte *>(result.data());

    const Byte *chain = m_iv.data();
    for (int n = 0; n < nBlocks; ++n) {
        Block state;
        std::memcpy(state.data(), in + BlockSize * n, BlockSize);
        decryptBlock(state);
        if (m_mode == CBC)
            xorInto(state, chain);
        chain = in + BlockSize * n;
        std::memcpy(out + BlockSize * n, state.data(), BlockSize);
    }

    const int padLength = out[result.size() - 1];
    if (padLength < 1 || padLength > BlockSize)
        return BadPadding;
    for (int i = result.size() - padLength; i < result.size(); ++i) {
        if (out[i] != padLength)
            return BadPadding;
    }
    result.truncate(result.size() - padLength);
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
    if (!m_initialised || m_direction != direction)
        return NotInitialised;
    if (m_mode != CFB1)
        return BadMode;

    QByteArray result(in.size(), '\0');
    const auto *input = reinterpret_cast<const Byte *>(in.constData());
    auto *output = reinterpret_cast<Byte *>(result.data());
    // The shift register starts as the IV and takes in one cipher-text bit per step. Both directions run the
    // forward cipher.
    Block shiftRegister = m_iv;
    for (int n = 0; n < in.size(); ++n) {
        Byte outByte = 0;
        for (int bit = 7; bit >= 0; --bit) {
            Block keystream = shiftRegister;
            encryptBlock(keystream);
            const Byte inBit = Byte((input[n] >> bit) & 1);
            const Byte outBit = Byte(inBit ^ (keystream[0] >> 7));
            outByte = Byte(outByte | outBit << bit);
            const Byte cipherBit = direction == Decrypt ? inBit : outBit;
            for (int i = 0; i < BlockSize - 1; ++i)
                shiftRegister[i] = Byte(shiftRegister[i] << 1 | shiftRegister[i + 1] >> 7);
            shiftRegister[BlockSize - 1] = Byte(shiftRegister[BlockSize - 1] << 1 | cipherBit);
        }
        output[n] = outByte;
    }
    out = result;
    return out.size();
}
