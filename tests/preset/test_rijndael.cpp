/*
 * Checks the AES code in Rijndael against published blocks, vector files and OpenSSL called in the
 * same process. init() fixes the mode and the direction, so the round trips use one object to
 * encrypt and another to decrypt. Operations return a byte count or an error code and write their
 * result through a reference, which is why many tests pass in an output that already holds "stale"
 * and then look at what became of it. The remaining tests cover refusals: bad lengths, bad
 * padding, and the wrong mode or direction.
 */
#include "preset/rijndael.h"

#include "support/testdata.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTextStream>

#include <openssl/evp.h>

#include <memory>

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a typo in a literal gives
// shorter or different bytes and no error.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The key, plain and cipher fields are hex text. The last two must be in lowercase, because they
// are compared as text with toHex(), which writes lowercase. The key's length selects the AES
// variant: 32, 48 or 64 digits are 16, 24 or 32 bytes.
struct KnownAnswer
{
    const char *name;
    const char *key;
    const char *plain;
    const char *cipher;
};

// gtest finds this overload by argument type and prints the case name with it, instead of the raw
// bytes of the struct.
void PrintTo(const KnownAnswer &c, std::ostream *os)
{
    *os << c.name;
}

class RijndaelKnownAnswer : public ::testing::TestWithParam<KnownAnswer>
{
};

// FIPS-197 Appendix B and Appendix C.1 to C.3: one block each.
TEST_P(RijndaelKnownAnswer, EncryptsAndDecryptsTheBlock)
{
    const KnownAnswer &c = GetParam();
    Rijndael encryptor;
    ASSERT_EQ(encryptor.init(Rijndael::ECB, Rijndael::Encrypt, hex(c.key)), Rijndael::Success);
    QByteArray cipher;
    // A message that fills its last block gets a whole extra block of padding, so 16 bytes become
    // 32. This is an ASSERT because the decryption below needs that second block.
    ASSERT_EQ(encryptor.padEncrypt(hex(c.plain), cipher), 32);
    EXPECT_EQ(cipher.left(16).toHex(), QByteArray(c.cipher));

    // The second block only carries the padding; the first is the published cipher text.
    Rijndael decryptor;
    ASSERT_EQ(decryptor.init(Rijndael::ECB, Rijndael::Decrypt, hex(c.key)), Rijndael::Success);
    QByteArray plain;
    // ECB encrypts blocks independently, so the padding block made above can be joined to the
    // published block. Without it, padDecrypt would look for padding in the published plain text
    // itself.
    EXPECT_EQ(decryptor.padDecrypt(hex(c.cipher) + cipher.mid(16), plain), 16);
    EXPECT_EQ(plain.toHex(), QByteArray(c.plain));
}

