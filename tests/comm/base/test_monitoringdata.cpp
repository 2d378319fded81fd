/*
 * Builds monitoring messages byte by byte and checks what MonitoringData reads back from them.
 * Message::bytes() writes a header, a table of extension ids and sizes, the extension blocks, the
 * input and output levels and finally the per-output records; the tests pass the result to the
 * MonitoringData constructor and compare its getters with the fields of the Message. The expect
 * helpers hold the default values shared by the tests for invalid data, unlisted extensions and
 * out-of-range outputs. Malformed, truncated and over-long messages are covered as well as
 * well-formed ones.
 */
#include "comm/base/monitoringdata.h"

#include <gtest/gtest.h>

#include <QtEndian>

#include <climits>
#include <cstring>

namespace {

// Goes through qToLittleEndian so that the bytes are the same on any host: 0x80000002 becomes 02
// 00 00 80.
QByteArray u32Bytes(quint32 value)
{
    QByteArray b(4, '\0');
    qToLittleEndian(value, b.data());
    return b;
}

QByteArray f32Bytes(float value)
{
    // The bit pattern is copied, not converted, so the value survives exactly and the tests can
    // compare levels with EXPECT_EQ. For example 1.0f is 0x3F800000 and is written as 00 00 80 3F.
    quint32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return u32Bytes(bits);
}

// One extension: its id and size go into the table, its bytes into the block area. The size is
// written as a single byte, so a block may hold at most 255 bytes.
struct Extension
{
    quint8 id;
    QByteArray block;
};

// One signal summary for one output. It takes 12 bytes in the message: two floats, the value byte
// and three zero bytes of padding.
struct Record
{
    float peak;
    float rms;
    quint8 value;
};

// A monitoring message as a device sends it.
struct Message
{
    quint8 flag = 1;
    QVector<float> inputs;
    QVector<float> outputs;
    QList<Extension> extensions;
    // Written after the output levels (the signal summaries when extension 4 is listed).
    QList<Record> records;

