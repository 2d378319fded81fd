/*
 * Pins down the container format and the failure behaviour of AesCrypt through crc16, encrypt and
 * decrypt. A container is a 16-byte header with the data length and CRC, followed by cipher text
 * in 16-byte blocks. Some tests compare with fixed bytes, from stored files or written out here,
 * and others encrypt, damage the container and decrypt again. A LogCapture created before the
 * calls under test counts the warnings, because a failed decryption shows itself only as empty
 * data and, in most cases, one CRC warning.
 */
#include "preset/aescrypt.h"

#include "support/logcapture.h"
#include "support/testdata.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QtConcurrent/QtConcurrentMap>

#include <functional>

namespace {

// Must match the text logged by decrypt, since the tests search the captured log for it.
const char kCrcWarning[] = "CRC mismatch. Preset is corrupted.";

// Repeatable test data: 0, 7, 14 and so on, modulo 256. As 7 is odd, all 256 byte values occur
// before the sequence repeats, so neighbouring 16-byte blocks differ.
QByteArray pattern(int length)
{
    QByteArray data(length, Qt::Uninitialized);
    for (int i = 0; i < length; ++i)
        data[i] = char((i * 7) & 0xFF);
    return data;
}

// A file that cannot be opened gives empty data, so callers must check the size before they
// compare contents.
QByteArray readData(const char *name)
{
    QFile file(testDataPath("/aescrypt/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The CRC starts at 0, so empty data and any run of zero bytes both give 0. The tests on zero
// stored CRCs further down build on this.
TEST(AesCrypt, Crc16CheckValues)
{
    const struct
    {
        QByteArray data;
        quint16 crc;
    } cases[] = {
        {QByteArray(), 0x0000},       {QByteArray("abc"), 0x443B},   {QByteArray("123456789"), 0xD0DB},
        {QByteArray("\xff"), 0x55B3}, {QByteArray(4, '\0'), 0x0000}, {pattern(1000), 0x9DA0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data.left(16).toHex().toStdString());
        EXPECT_EQ(AesCrypt::crc16(c.data), c.crc);
    }
}

// The CRC bit by bit, as its definition reads.
quint16 bitwiseCrc16(const char *data, int n)
{
    unsigned crc = 0;
    for (int i = 0; i < n; ++i) {
        // The cast to quint8 stops a negative char from being sign-extended into the bits above
        // the CRC. For the single byte 0x01 the register starts at 0x0100, reaches 0x8000 after
        // seven shifts, and the eighth shift drops the top bit and leaves 0x8BB7.
        crc ^= unsigned(quint8(data[i])) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x8BB7) & 0xFFFF : (crc << 1) & 0xFFFF;
    }
    return quint16(crc);
}

// Long data is folded many bytes at a time: every length around the fold's block sizes, and data that starts
// anywhere in memory, must give the CRC of the definition.
TEST(AesCrypt, Crc16OfAnyLengthAndAlignmentMatchesTheDefinition)
{
    QByteArray random(5000, '\0');
    // The fixed seed makes a failure repeatable. The unsigned arithmetic wraps modulo 2^32 by
    // definition.
    quint32 state = 12345;
    for (char &c : random) {
        state = state * 1103515245u + 12345u;
        c = char(state >> 23);
    }
    for (int offset = 0; offset < 16; offset += 5) {
        // Takes every length from 0 to 300, then steps of 211 up to 4942, which keeps the slow
        // bitwise reference affordable.
        for (int length = 0; length + offset <= random.size(); length += length < 300 ? 1 : 211) {
            SCOPED_TRACE(testing::Message() << "offset " << offset << ", length " << length);
            const char *start = random.constData() + offset;
            // fromRawData does not copy, so crc16 really reads from the shifted address; a copy
            // would lose the alignment under test. The buffer must therefore outlive the call. The
            // assertion stops at the first mismatch instead of reporting thousands.
            ASSERT_EQ(AesCrypt::crc16(QByteArray::fromRawData(start, length)), bitwiseCrc16(start, length));
        }
    }
}

// Containers written by the cipher the application used before, byte for byte: they must still open, and the same
// data and key must still give the same bytes.
TEST(AesCrypt, ReadsAndWritesTheStoredContainers)
{
    QFile file(QStringLiteral(QUORLIN_TEST_DATA_DIR "/aescrypt/containers.txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text));
    int nContainers = 0;
    LogCapture log;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        // A line holds key, plain data and container in hexadecimal, separated by single spaces.
        // For the key, "-" stands for the common file key and "=" for an empty one; for the data,
        // "-" stands for empty.
        const QList<QByteArray> fields = line.split(' ');
        ASSERT_EQ(fields.size(), 3) << line.left(80).constData();
        const QByteArray key = fields[0] == "-" ? AesCrypt::commonFileKey()
            : fields[0] == "="                  ? QByteArray()
                                                : QByteArray::fromHex(fields[0]);
        const QByteArray plain = fields[1] == "-" ? QByteArray() : QByteArray::fromHex(fields[1]);
        const QByteArray container = QByteArray::fromHex(fields[2]);
        SCOPED_TRACE(testing::Message() << "key " << key.constData() << ", " << plain.size() << " bytes");
        EXPECT_EQ(AesCrypt::decrypt(container, key).toHex(), plain.toHex());
        EXPECT_EQ(AesCrypt::encrypt(plain, key).toHex(), container.toHex());
        ++nContainers;
    }
    // Without a lower limit, a file that had lost its lines would pass with nothing compared.
    EXPECT_GE(nContainers, 16);
    EXPECT_EQ(log.count(QtWarningMsg), 0);
}

// Padding always adds at least one byte, so data that fills its last block gains a whole block: 15
// bytes give 16 + 16 = 32, but 16 bytes give 16 + 32 = 48. 1000 bytes are padded to 1008 and give
// 1024.
TEST(AesCrypt, ContainerSizeIsHeaderPlusPaddedBlocks)
{
    const struct
    {
        int plain;
        int container;
    } cases[] = {{0, 32}, {1, 32}, {5, 32}, {15, 32}, {16, 48}, {17, 48}, {32, 64}, {1000, 1024}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(AesCrypt::encrypt(pattern(c.plain), AesCrypt::commonFileKey()).size(), c.container);
    }
}

// 1000 is 0x03E8, stored in four bytes as e8 03 00 00, and the CRC 0x9DA0 follows in two bytes as
// a0 9d.
TEST(AesCrypt, HeaderHoldsLengthAndCrcLittleEndian)
{
    const QByteArray container = AesCrypt::encrypt(pattern(1000), AesCrypt::commonFileKey());
    // 1000 bytes, CRC 0x9DA0, ten zero bytes.
    EXPECT_EQ(container.left(16).toHex(), QByteArray("e8030000a09d00000000000000000000"));
}

// Empty data is a special case: a zero header and a block of plain zeros, whatever padding would
// have given. Reading it back must not count as a failure, hence the check for no warnings.
TEST(AesCrypt, EmptyDataGivesAnUnencryptedZeroBlock)
{
    LogCapture log;
    const QByteArray container = AesCrypt::encrypt(QByteArray(), AesCrypt::commonFileKey());
    EXPECT_EQ(container, QByteArray(32, '\0'));
    EXPECT_TRUE(AesCrypt::decrypt(container, AesCrypt::commonFileKey()).isEmpty());
    EXPECT_EQ(log.count(QtWarningMsg), 0);
}

// Made independently: header by a bitwise CRC, cipher text by `openssl enc -aes-128-cbc` with the MD5 of
// the common file key and a zero IV.
TEST(AesCrypt, MatchesTheReferenceContainer)
{
    const QByteArray plain = readData("plain.xml");
    const QByteArray container = readData("container.bin");
    // The sizes are asserted first because readData returns empty data for a missing file. They
    // also agree with the format: 117 bytes are padded to 128, plus 16 for the header.
    ASSERT_EQ(plain.size(), 117);
    ASSERT_EQ(container.size(), 144);
    EXPECT_EQ(AesCrypt::encrypt(plain, AesCrypt::commonFileKey()), container);
    EXPECT_EQ(AesCrypt::decrypt(container, AesCrypt::commonFileKey()), plain);
}

// The lengths lie on both sides of the block boundaries, where the padding changes size. The keys
// include an empty one and one longer than an AES-128 key, so key length must not matter to
// callers.
TEST(AesCrypt, RoundTripsAnyLengthAndKey)
{
    const QByteArray keys[] = {AesCrypt::commonFileKey(), QByteArray(), QByteArray("a key much longer than 16 bytes")};
    LogCapture log;
    for (const QByteArray &key : keys) {
        for (const int length : {0, 1, 15, 16, 17, 31, 32, 33, 1000}) {
            SCOPED_TRACE(testing::Message() << "key " << key.constData() << ", length " << length);
            const QByteArray data = pattern(length);
            EXPECT_EQ(AesCrypt::decrypt(AesCrypt::encrypt(data, key), key), data);
        }
    }
    EXPECT_EQ(log.count(QtWarningMsg), 0);
}

TEST(AesCrypt, DataWithZeroCrcRoundTrips)
{
    // A CRC without final XOR is zero over data followed by its own CRC (big-endian).
    const QByteArray data = QByteArray("abc") + QByteArray::fromHex("443b");
    // Confirms the precondition: without a CRC of exactly 0 the round trip below would not
    // exercise the case of a valid container whose stored CRC is 0.
    ASSERT_EQ(AesCrypt::crc16(data), 0);
    EXPECT_EQ(AesCrypt::decrypt(AesCrypt::encrypt(data, AesCrypt::commonFileKey()), AesCrypt::commonFileKey()), data);
}

TEST(AesCrypt, WrongKeyGivesEmptyDataAndTheWarning)
{
    const QByteArray container = AesCrypt::encrypt(pattern(100), AesCrypt::commonFileKey());
    LogCapture log;
    EXPECT_TRUE(AesCrypt::decrypt(container, QByteArray("Qm3TzR8wXa2LpN5d")).isEmpty());
    EXPECT_EQ(log.count(QtWarningMsg), 1);
    EXPECT_TRUE(log.contains(QtWarningMsg, QLatin1String(kCrcWarning)));
}

// Empty data has CRC 0, so a stored CRC of 0 agrees with an empty result and no warning is
// expected. The three cases are a wrong key, a header alone, and a header followed by 15 bytes,
// which is less than one block.
TEST(AesCrypt, ZeroStoredCrcFailsSilentlyWhenNothingDecrypts)
{
    const QByteArray zeroCrcData = QByteArray("abc") + QByteArray::fromHex("443b");
    const QByteArray wrongKeyContainer = AesCrypt::encrypt(zeroCrcData, QByteArray("another key"));
    LogCapture log;
    EXPECT_TRUE(AesCrypt::decrypt(wrongKeyContainer, AesCrypt::commonFileKey()).isEmpty());
    EXPECT_TRUE(AesCrypt::decrypt(QByteArray(16, '\0'), AesCrypt::commonFileKey()).isEmpty());
    EXPECT_TRUE(AesCrypt::decrypt(QByteArray(31, '\0'), AesCrypt::commonFileKey()).isEmpty());
    EXPECT_EQ(log.count(QtWarningMsg), 0);
}

TEST(AesCrypt, ZeroStoredCrcStillWarnsWhenWrongDataDecrypts)
{
    // Two blocks of data whose CRC is zero; damaging the first block leaves the padding intact.
    const QByteArray data = QByteArray(17, 'q');
    // Appends the CRC high byte first, which brings the CRC of the whole to 0. The result is 19
    // bytes long, so 13 bytes of padding fill the second block.
    const QByteArray zeroCrcData = data + char(AesCrypt::crc16(data) >> 8) + char(AesCrypt::crc16(data) & 0xFF);
    ASSERT_EQ(AesCrypt::crc16(zeroCrcData), 0);
    QByteArray container = AesCrypt::encrypt(zeroCrcData, AesCrypt::commonFileKey());
    ASSERT_EQ(container.size(), 48);
    // Byte 16 is the first cipher byte after the header. In CBC mode this garbles the first plain
    // block and flips one bit in the first byte of the second, which is data and not padding.
    // Decryption thus yields wrong data, whose CRC no longer agrees with the stored 0.
    container[16] = char(container[16] ^ 0x01);
    LogCapture log;
    EXPECT_TRUE(AesCrypt::decrypt(container, AesCrypt::commonFileKey()).isEmpty());
    EXPECT_TRUE(log.contains(QtWarningMsg, QLatin1String(kCrcWarning)));
}

// One way to damage or extend a container. The function changes the container in place, and the
// name becomes part of the test name, so it must be unique and made of letters, digits or
// underscores.
struct Alteration
{
    const char *name;
    std::function<void(QByteArray &)> apply;
    bool keepsData; // false: the container no longer checks out
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// Alteration. Without it a failure would print the raw bytes of the struct.
void PrintTo(const Alteration &a, std::ostream *os)
{
    *os << a.name;
}

class AesCryptAlteredContainer : public ::testing::TestWithParam<Alteration>
{
};

TEST_P(AesCryptAlteredContainer, GivesTheDataOrEmptyDataWithTheWarning)
{
    const QByteArray data = pattern(100);
    // A nonzero CRC is required here: with a stored CRC of 0, an empty result would bring no
    // warning and the cases that expect one would fail.
    ASSERT_NE(AesCrypt::crc16(data), 0);
    QByteArray container = AesCrypt::encrypt(data, AesCrypt::commonFileKey());
    ASSERT_EQ(container.size(), 128);
    GetParam().apply(container);

    LogCapture log;
    const QByteArray result = AesCrypt::decrypt(container, AesCrypt::commonFileKey());
    if (GetParam().keepsData) {
        EXPECT_EQ(result, data);
        EXPECT_EQ(log.count(QtWarningMsg), 0);
    } else {
        EXPECT_TRUE(result.isEmpty());
        EXPECT_EQ(log.count(QtWarningMsg), 1);
        EXPECT_TRUE(log.contains(QtWarningMsg, QLatin1String(kCrcWarning)));
    }
}

// Damage to the cipher text, the stored CRC or the number of whole blocks must be noticed.
// Trailing bytes that do not fill a block, and any value in the length field, must leave the data
// readable, so the length field cannot be what decides the size of the result. Byte 5 is the high
// byte of the stored CRC, and byte 16 the start of the cipher text.
INSTANTIATE_TEST_SUITE_P(
    Cases, AesCryptAlteredContainer,
    ::testing::Values(
        Alteration {"FlipLastCipherBit", [](QByteArray &c) { c[c.size() - 1] = char(c[c.size() - 1] ^ 0x01); }, false},
        Alteration {"FlipFirstCipherBit", [](QByteArray &c) { c[16] = char(c[16] ^ 0x80); }, false},
        Alteration {"FlipStoredCrc", [](QByteArray &c) { c[5] = char(c[5] ^ 0x10); }, false},
        Alteration {"ZeroCipherText", [](QByteArray &c) { c.replace(16, c.size() - 16, QByteArray(c.size() - 16, 0)); },
                    false},
        Alteration {"DropLastByte", [](QByteArray &c) { c.chop(1); }, false},
        Alteration {"DropLastBlock", [](QByteArray &c) { c.chop(16); }, false},
        Alteration {"HeaderOnly", [](QByteArray &c) { c.truncate(16); }, false},
        Alteration {"HeaderAndPartialBlock", [](QByteArray &c) { c.truncate(31); }, false},
        Alteration {"ShorterThanHeader", [](QByteArray &c) { c.truncate(15); }, false},
        Alteration {"FourBytes", [](QByteArray &c) { c.truncate(4); }, false},
        Alteration {"Empty", [](QByteArray &c) { c.clear(); }, false},
        Alteration {"ThreeExtraBytes", [](QByteArray &c) { c.append("xyz"); }, true},
        Alteration {"FifteenExtraBytes", [](QByteArray &c) { c.append(QByteArray(15, 'x')); }, true},
        Alteration {"LengthFieldHuge", [](QByteArray &c) { c.replace(0, 4, QByteArray(4, '\xff')); }, true},
        Alteration {"LengthFieldZero", [](QByteArray &c) { c.replace(0, 4, QByteArray(4, '\0')); }, true}),
    [](const ::testing::TestParamInfo<Alteration> &info) { return std::string(info.param.name); });

// Runs round trips of 64 different lengths, 0 to 2331 bytes, on the global thread pool. State
// shared between calls could mix up their results.
TEST(AesCrypt, ConcurrentCallsAgree)
{
    QList<QByteArray> inputs;
    for (int i = 0; i < 64; ++i)
        inputs.append(pattern(i * 37));
    const std::function<QByteArray(const QByteArray &)> roundTrip = [](const QByteArray &data) {
        return AesCrypt::decrypt(AesCrypt::encrypt(data, AesCrypt::commonFileKey()), AesCrypt::commonFileKey());
    };
    // blockingMapped returns the results in the order of the inputs, so the two lists can be
    // compared directly.
    const QList<QByteArray> outputs = QtConcurrent::blockingMapped<QList<QByteArray>>(inputs, roundTrip);
    EXPECT_EQ(outputs, inputs);
}

} // namespace