INSTANTIATE_TEST_SUITE_P(
    Fips197, RijndaelKnownAnswer,
    ::testing::Values(KnownAnswer {"AppendixB", "2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734",
                                   "3925841d02dc09fbdc118597196a0b32"},
                      KnownAnswer {"AppendixC1Aes128", "000102030405060708090a0b0c0d0e0f",
                                   "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
                      KnownAnswer {"AppendixC2Aes192", "000102030405060708090a0b0c0d0e0f1011121314151617",
                                   "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
                      KnownAnswer {"AppendixC3Aes256",
                                   "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
                                   "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"}),
    [](const ::testing::TestParamInfo<KnownAnswer> &info) { return std::string(info.param.name); });

struct OpensslVector
{
    Rijndael::Mode mode;
    QByteArray key;
    QByteArray iv;
    QByteArray plain;
    QByteArray cipher;
    // The row as it stands in the file, put into the trace so that a failing vector can be found
    // again.
    QString line;
};

QByteArray field(const QString &text)
{
    // An empty value is written as "-" because the reader splits on spaces and drops empty parts;
    // a column left blank would make the count wrong.
    return text == QLatin1String("-") ? QByteArray() : QByteArray::fromHex(text.toLatin1());
}

// The lines of a vector file in tests/data/rijndael as their columns, the whole line last; empty when the file
// cannot be read or a line has another number of columns.
QList<QStringList> readVectorFile(const QString &name, int nColumns)
{
    QFile file(testDataPath("/rijndael/") + name);
    // An unreadable file gives an empty list, which the callers' tests turn into a failure through
    // their minimum vector count.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QList<QStringList> rows;
    QTextStream in(&file);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        // Blank lines and lines starting with # are skipped before the columns are counted, so
        // they do not make the file invalid.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // One malformed row discards the rows read so far too, so that a damaged file fails the
        // test instead of running with fewer vectors.
        if (parts.size() != nColumns)
            return {};
        // The whole line lands at index nColumns, so with 5 columns it is parts[5].
        rows.append(parts << line);
    }
    return rows;
}

QList<OpensslVector> readOpensslVectors()
{
    QList<OpensslVector> vectors;
    // Any first column other than ECB is taken as CBC, so rows for a further mode need a change
    // here or a reader of their own, as CFB1 has.
    for (const QStringList &parts : readVectorFile(QStringLiteral("openssl_vectors.txt"), 5))
        vectors.append({parts[0] == QLatin1String("ECB") ? Rijndael::ECB : Rijndael::CBC, field(parts[1]),
                        field(parts[2]), field(parts[3]), field(parts[4]), parts[5]});
    return vectors;
}

TEST(Rijndael, MatchesOpensslInBothDirections)
{
    const QList<OpensslVector> vectors = readOpensslVectors();
    // Without a minimum, an empty list would run the loop zero times and pass. More vectors may be
    // added without touching the number.
    ASSERT_GE(vectors.size(), 15);
    for (const OpensslVector &v : vectors) {
        SCOPED_TRACE(v.line.toStdString());
        Rijndael encryptor;
        ASSERT_EQ(encryptor.init(v.mode, Rijndael::Encrypt, v.key, v.iv), Rijndael::Success);
        QByteArray cipher;
        EXPECT_EQ(encryptor.padEncrypt(v.plain, cipher), v.cipher.size());
        EXPECT_EQ(cipher.toHex(), v.cipher.toHex());

        Rijndael decryptor;
        ASSERT_EQ(decryptor.init(v.mode, Rijndael::Decrypt, v.key, v.iv), Rijndael::Success);
        // The old content shows that padDecrypt replaces the output and does not append to it.
        QByteArray plain("stale");
        // The input is the cipher text from the file, not the one computed above, so a fault in
        // encryption cannot hide one in decryption.
        EXPECT_EQ(decryptor.padDecrypt(v.cipher, plain), v.plain.size());
        EXPECT_EQ(plain.toHex(), v.plain.toHex());
    }
}

TEST(Rijndael, EmptyIvMeansZeros)
{
    const QByteArray key = hex("000102030405060708090a0b0c0d0e0f");
    const QByteArray data("forty-two bytes of data, three blocks long");
    Rijndael implicitIv;
    Rijndael explicitIv;
    ASSERT_EQ(implicitIv.init(Rijndael::CBC, Rijndael::Encrypt, key), Rijndael::Success);
    // CBC mixes the IV into the first block and chains each block into the next, so another
    // default IV would change the output from its first block on. The 42 bytes of data are padded
    // to 48, three blocks.
    ASSERT_EQ(explicitIv.init(Rijndael::CBC, Rijndael::Encrypt, key, QByteArray(16, '\0')), Rijndael::Success);
    QByteArray a, b;
    implicitIv.padEncrypt(data, a);
    explicitIv.padEncrypt(data, b);
    EXPECT_EQ(a, b);
}

TEST(Rijndael, RejectsBadKeyAndIvLengthsAndStaysUninitialised)
{
    const struct
    {
        int keyLength;
        int ivLength;
        // The rows with a bad IV use a valid 16-byte key, so the IV is the only reason to fail. An
        // ivLength of 0 gives an empty array, which counts as no IV.
        int expected;
    } cases[] = {{0, 0, Rijndael::BadKeyLength},  {15, 0, Rijndael::BadKeyLength}, {17, 0, Rijndael::BadKeyLength},
                 {33, 0, Rijndael::BadKeyLength}, {16, 8, Rijndael::BadIvLength},  {16, 17, Rijndael::BadIvLength}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.keyLength << ", iv " << c.ivLength);
        Rijndael cipher;
        // A good init first, so the failed one must also undo it.
        ASSERT_EQ(cipher.init(Rijndael::CBC, Rijndael::Encrypt, QByteArray(16, 'k')), Rijndael::Success);
        EXPECT_EQ(
            cipher.init(Rijndael::CBC, Rijndael::Encrypt, QByteArray(c.keyLength, 'k'), QByteArray(c.ivLength, 'i')),
            c.expected);
        EXPECT_FALSE(cipher.isInitialised());
        QByteArray out("stale");
        // After the failed init the object must not go on working with the key from the good one.
        EXPECT_EQ(cipher.padEncrypt("data", out), Rijndael::NotInitialised);
        EXPECT_TRUE(out.isEmpty());
    }
}