    QByteArray bytes() const
    {
        QByteArray b;
        // The four header bytes are the flag and the counts of inputs, outputs and extensions.
        // Each count is cut to one byte, so 256 or more entries would wrap.
        b.append(char(flag)).append(char(inputs.size())).append(char(outputs.size()));
        b.append(char(extensions.size()));
        // The whole table precedes the first block, and blocks follow in table order. A block
        // therefore starts at 4 + 2 * count plus the sizes of the blocks before it, and the levels
        // start after the last block.
        for (const Extension &e : extensions)
            b.append(char(e.id)).append(char(e.block.size()));
        for (const Extension &e : extensions)
            b.append(e.block);
        for (float level : inputs)
            b.append(f32Bytes(level));
        for (float level : outputs)
            b.append(f32Bytes(level));
        for (const Record &r : records)
            b.append(f32Bytes(r.peak)).append(f32Bytes(r.rms)).append(char(r.value)).append(3, '\0');
        return b;
    }
};

// The packet of the simulated amplifier: 4 inputs, 6 outputs, a load block and the signal-summary marker.
Message simulatorPacket()
{
    Message m;
    m.inputs = {0.2f, 0.25f, 0.5f, 0.45f};
    m.outputs = {0.6f, 0.7f, 0.9f, 1.5f, 0.6f, 0.8f};
    // The explicit length is needed because the block contains a zero byte, which would otherwise
    // end the string early.
    m.extensions = {{1, QByteArray("\x25\x34\x09\x00", 4)}, {4, QByteArray(8, '\0')}};
    // One record per output, in output order. The peak factor is 1 up to a level of 1.0 and its
    // reciprocal above that: 1.5 gives about 0.667 and the value 1.5 * 50 + 100 = 175. The value
    // has to stay within 255 to fit its byte.
    for (float v : m.outputs)
        m.records.append({v > 1.0f ? 1.0f / v : 1.0f, 1.0f, quint8(int(v * 50 + 100))});
    return m;
}

// Lays out 16 bytes: the two temperatures at 0 and 1, two filler bytes, then the floats at offsets
// 4, 8 and 12. The filler is non-zero, so a float read from a wrong offset would not match by
// chance.
QByteArray limiterSummaryBlock(quint8 thermo, quint8 supply, float peak, float thermoFactor, float power)
{
    return QByteArray().append(char(thermo)).append(char(supply)).append(2, '\x7F') + f32Bytes(peak)
        + f32Bytes(thermoFactor) + f32Bytes(power);
}

// Expected getter results when extensions 1, 2 and 3 are absent. The factors default to -1, which
// differs from the 0 used for workloads and temperatures; both threshold getters give false.
void expectNoExtensionValues(const MonitoringData &data)
{
    EXPECT_EQ(data.cpuWorkload(), 0);
    EXPECT_EQ(data.mem1Utilistion(), 0);
    EXPECT_EQ(data.mem2Utilistion(), 0);
    EXPECT_EQ(data.thermoTemp(), 0);
    EXPECT_EQ(data.powerSupplyTemp(), 0);
    EXPECT_EQ(data.minPeakLimiterFactor(), -1.0f);
    EXPECT_EQ(data.minThermoLimiterFactor(), -1.0f);
    EXPECT_EQ(data.minPowerLimiterFactor(), -1.0f);
    for (int channel : {0, 1, 5, 31, 32})
        EXPECT_FALSE(data.isOmcAboveThreshold(channel) || data.isCompressorAboveThreshold(channel)) << channel;
}

// Defaults for an output without a record: factors of 1 and a value of 0.
void expectNeutral(const tSignalSummaryExtensionBlock &record)
{
    EXPECT_EQ(record.peakLimiterFactor, 1.0f);
    EXPECT_EQ(record.rmsLimiterFactor, 1.0f);
    EXPECT_EQ(record.rms, 0);
}

// What invalid data gives, whatever bytes it holds.
void expectInvalid(const MonitoringData &data)
{
    EXPECT_FALSE(data.isValid());
    EXPECT_TRUE(data.inputLevels().isEmpty());
    EXPECT_TRUE(data.outputLevels().isEmpty());
    EXPECT_EQ(data.inputBlockSize(), 0);
    EXPECT_EQ(data.outputBlockSize(), 0);
    EXPECT_EQ(data.extensionBlocksSize(), 0);
    // The assertion leaves only this helper at the first id found, which avoids up to 256 repeated
    // failures; the calling test goes on.
    for (int id = 0; id < 256; ++id)
        ASSERT_FALSE(data.hasExtension(id)) << id;
    expectNoExtensionValues(data);
    for (int output : {0, 1, 5})
        expectNeutral(data.signalSummaryExtensionBlock(output));
}

} // namespace

TEST(MonitoringData, ParsesTheSimulatorPacket)
{
    const Message m = simulatorPacket();
    const QByteArray bytes = m.bytes();
    // 4 header + 4 table + 12 block + 16 input + 24 output + 72 record bytes. The 72 is six
    // records of 12 bytes each.
    ASSERT_EQ(bytes.size(), 132);

    const MonitoringData data(bytes);
    ASSERT_TRUE(data.isValid());
    EXPECT_EQ(data.inputLevels(), m.inputs);
    EXPECT_EQ(data.outputLevels(), m.outputs);
    EXPECT_EQ(data.inputBlockSize(), 16);
    EXPECT_EQ(data.outputBlockSize(), 24);
    EXPECT_EQ(data.extensionBlocksSize(), 72);
    EXPECT_TRUE(data.hasExtension(1));
    EXPECT_TRUE(data.hasExtension(4));
    EXPECT_FALSE(data.hasExtension(2));
    EXPECT_FALSE(data.hasExtension(3));
    EXPECT_EQ(data.cpuWorkload(), 0x25);
    EXPECT_EQ(data.mem1Utilistion(), 0x34);
    EXPECT_EQ(data.mem2Utilistion(), 0x09);
    for (int k = 0; k < m.outputs.size(); ++k) {
        const tSignalSummaryExtensionBlock record = data.signalSummaryExtensionBlock(k);
        EXPECT_EQ(record.peakLimiterFactor, m.records[k].peak) << k;
        EXPECT_EQ(record.rmsLimiterFactor, m.records[k].rms) << k;
        EXPECT_EQ(record.rms, m.records[k].value) << k;
    }
    // Output 3 is the only one above 1.0. Literal expectations here do not depend on the formula
    // in simulatorPacket().
    EXPECT_NEAR(data.signalSummaryExtensionBlock(3).peakLimiterFactor, 1.0f / 1.5f, 1e-6);
    EXPECT_EQ(data.signalSummaryExtensionBlock(3).rms, 175);
    // Extensions 2 and 3 are not listed.
    EXPECT_EQ(data.minPeakLimiterFactor(), -1.0f);
    EXPECT_EQ(data.thermoTemp(), 0);
    EXPECT_FALSE(data.isOmcAboveThreshold(0));
}

