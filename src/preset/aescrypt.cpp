#include "preset/aescrypt.h"

#include "preset/rijndael.h"

#include <QCryptographicHash>
#include <QtEndian>

#include <array>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

constexpr quint32 Polynomial = 0x8BB7;

constexpr std::array<quint16, 256> makeCrcTable()
{
    std::array<quint16, 256> table {};
    for (int i = 0; i < 256; ++i) {
        unsigned crc = unsigned(i) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? (crc << 1) ^ Polynomial : crc << 1;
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

quint16 crcBytewise(quint16 crc, const uchar *data, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        crc = quint16((crc << 8) ^ kCrcTable[((crc >> 8) ^ data[i]) & 0xFF]);
    return crc;
}

#if defined(__x86_64__) || defined(__i386__)
#define QUORLIN_CRC_FOLDING 1

// x^n modulo the generator polynomial, for the folding constants.
constexpr quint64 xPowerModP(int n)
{
    quint32 r = 1;
    for (int i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000)
            r ^= 0x10000 | Polynomial;
    }
    return r;
}

constexpr int FoldBytes = 64; // four lanes of 128 bits
constexpr int FoldMinimum = 2 * FoldBytes;

// Carry-less multiplication folds the data four 128-bit lanes at a time: each lane L, followed by 512 more bits,
// is worth L * x^512, which modulo P equals hi(L) * (x^576 mod P) + lo(L) * (x^512 mod P), a product of at most
// 79 bits that the next 128 bits of data are added to. What is left, 64 bytes of the same residue, and the tail
// go through the table. Several times faster than the table alone, which would otherwise cost more than the
// cipher itself.
// 16 bytes as one polynomial, the first byte's most significant bit the highest power.
__attribute__((target("ssse3"))) inline __m128i load(const uchar *p, __m128i reverse)
{
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)), reverse);
}

__attribute__((target("pclmul,ssse3"))) quint16 crcFolded(const uchar *data, qsizetype n)
{
    const __m128i reverse = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    constexpr quint64 KHigh = xPowerModP(512 + 64);
    constexpr quint64 KLow = xPowerModP(512);
    const __m128i k = _mm_set_epi64x(qint64(KHigh), qint64(KLow));
    __m128i lanes[4];
    for (int i = 0; i < 4; ++i)
        lanes[i] = load(data + 16 * i, reverse);
    qsizetype done = FoldBytes;
    for (; n - done >= FoldBytes; done += FoldBytes) {
        for (int i = 0; i < 4; ++i) {
            const __m128i high = _mm_clmulepi64_si128(lanes[i], k, 0x11);
            const __m128i low = _mm_clmulepi64_si128(lanes[i], k, 0x00);
            lanes[i] = _mm_xor_si128(_mm_xor_si128(high, low), load(data + done + 16 * i, reverse));
        }
    }
    alignas(16) uchar residue[FoldBytes];
    for (int i = 0; i < 4; ++i)
        _mm_store_si128(reinterpret_cast<__m128i *>(residue + 16 * i), _mm_shuffle_epi8(lanes[i], reverse));
    return crcBytewise(crcBytewise(0, residue, FoldBytes), data + done, n - done);
}

bool canFold()
{
    static const bool supported = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
    return supported;
}
#endif

} // namespace

quint16 AesCrypt::crc16(const QByteArray &data)
{
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
#ifdef QUORLIN_CRC_FOLDING
    if (data.size() >= FoldMinimum && canFold())
        return crcFolded(bytes, data.size());
#endif
    return crcBytewise(0, bytes, data.size());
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
    // A view, not a copy: the container outlives the call.
    const QByteArray encrypted
        = QByteArray::fromRawData(container.constData() + HeaderSize, nBlocks * Rijndael::BlockSize);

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