TEST(Rijndael, RefusesTheDirectionItWasNotInitialisedFor)
{
    const QByteArray key(16, 'k');
    QByteArray out("stale");

    Rijndael fresh;
    EXPECT_EQ(fresh.padEncrypt("data", out), Rijndael::NotInitialised);
    EXPECT_EQ(fresh.padDecrypt(QByteArray(16, 'c'), out), Rijndael::NotInitialised);

    Rijndael encryptor;
    ASSERT_EQ(encryptor.init(Rijndael::CBC, Rijndael::Encrypt, key), Rijndael::Success);
    // Filled again so that the check for emptiness below can only be met by the next call.
    out = "stale";
    // The wrong direction gives the same code as an object that was never initialised; there is no
    // separate one to test for.
    EXPECT_EQ(encryptor.padDecrypt(QByteArray(16, 'c'), out), Rijndael::NotInitialised);
    EXPECT_TRUE(out.isEmpty());

    Rijndael decryptor;
    ASSERT_EQ(decryptor.init(Rijndael::CBC, Rijndael::Decrypt, key), Rijndael::Success);
    out = "stale";
    EXPECT_EQ(decryptor.padEncrypt("data", out), Rijndael::NotInitialised);
    EXPECT_TRUE(out.isEmpty());
}

TEST(Rijndael, RefusesCipherTextThatIsNotWholeBlocks)
{
    Rijndael decryptor;
    ASSERT_EQ(decryptor.init(Rijndael::CBC, Rijndael::Decrypt, QByteArray(16, 'k')), Rijndael::Success);
    // Zero is a bad length too: padding adds at least one byte, so even an empty message encrypts
    // to 16 bytes.
    for (const int length : {0, 1, 15, 17, 31, 33}) {
        SCOPED_TRACE(length);
        QByteArray out("stale");
        EXPECT_EQ(decryptor.padDecrypt(QByteArray(length, 'c'), out), Rijndael::BadDataLength);
        EXPECT_TRUE(out.isEmpty());
    }
}