TEST(MonitoringData, RejectsMalformedMessages)
{
    QByteArray flagZero = simulatorPacket().bytes();
    flagZero[0] = '\0';
    // Three table entries announced, two present.
    const QByteArray shortTable("\x01\x00\x00\x03\x01\x04\x04\x08", 8);
    Message overrun;
    overrun.outputs = {0.5f};
    overrun.extensions = {{9, QByteArray(4, '\0')}};
    QByteArray blockOverrun = overrun.bytes();
    // Byte 5 is the size in the first table entry, after the four header bytes and the id. The
    // message has only 14 bytes.
    blockOverrun[5] = char(200); // the unknown block claims more than the whole message
    // Extension 4 stays listed, so with six outputs 72 bytes of records are still due after the
    // levels.
    Message noRecords = simulatorPacket();
    noRecords.records.clear();

    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty", QByteArray()},
        {"one byte", QByteArray(1, '\x01')},
        {"three bytes", QByteArray("\x01\x00\x00", 3)},
        {"flag zero", flagZero},
        {"table overruns", shortTable},
        {"block overruns", blockOverrun},
        {"signal summaries missing", noRecords.bytes()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectInvalid(MonitoringData(c.bytes));
    }
    // A default-constructed object must behave exactly like one built from rejected bytes.
    expectInvalid(MonitoringData());
}

TEST(MonitoringData, NoExtensionsPutTheLevelsAtOffsetFour)
{
    Message m;
    m.inputs = {1.0f, 0.1f};
    m.outputs = {0.0f};
    const QByteArray bytes = m.bytes();
    ASSERT_EQ(bytes.mid(4, 4), f32Bytes(1.0f));

    const MonitoringData data(bytes);
    ASSERT_TRUE(data.isValid());
    EXPECT_EQ(data.inputLevels(), m.inputs);
    EXPECT_EQ(data.outputLevels(), m.outputs);
    EXPECT_EQ(data.extensionBlocksSize(), 0);
    expectNoExtensionValues(data);
    expectNeutral(data.signalSummaryExtensionBlock(0));
}

// The unknown block comes first, so both the block of extension 1 (offset 4 + 4 + 5 = 13) and the
// levels (offset 17) are found only if its 5 bytes are skipped.
TEST(MonitoringData, SkipsUnknownExtensionsBySize)
{
    Message m;
    m.inputs = {0.3f};
    m.outputs = {0.4f, 0.6f};
    m.extensions = {{9, QByteArray(5, '\xAA')}, {1, QByteArray("\x11\x22\x33\x00", 4)}};

    const MonitoringData data(m.bytes());
    ASSERT_TRUE(data.isValid());
    EXPECT_TRUE(data.hasExtension(9));
    EXPECT_EQ(data.inputLevels(), m.inputs);
    EXPECT_EQ(data.outputLevels(), m.outputs);
    EXPECT_EQ(data.cpuWorkload(), 0x11);
    EXPECT_EQ(data.mem2Utilistion(), 0x33);
}

TEST(MonitoringData, ARepeatedIdReadsItsLastBlockAndCountsBothSizes)
{
    Message m;
    m.inputs = {0.5f};
    // The sizes differ on purpose: the level starts at 4 + 4 + 4 + 3 = 15, so counting one block
    // once or twice would misplace it. Three bytes are enough for the three values read.
    m.extensions = {{1, QByteArray("\x0A\x0B\x0C\x00", 4)}, {1, QByteArray("\x14\x15\x16", 3)}};

    const MonitoringData data(m.bytes());
    ASSERT_TRUE(data.isValid());
    EXPECT_EQ(data.cpuWorkload(), 0x14);
    EXPECT_EQ(data.mem1Utilistion(), 0x15);
    EXPECT_EQ(data.mem2Utilistion(), 0x16);
    EXPECT_EQ(data.inputLevels(), m.inputs);
}

TEST(MonitoringData, ReadsLimiterSummaryAndThresholdMasks)
{
    Message m;
    m.extensions
        = {{2, limiterSummaryBlock(45, 61, 0.5f, 0.75f, 0.875f)}, {3, u32Bytes(0x80000002u) + u32Bytes(0x00000001u)}};

    const MonitoringData data(m.bytes());
    ASSERT_TRUE(data.isValid());
    EXPECT_EQ(data.thermoTemp(), 45);
    EXPECT_EQ(data.powerSupplyTemp(), 61);
    EXPECT_EQ(data.minPeakLimiterFactor(), 0.5f);
    EXPECT_EQ(data.minThermoLimiterFactor(), 0.75f);
    EXPECT_EQ(data.minPowerLimiterFactor(), 0.875f);

    // The first mask has bits 1 and 31 set, the second bit 0. Channels wrap modulo 32: 32 reads
    // bit 0, 33 bit 1, and both 63 and -1 bit 31.
    const struct
    {
        int channel;
        bool omc;
        bool compressor;
    } bits[] = {{0, false, true},  {1, true, false},  {2, false, false}, {31, true, false},
                {32, false, true}, {33, true, false}, {63, true, false}, {-1, true, false}};
    for (const auto &b : bits) {
        EXPECT_EQ(data.isOmcAboveThreshold(b.channel), b.omc) << b.channel;
        EXPECT_EQ(data.isCompressorAboveThreshold(b.channel), b.compressor) << b.channel;
    }
}

// A block listed shorter than the fields read from it gives the defaults of the missing fields. The blocks sit
// at the very end of the message (no levels), so a read past the listed size would leave the message.
TEST(MonitoringData, ReadsOnlyFieldsInsideTheListedBlockSize)
{
    const QByteArray limiter = limiterSummaryBlock(45, 61, 0.5f, 0.75f, 0.875f);
    const QByteArray masks = u32Bytes(0xFFFFFFFFu) + u32Bytes(0xFFFFFFFFu);
    // Sizes stop at or just before a field boundary. With 11 bytes the peak factor (4 to 7) is
    // complete, but the thermo factor (8 to 11) lacks its last byte and stays -1. With 7 bytes the
    // second mask is one byte short, so only the first is used.
    const struct
    {
        int id;
        QByteArray block;
        int cpu, mem1, mem2, thermo, supply;
        float peak, thermoFactor, power;
        bool omc, compressor;
    } cases[] = {
        {1, QByteArray("\x05\x06", 2), 5, 6, 0, 0, 0, -1.0f, -1.0f, -1.0f, false, false},
        {1, QByteArray(), 0, 0, 0, 0, 0, -1.0f, -1.0f, -1.0f, false, false},
        {2, limiter.left(4), 0, 0, 0, 45, 61, -1.0f, -1.0f, -1.0f, false, false},
        {2, limiter.left(11), 0, 0, 0, 45, 61, 0.5f, -1.0f, -1.0f, false, false},
        {2, limiter.left(15), 0, 0, 0, 45, 61, 0.5f, 0.75f, -1.0f, false, false},
        {3, masks.left(4), 0, 0, 0, 0, 0, -1.0f, -1.0f, -1.0f, true, false},
        {3, masks.left(7), 0, 0, 0, 0, 0, -1.0f, -1.0f, -1.0f, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << ", size " << c.block.size());
        Message m;
        m.extensions = {{quint8(c.id), c.block}};
        const MonitoringData data(m.bytes());
        ASSERT_TRUE(data.isValid());
        EXPECT_EQ(data.cpuWorkload(), c.cpu);
        EXPECT_EQ(data.mem1Utilistion(), c.mem1);
        EXPECT_EQ(data.mem2Utilistion(), c.mem2);
        EXPECT_EQ(data.thermoTemp(), c.thermo);
        EXPECT_EQ(data.powerSupplyTemp(), c.supply);
        EXPECT_EQ(data.minPeakLimiterFactor(), c.peak);
        EXPECT_EQ(data.minThermoLimiterFactor(), c.thermoFactor);
        EXPECT_EQ(data.minPowerLimiterFactor(), c.power);
        EXPECT_EQ(data.isOmcAboveThreshold(7), c.omc);
        EXPECT_EQ(data.isCompressorAboveThreshold(7), c.compressor);
    }
}