TEST(Rijndael, ChecksEveryPaddingByte)
{
    const QByteArray key = hex("2b7e151628aed2a6abf7158809cf4f3c");
    Rijndael encryptor;
    Rijndael decryptor;
    ASSERT_EQ(encryptor.init(Rijndael::ECB, Rijndael::Encrypt, key), Rijndael::Success);
    ASSERT_EQ(decryptor.init(Rijndael::ECB, Rijndael::Decrypt, key), Rijndael::Success);

    // The first cipher block of a 16-byte message decrypts to exactly that message, which thereby
    // becomes the final block whose padding padDecrypt checks.
    const struct
    {
        const char *name;
        // The last byte gives the padding length n, which must be 1 to 16, and the last n bytes
        // must all equal n. In "oneStrayByte" n is 4 but the fourth byte from the end is 3; in
        // "strayFirstOfSixteen" n is 16 and only the very first byte is wrong. The "high" case
        // would read as -1 in a signed char and slip past a check for more than 16.
        QByteArray lastBlock;
        // The message length for good padding, otherwise the error code. The sign test in the loop
        // relies on error codes being negative, since 0 is a valid result: sixteen bytes of
        // padding leave an empty message.
        int expected;
    } cases[] = {
        {"zero", QByteArray(15, 'x') + '\x00', Rijndael::BadPadding},
        {"seventeen", QByteArray(15, 'x') + '\x11', Rijndael::BadPadding},
        {"high", QByteArray(15, 'x') + '\xff', Rijndael::BadPadding},
        {"oneStrayByte", QByteArray(12, 'x') + "\x03\x04\x04\x04", Rijndael::BadPadding},
        {"strayFirstOfSixteen", '\x0f' + QByteArray(15, '\x10'), Rijndael::BadPadding},
        {"one", QByteArray(15, 'x') + '\x01', 15},
        {"four", QByteArray(12, 'x') + "\x04\x04\x04\x04", 12},
        {"sixteen", QByteArray(16, '\x10'), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray cipher;
        ASSERT_EQ(encryptor.padEncrypt(c.lastBlock, cipher), 32);
        QByteArray plain("stale");
        EXPECT_EQ(decryptor.padDecrypt(cipher.left(16), plain), c.expected);
        if (c.expected >= 0)
            EXPECT_EQ(plain, c.lastBlock.left(c.expected));
        else
            EXPECT_TRUE(plain.isEmpty());
    }
}

// There is no mode column, as the file holds only CFB1. The plain and cipher texts have equal
// length because this mode works bit by bit and needs no padding.
struct Cfb1Vector
{
    QByteArray key;
    QByteArray iv;
    QByteArray plain;
    QByteArray cipher;
    QString line;
};

QList<Cfb1Vector> readCfb1Vectors()
{
    QList<Cfb1Vector> vectors;
    for (const QStringList &parts : readVectorFile(QStringLiteral("openssl_cfb1_vectors.txt"), 4))
        vectors.append({field(parts[0]), field(parts[1]), field(parts[2]), field(parts[3]), parts[4]});
    return vectors;
}

TEST(Rijndael, Cfb1MatchesOpensslInBothDirections)
{
    const QList<Cfb1Vector> vectors = readCfb1Vectors();
    // As with the other vector file, the minimum makes a missing or malformed file fail instead of
    // passing with nothing tested.
    ASSERT_GE(vectors.size(), 13);
    for (const Cfb1Vector &v : vectors) {
        SCOPED_TRACE(v.line.toStdString());
        Rijndael encryptor;
        ASSERT_EQ(encryptor.init(Rijndael::CFB1, Rijndael::Encrypt, v.key, v.iv), Rijndael::Success);
        QByteArray cipher("stale");
        // The count equals the input size, with no rounding up to a block as in padEncrypt.
        EXPECT_EQ(encryptor.encrypt(v.plain, cipher), v.plain.size());
        EXPECT_EQ(cipher.toHex(), v.cipher.toHex());

        Rijndael decryptor;
        ASSERT_EQ(decryptor.init(Rijndael::CFB1, Rijndael::Decrypt, v.key, v.iv), Rijndael::Success);
        QByteArray plain("stale");
        EXPECT_EQ(decryptor.decrypt(v.cipher, plain), v.cipher.size());
        EXPECT_EQ(plain.toHex(), v.plain.toHex());
    }
}

// NIST SP 800-38A, F.3.1 and F.3.2: the first 16 bits of CFB1-AES128.
TEST(Rijndael, Cfb1GivesThePublishedBits)
{
    const QByteArray key = hex("2b7e151628aed2a6abf7158809cf4f3c");
    const QByteArray iv = hex("000102030405060708090a0b0c0d0e0f");
    Rijndael encryptor;
    ASSERT_EQ(encryptor.init(Rijndael::CFB1, Rijndael::Encrypt, key, iv), Rijndael::Success);
    QByteArray cipher;
    // Bits are taken from the top of each byte, so 0x6b goes in as 0,1,1,0,1,0,1,1 and 0x68 comes
    // out as 0,1,1,0,1,0,0,0. Taking them from the bottom would give other bytes.
    ASSERT_EQ(encryptor.encrypt(hex("6bc1"), cipher), 2);
    EXPECT_EQ(cipher.toHex(), QByteArray("68b3"));

    Rijndael decryptor;
    ASSERT_EQ(decryptor.init(Rijndael::CFB1, Rijndael::Decrypt, key, iv), Rijndael::Success);
    QByteArray plain;
    ASSERT_EQ(decryptor.decrypt(hex("68b3"), plain), 2);
    EXPECT_EQ(plain.toHex(), QByteArray("6bc1"));
}

TEST(Rijndael, RefusesTheOperationsOfOtherModes)
{
    using Operation = int (Rijndael::*)(const QByteArray &, QByteArray &) const;
    const struct
    {
        const char *name;
        Rijndael::Mode mode;
        // The direction suits the operation in each row, so the mode is the only reason to refuse;
        // a wrong direction would be reported as NotInitialised.
        Rijndael::Direction direction;
        // The operations share one signature, so a member pointer lets a single loop run them.
        Operation operation;
    } cases[] = {
        {"padEncryptInCfb1", Rijndael::CFB1, Rijndael::Encrypt, &Rijndael::padEncrypt},
        {"padDecryptInCfb1", Rijndael::CFB1, Rijndael::Decrypt, &Rijndael::padDecrypt},
        {"encryptInEcb", Rijndael::ECB, Rijndael::Encrypt, &Rijndael::encrypt},
        {"encryptInCbc", Rijndael::CBC, Rijndael::Encrypt, &Rijndael::encrypt},
        {"decryptInCbc", Rijndael::CBC, Rijndael::Decrypt, &Rijndael::decrypt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Rijndael cipher;
        ASSERT_EQ(cipher.init(c.mode, c.direction, QByteArray(16, 'k')), Rijndael::Success);
        QByteArray out("stale");
        // The input is one whole block, so its length cannot be what padDecrypt objects to. The
        // parentheses around the member access are required because a call binds tighter than .*
        // does.
        EXPECT_EQ((cipher.*c.operation)(QByteArray(16, 'd'), out), Rijndael::BadMode);
        EXPECT_TRUE(out.isEmpty());
    }
}

TEST(Rijndael, Cfb1RefusesTheDirectionItWasNotInitialisedFor)
{
    Rijndael encryptor;
    Rijndael decryptor;
    ASSERT_EQ(encryptor.init(Rijndael::CFB1, Rijndael::Encrypt, QByteArray(16, 'k')), Rijndael::Success);
    ASSERT_EQ(decryptor.init(Rijndael::CFB1, Rijndael::Decrypt, QByteArray(16, 'k')), Rijndael::Success);
    QByteArray out("stale");
    // CFB runs the block cipher forwards for both encryption and decryption, so the key setup
    // alone would not stop this call; the direction has to be checked explicitly.
    EXPECT_EQ(encryptor.decrypt("data", out), Rijndael::NotInitialised);
    EXPECT_TRUE(out.isEmpty());
    out = "stale";
    EXPECT_EQ(decryptor.encrypt("data", out), Rijndael::NotInitialised);
    EXPECT_TRUE(out.isEmpty());
}

TEST(Rijndael, Cfb1ChecksItsIv)
{
    Rijndael cipher;
    EXPECT_EQ(cipher.init(Rijndael::CFB1, Rijndael::Encrypt, QByteArray(16, 'k'), QByteArray(15, 'i')),
              Rijndael::BadIvLength);
    EXPECT_FALSE(cipher.isInitialised());

    // No IV means zeros.
    Rijndael implicitIv;
    Rijndael explicitIv;
    ASSERT_EQ(implicitIv.init(Rijndael::CFB1, Rijndael::Encrypt, QByteArray(16, 'k')), Rijndael::Success);
    ASSERT_EQ(explicitIv.init(Rijndael::CFB1, Rijndael::Encrypt, QByteArray(16, 'k'), QByteArray(16, '\0')),
              Rijndael::Success);
    QByteArray a, b;
    implicitIv.encrypt("seventeen bytes!!", a);
    explicitIv.encrypt("seventeen bytes!!", b);
    // The text is one byte longer than a block, and the output stays at 17 bytes instead of
    // growing to 32.
    EXPECT_EQ(a.size(), 17);
    EXPECT_EQ(a, b);
}

// OpenSSL's own AES, with its own PKCS#7 padding for ECB and CBC, as the independent reference.
QByteArray opensslCipher(Rijndael::Mode mode, Rijndael::Direction direction, const QByteArray &key,
                         const QByteArray &iv, const QByteArray &in)
{
    const EVP_CIPHER *cipher = nullptr;
    // EVP_CipherInit_ex is not told the key length, so the cipher chosen here decides how many
    // bytes it reads. Keys of 16 and 24 bytes select AES-128 and AES-192; any other length is
    // treated as AES-256, so the caller must then pass 32 bytes.
    const int bits = key.size() * 8;
    switch (mode) {
    case Rijndael::ECB:
        cipher = bits == 128 ? EVP_aes_128_ecb() : bits == 192 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
        break;
    case Rijndael::CBC:
        cipher = bits == 128 ? EVP_aes_128_cbc() : bits == 192 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
        break;
    case Rijndael::CFB1:
        cipher = bits == 128 ? EVP_aes_128_cfb1() : bits == 192 ? EVP_aes_192_cfb1() : EVP_aes_256_cfb1();
        break;
    }
    // The deleter frees the context on the early error returns as well as at the end.
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                              &EVP_CIPHER_CTX_free);
    // OpenSSL reads 16 bytes through the IV pointer in CBC and CFB1, so an empty array must be
    // replaced by real zeros. ECB ignores the IV.
    const QByteArray zeroIv(16, '\0');
    // A failure here or below comes back as text in place of data, and then shows up as a mismatch
    // in the caller's comparison.
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, reinterpret_cast<const unsigned char *>(key.constData()),
                          reinterpret_cast<const unsigned char *>((iv.isEmpty() ? zeroIv : iv).constData()),
                          direction == Rijndael::Encrypt ? 1 : 0)
        != 1)
        return "init failed";
    // The update and final calls may together write more than the input, by up to a block of
    // padding; 32 spare bytes cover that. For 20 bytes encrypted in CBC, the buffer has 52, the
    // two calls write 16 each, and truncate() leaves 32.
    QByteArray out(in.size() + 32, '\0');
    auto *o = reinterpret_cast<unsigned char *>(out.data());
    int n = 0;
    int rest = 0;
    // The final call continues at o + n, behind what the update wrote. In ECB and CBC it adds the
    // padding when encrypting and checks and removes it when decrypting.
    if (EVP_CipherUpdate(ctx.get(), o, &n, reinterpret_cast<const unsigned char *>(in.constData()), in.size()) != 1
        || EVP_CipherFinal_ex(ctx.get(), o + n, &rest) != 1)
        return "cipher failed";
    out.truncate(n + rest);
    return out;
}