TEST(MonitoringData, GivesTheNeutralRecordOutsideTheOutputs)
{
    const MonitoringData data(simulatorPacket().bytes());
    ASSERT_TRUE(data.isValid());
    // Six outputs make 0 to 5 the valid range. The extreme values would overflow an int if
    // multiplied by the record size before the range check.
    for (int output : {-1, 6, 7, INT_MAX, INT_MIN})
        expectNeutral(data.signalSummaryExtensionBlock(output));
}

TEST(MonitoringData, TravelsAsAMetaType)
{
    // The lookup by name comes before QVariant::fromValue, which may register the type itself and
    // would then hide a missing registration.
    ASSERT_NE(QMetaType::type("MonitoringData"), int(QMetaType::UnknownType));
    const QVariant variant = QVariant::fromValue(MonitoringData(simulatorPacket().bytes()));
    EXPECT_EQ(variant.value<MonitoringData>().outputLevels(), simulatorPacket().outputs);
}

// Every message is valid only from its last field on: every shorter prefix is invalid, and bytes beyond the
// end are ignored.
class MonitoringDataTruncation : public testing::TestWithParam<std::pair<const char *, Message>>
{
};

TEST_P(MonitoringDataTruncation, IsValidOnlyFromItsLastField)
{
    const Message m = GetParam().second;
    const QByteArray bytes = m.bytes();
    // Starts with the empty message and ends one byte short. For the case with one record, even
    // the three padding bytes at its end must be present.
    for (int size = 0; size < bytes.size(); ++size) {
        SCOPED_TRACE(size);
        expectInvalid(MonitoringData(bytes.left(size)));
    }
    for (const QByteArray &whole : {bytes, bytes + QByteArray(13, '\xEE')}) {
        const MonitoringData data(whole);
        ASSERT_TRUE(data.isValid()) << whole.size();
        EXPECT_EQ(data.inputLevels(), m.inputs);
        EXPECT_EQ(data.outputLevels(), m.outputs);
        for (const Extension &e : m.extensions)
            EXPECT_TRUE(data.hasExtension(e.id)) << int(e.id);
    }
}

// The cases end in different parts: records, levels, or an extension block when there are no
// outputs to have records. One uses flag 7, so non-zero flags other than 1 are accepted too.
INSTANTIATE_TEST_SUITE_P(
    MonitoringData, MonitoringDataTruncation,
    testing::Values(
        std::make_pair("simulator", simulatorPacket()),
        std::make_pair("levels only", Message {1, {0.5f, 0.25f}, {0.125f}, {}, {}}),
        std::make_pair("unknown extension", Message {7, {0.5f}, {0.25f}, {{200, QByteArray(9, '\x01')}}, {}}),
        std::make_pair("signal summary without levels", Message {1, {}, {}, {{4, QByteArray(8, '\0')}}, {}}),
        std::make_pair("signal summary", Message {1, {}, {0.5f}, {{4, QByteArray()}}, {{0.25f, 0.5f, 200}}})),
    [](const testing::TestParamInfo<std::pair<const char *, Message>> &info) {
        // GoogleTest allows only letters, digits and underscores in these names, and they must be
        // unique within the suite.
        QString name = QString::fromLatin1(info.param.first);
        name.replace(QLatin1Char(' '), QLatin1Char('_'));
        return name.toStdString();
    });