QByteArray randomBytes(QRandomGenerator &random, int n)
{
    QByteArray bytes(n, '\0');
    // bounded(256) excludes its limit, so the values run from 0 to 255. The shared generator
    // advances with each byte, so the order of calls decides the data.
    for (char &b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

const char *modeName(Rijndael::Mode mode)
{
    return mode == Rijndael::ECB ? "ECB" : mode == Rijndael::CBC ? "CBC" : "CFB-1";
}

// Random keys of every length, random IVs (or none), random data of lengths around and between block boundaries.
TEST(Rijndael, AgreesWithOpensslOnRandomKeysVectorsAndLengths)
{
    // The fixed seed gives the same keys and data on each run, so a failure can be repeated. An
    // extra draw anywhere in the loop shifts the values that follow.
    QRandomGenerator random(0x5eed);
    for (const Rijndael::Mode mode : {Rijndael::ECB, Rijndael::CBC, Rijndael::CFB1}) {
        for (const int keyLength : {16, 24, 32}) {
            for (int round = 0; round < 40; ++round) {
                const QByteArray key = randomBytes(random, keyLength);
                // Rounds 0, 4, 8 and so on pass no IV, which compares the class's default with the
                // zeros that opensslCipher puts in.
                const QByteArray iv = round % 4 == 0 ? QByteArray() : randomBytes(random, 16);
                // The first 20 rounds use lengths 0 to 19 and so include 0, 15, 16 and 17, where
                // padding changes. Later rounds draw from 1 to 1999, as the upper limit is
                // excluded.
                const int length = round < 20 ? round : int(random.bounded(1, 2000));
                const QByteArray data = randomBytes(random, length);
                SCOPED_TRACE(testing::Message() << modeName(mode) << ", key " << key.toHex().constData() << ", iv "
                                                << iv.toHex().constData() << ", " << length << " bytes");
                Rijndael encryptor;
                Rijndael decryptor;
                ASSERT_EQ(encryptor.init(mode, Rijndael::Encrypt, key, iv), Rijndael::Success);
                ASSERT_EQ(decryptor.init(mode, Rijndael::Decrypt, key, iv), Rijndael::Success);
                QByteArray cipher;
                QByteArray plain;
                const QByteArray expected = opensslCipher(mode, Rijndael::Encrypt, key, iv, data);
                if (mode == Rijndael::CFB1) {
                    EXPECT_EQ(encryptor.encrypt(data, cipher), length);
                    EXPECT_EQ(cipher.toHex(), expected.toHex());
                    // Decrypts OpenSSL's output instead of our own, so that two matching mistakes
                    // in the class cannot cancel out.
                    EXPECT_EQ(decryptor.decrypt(expected, plain), length);
                } else {
                    // The integer division drops the remainder before one block is added: 0 and 15
                    // bytes give 16, while 16 and 17 give 32.
                    EXPECT_EQ(encryptor.padEncrypt(data, cipher), (length / 16 + 1) * 16);
                    EXPECT_EQ(cipher.toHex(), expected.toHex());
                    EXPECT_EQ(decryptor.padDecrypt(expected, plain), length);
                }
                EXPECT_EQ(plain.toHex(), data.toHex());
                // The reverse check: OpenSSL must get the data back from our cipher text, its
                // padding included in ECB and CBC.
                EXPECT_EQ(opensslCipher(mode, Rijndael::Decrypt, key, iv, cipher).toHex(), data.toHex());
            }
        }
    }
}

} // namespace
