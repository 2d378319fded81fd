/*
 * Checks the fixed-size binary device record, tDeviceData, and DeviceData, which wraps a list of
 * such records. Most record tests start from one sample byte array, parse it, change a field or a
 * byte, and compare the serialized bytes or the equality result. The DeviceData tests cover name
 * rules, feature bits, copies that detach, access to single components and the consistency checks
 * across several records. Byte offsets in the tests refer to the layout laid down in the sample
 * array, so a change there affects many expectations.
 */
#include "preset/devicedata.h"
#include "preset/devicedataextension.h"
#include "preset/qelexception.h"
#include "preset/tdevicedata.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A record as a device sends it: every field distinct, reserved bytes and the name field's tail non-zero.
QByteArray deviceBytes()
{
    // Starting from zeros leaves the offsets not written below, 39 and 42 to 64, at zero; they all
    // lie in the name field behind its terminator.
    QByteArray b(tDeviceData::Size, '\0');
    // The values are taken as int because a constant such as 0x84 does not fit a signed char and
    // would be rejected as narrowing inside braces. The offset is a by-value copy that advances
    // with each byte.
    auto put = [&b](int offset, std::initializer_list<int> bytes) {
        for (int v : bytes)
            b[offset++] = char(v);
    };
    // Low byte first: 0x84 + 0x01 * 256 = 132 + 256 = 388. The version and address fields below
    // are reversed in the same way.
    put(0, {0x84, 0x01}); // type id 388
    put(2, {24}); // subnet prefix length
    put(3, {0x81}); // diagnostic flags 0 and 7
    put(4, {0x66, 0x00, 0x02, 0x01}); // firmware 1.2.0.102
    put(8, {0x39, 0x30}); // serial 12345
    put(10, {0x09, 0x80}); // generic flags 0, 3 and 15
    put(12, {0xA5, 0x5A}); // reserved
    put(14, {0x01, 0x01, 0xA8, 0xC0}); // gateway 192.168.1.1
    put(18, {0x0A, 0x01, 0xA8, 0xC0}); // ip 192.168.1.10
    put(22, {0x45, 0x00, 0x00, 0x80}); // features 0, 2, 6 and 31
    put(26, {3}); // start-up preset
    put(27, {2}); // components claimed
    put(28, {7}); // firmware variant
    put(29, {0xDE, 0xAD, 0xBE, 0xEF}); // reserved
    put(33, {'S', 't', 'a', 'g', 'e', 0}); // name
    put(40, {0x77, 0x66}); // garbage behind the terminator
    put(65, {2}); // vendor id
    put(66, {0x12, 0x34}); // reserved
    return b;
}

// ADD_FAILURE is used because the fatal gtest macros return without a value and do not compile in
// a function that returns one. The caller then goes on with a default record, and the test is
// already marked as failed.
tDeviceData parsed(const QByteArray &bytes)
{
    const std::optional<tDeviceData> record = tDeviceData::fromBytes(bytes);
    if (!record)
        ADD_FAILURE() << "record did not parse";
    return record.value_or(tDeviceData());
}

// Sets just the three fields that the consistency tests vary; records made with equal arguments
// therefore agree in all of them.
tDeviceData recordNamed(const char *name, quint16 genericFlags = 0, quint8 startupPreset = 0)
{
    tDeviceData r;
    r.setName(QString::fromLatin1(name));
    r.setGenericFlags(genericFlags);
    r.setStartupPreset(startupPreset);
    return r;
}

} // namespace

TEST(tDeviceData, ReadsEveryFieldLittleEndian)
{
    const tDeviceData r = parsed(deviceBytes());
    EXPECT_EQ(r.typeId(), 388);
    EXPECT_EQ(r.subnetPrefixLength(), 24);
    EXPECT_EQ(r.diagnosticState(), 0x81);
    EXPECT_TRUE(r.isDiagnosticFlagSet(0));
    EXPECT_FALSE(r.isDiagnosticFlagSet(1));
    EXPECT_TRUE(r.isDiagnosticFlagSet(7));
    EXPECT_EQ(r.firmwareVersion(), FirmwareVersionNumber(1, 2, 0, 102));
    EXPECT_EQ(r.serial(), 12345);
    EXPECT_EQ(r.genericFlags(), 0x8009);
    EXPECT_EQ(r.gateway(), 0xC0A80101u);
    EXPECT_EQ(r.ip(), 0xC0A8010Au);
    EXPECT_EQ(r.features(), 0x80000045u);
    EXPECT_EQ(r.startupPreset(), 3);
    EXPECT_EQ(r.nComponentsClaimed(), 2);
    EXPECT_EQ(r.firmwareVariant(), 7);
    EXPECT_EQ(r.name(), QStringLiteral("Stage"));
    EXPECT_EQ(r.vendorId(), QelTypes::VendorId::Arvell);
}

TEST(tDeviceData, WritesBackTheReceivedBytesUnchanged)
{
    // The sample has non-zero reserved bytes and garbage behind the name, so this holds only if
    // parsing keeps bytes that no getter reports.
    const QByteArray bytes = deviceBytes();
    EXPECT_EQ(parsed(bytes).toByteArray(), bytes);
}

TEST(tDeviceData, ParsesAtAnOffsetOnlyWhenAWholeRecordIsThere)
{
    const QByteArray record = deviceBytes();
    // The length 4 is passed explicitly because the literal ends in a zero byte, which would
    // otherwise be taken as the end of the string.
    const QByteArray message = QByteArray(2, '\0') + record + QByteArray("\x01\x04\x01\x00", 4);
    const std::optional<tDeviceData> atTwo = tDeviceData::fromBytes(message, 2);
    ASSERT_TRUE(atTwo.has_value());
    EXPECT_EQ(atTwo->toByteArray(), record);

    EXPECT_FALSE(tDeviceData::fromBytes(QByteArray()).has_value());
    EXPECT_FALSE(tDeviceData::fromBytes(record.left(tDeviceData::Size - 1)).has_value());
    // These are Size + 1 bytes in total, enough for a record if the offset were forgotten, but
    // just Size - 1 remain behind offset 2.
    EXPECT_FALSE(tDeviceData::fromBytes(QByteArray(2, '\0') + record.left(tDeviceData::Size - 1), 2).has_value());
    EXPECT_FALSE(tDeviceData::fromBytes(record, 1).has_value());
    EXPECT_FALSE(tDeviceData::fromBytes(record, -1).has_value());
    EXPECT_FALSE(tDeviceData::fromBytes(record, tDeviceData::Size + 5).has_value());
}

TEST(tDeviceData, NameFieldWithoutTerminatorIsReadWithinItsThirtyTwoBytes)
{
    QByteArray bytes = deviceBytes();
    // Fills offsets 33 to 64, the whole field. A received name can thus have 32 characters,
    // although setName accepts at most 31.
    for (int i = 33; i < 65; ++i)
        bytes[i] = 'N';
    bytes[65] = 'X'; // the vendor byte right behind the field must not leak into the name
    const tDeviceData r = parsed(bytes);
    EXPECT_EQ(r.name(), QString(32, QLatin1Char('N')));
}

// One setter call with the offset of the first byte it may change and the bytes expected there
// afterwards.
struct SetterCase
{
    const char *what;
    std::function<void(DeviceData &)> set;
    int offset;
    QByteArray expected;
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// SetterCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const SetterCase &c, std::ostream *os)
{
    *os << c.what;
}

class DeviceDataSetter : public ::testing::TestWithParam<SetterCase>
{
};

TEST_P(DeviceDataSetter, WritesOnlyItsOwnBytes)
{
    const QByteArray original = deviceBytes();
    DeviceData data(parsed(original));
    GetParam().set(data);

    QByteArray expected = original;
    // The replacement has the length of the bytes it replaces, so the record keeps its size.
    // Comparing the whole record also reveals a write outside the field.
    expected.replace(GetParam().offset, GetParam().expected.size(), GetParam().expected);
    EXPECT_EQ(data.data().toByteArray().toHex(' '), expected.toHex(' '));
}

// Expected bytes follow from the sample record. Features start as 45 00 00 80: switching
// SrcFeature on turns 0x45 into 0x4D, which is bit 3, and clearing bit 31 removes the final 0x80.
// Index 32 lies outside the 32-bit field and must change nothing. Generic flags start as 0x8009:
// setting flag 8 gives 0x8109, stored as 09 81. An address that is not IPv4 is stored as four zero
// bytes.
const SetterCase kDeviceDataSetterCases[] = {
    {"ip", [](DeviceData &d) { d.setIp(QHostAddress(QStringLiteral("192.168.1.20"))); }, 18,
     QByteArray::fromHex("1401a8c0")},
    {"ipNotIpv4", [](DeviceData &d) { d.setIp(QHostAddress(QStringLiteral("fe80::1"))); }, 18, QByteArray(4, '\0')},
    {"gateway", [](DeviceData &d) { d.setGateway(QHostAddress(QStringLiteral("10.0.0.254"))); }, 14,
     QByteArray::fromHex("fe00000a")},
    {"serial", [](DeviceData &d) { d.setSerial(0xBEEF); }, 8, QByteArray::fromHex("efbe")},
    {"subnetPrefixLength", [](DeviceData &d) { d.setSubnetPrefixLength(16); }, 2, QByteArray::fromHex("10")},
    {"startupPreset", [](DeviceData &d) { d.setStartupPreset(255); }, 26, QByteArray::fromHex("ff")},
    {"vendorId", [](DeviceData &d) { d.setVendorId(QelTypes::VendorId::NotSet); }, 65, QByteArray::fromHex("ff")},
    {"featureOn", [](DeviceData &d) { d.setFeature(DeviceData::SrcFeature, true); }, 22,
     QByteArray::fromHex("4d000080")},
    {"featureOff", [](DeviceData &d) { d.setFeature(31, false); }, 22, QByteArray::fromHex("45000000")},
    {"featureOutOfRange", [](DeviceData &d) { d.setFeature(32, true); }, 22, QByteArray::fromHex("45000080")},
    {"genericFlagOn", [](DeviceData &d) { d.setGenericFlag(8, true); }, 10, QByteArray::fromHex("0981")},
    {"genericFlagOff", [](DeviceData &d) { d.setGenericFlag(0, false); }, 10, QByteArray::fromHex("0880")},
    {"typeIdThroughRecord", [](DeviceData &d) { d.data().setTypeId(0x1964); }, 0, QByteArray::fromHex("6419")},
    {"firmwareThroughRecord", [](DeviceData &d) { d.data().setFirmwareVersion(FirmwareVersionNumber(0, 9, 10, 0)); }, 4,
     QByteArray::fromHex("000a0900")},
    {"name", [](DeviceData &d) { d.setName(QStringLiteral("Front Left")); }, 33,
     QByteArray("Front Left").leftJustified(32, '\0')},
};

INSTANTIATE_TEST_SUITE_P(Fields, DeviceDataSetter, ::testing::ValuesIn(kDeviceDataSetterCases));

TEST(DeviceData, IpAndGatewayReadBackAsHostAddresses)
{
    // Braces are needed here: with parentheses the line would declare a function instead of an
    // object.
    DeviceData data {tDeviceData()};
    data.setIp(QHostAddress(QStringLiteral("192.168.1.10")));
    data.setGateway(QHostAddress(QStringLiteral("192.168.1.1")));
    // Reading back alone would also succeed if setter and getter shared the same wrong byte order,
    // so the stored bytes are checked too.
    EXPECT_EQ(data.data().toByteArray().mid(18, 4), QByteArray::fromHex("0a01a8c0"));
    EXPECT_EQ(data.ip(), QHostAddress(QStringLiteral("192.168.1.10")));
    EXPECT_EQ(data.gateway(), QHostAddress(QStringLiteral("192.168.1.1")));
}

TEST(DeviceData, NameAcceptsOneToThirtyOneCharacters)
{
    DeviceData data(parsed(deviceBytes()));
    // 31 characters are the limit because the 32-byte field must keep room for the terminator.
    const QString longest(31, QLatin1Char('x'));
    data.setName(longest);
    EXPECT_EQ(data.name(), longest);
    data.setName(QStringLiteral("A"));
    EXPECT_EQ(data.name(), QStringLiteral("A"));
    // A shorter name leaves nothing of the longer one behind its terminator.
    EXPECT_EQ(data.data().toByteArray().mid(33, 32), QByteArray("A").leftJustified(32, '\0'));
}

TEST(DeviceData, RefusedNameThrowsAndLeavesTheRecordUnchanged)
{
    const QByteArray original = deviceBytes();
    for (const QString &name : {QString(), QString(32, QLatin1Char('y')), QString(200, QLatin1Char('z'))}) {
        // A fresh record for each name keeps a wrongly accepted one from spoiling the checks of
        // the next.
        DeviceData data(parsed(original));
        try {
            data.setName(name);
            ADD_FAILURE() << "accepted a name of " << name.size() << " characters";
        } catch (const IllegalDeviceName &e) {
            EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("Illegal device name \"%1\".").arg(name));
        }
        EXPECT_EQ(data.data().toByteArray(), original);
    }
}

TEST(DeviceData, NameOutsideLatin1IsStoredWithQuestionMarks)
{
    DeviceData data {tDeviceData()};
    // The letter ü exists in Latin-1 as the single byte 0xFC, whereas the arrow U+2192 has no
    // Latin-1 code and becomes a question mark.
    data.setName(QStringLiteral("Bühne \u2192 Süd"));
    EXPECT_EQ(data.name(), QStringLiteral("Bühne ? Süd"));
    // The literal is split before "d" because that letter is a hex digit and would be read as part
    // of the \xfc escape. The length 12 takes in the terminator.
    EXPECT_EQ(data.data().toByteArray().mid(33, 12),
              QByteArray("B\xfchne ? S\xfc"
                         "d\0",
                         12));
}

TEST(DeviceData, ValidateNameGivesTheValidatorStates)
{
    EXPECT_EQ(DeviceData::validateName(QString()), QValidator::Intermediate);
    EXPECT_EQ(DeviceData::validateName(QStringLiteral("x")), QValidator::Acceptable);
    EXPECT_EQ(DeviceData::validateName(QString(31, QLatin1Char('x'))), QValidator::Acceptable);
    EXPECT_EQ(DeviceData::validateName(QString(32, QLatin1Char('x'))), QValidator::Invalid);
    // Pins the numeric values as well, for code that handles the state as a plain int.
    EXPECT_EQ(int(DeviceData::validateName(QString())), 1);
    EXPECT_EQ(int(DeviceData::validateName(QString(31, QLatin1Char('x')))), 2);
    EXPECT_EQ(int(DeviceData::validateName(QString(32, QLatin1Char('x')))), 0);
}

TEST(DeviceData, FeatureBits)
{
    tDeviceData r;
    // The value 4 is bit 2 alone, so DanteFeature must be index 2, and clearing that index below
    // leaves zero.
    r.setFeatures(4);
    DeviceData data(r);
    EXPECT_TRUE(data.hasFeature(DeviceData::DanteFeature));
    EXPECT_FALSE(data.hasFeature(DeviceData::AesFeature));
    EXPECT_FALSE(data.hasFeature(-1));
    EXPECT_FALSE(data.hasFeature(32));
    data.setFeature(2, false);
    EXPECT_EQ(data.features(), 0u);
}

TEST(tDeviceData, EqualityIgnoresGatewayAndPrefixWithoutAnIpAddress)
{
    tDeviceData a = parsed(deviceBytes());
    a.setIp(0);
    // Copied after the address was cleared, so that the two records differ in gateway and prefix
    // only.
    tDeviceData b = a;
    b.setGateway(0x0A000001);
    b.setSubnetPrefixLength(8);
    EXPECT_TRUE(a == b);

    a.setIp(0xC0A8010A);
    b.setIp(0xC0A8010A);
    EXPECT_TRUE(a != b);
}

TEST(tDeviceData, EqualityIgnoresDiagnosticsVariantReservedBytesAndNameTail)
{
    const QByteArray original = deviceBytes();
    // "Stage" ends with its terminator at offset 38, so 40 and 64 lie in the name's tail. XOR with
    // a non-zero value changes the byte whatever it held.
    for (const int offset : {3, 12, 13, 28, 29, 32, 40, 64, 66, 67}) {
        QByteArray changed = original;
        changed[offset] = char(changed[offset] ^ 0x5A);
        EXPECT_TRUE(parsed(original) == parsed(changed)) << "offset " << offset;
    }
}

TEST(tDeviceData, EqualityComparesEveryOtherField)
{
    const QByteArray original = deviceBytes();
    // type id, firmware, serial, generic flags, gateway and prefix (ip is set), ip, features, start-up preset,
    // components claimed, name, vendor id
    for (const int offset : {0, 1, 2, 4, 7, 8, 9, 10, 11, 14, 17, 18, 21, 22, 25, 26, 27, 33, 37, 65}) {
        QByteArray changed = original;
        changed[offset] = char(changed[offset] ^ 0x01);
        EXPECT_TRUE(parsed(original) != parsed(changed)) << "offset " << offset;
    }
}

TEST(DeviceData, WritableRecordDetachesFromCopies)
{
    const DeviceData original(parsed(deviceBytes()));
    DeviceData copy = original;
    copy.setSerial(1);
    // The non-const data() hands out a writable record, so it has to detach before returning;
    // otherwise this write would reach the original as well.
    copy.data().setTypeId(2);
    EXPECT_EQ(original.serial(), 12345);
    EXPECT_EQ(original.typeId(), 388);
    EXPECT_EQ(copy.serial(), 1);
}

TEST(DeviceData, ComponentDataHoldsOneRecord)
{
    const DeviceData data(QList<tDeviceData> {recordNamed("Left"), recordNamed("Right"), recordNamed("Sub")});
    ASSERT_EQ(data.records().size(), 3);
    // The result holds just the record at that index, and since the getters read the first record,
    // name() gives "Right" here but "Left" on the full list.
    const DeviceData second = data.componentData(1);
    ASSERT_EQ(second.records().size(), 1);
    EXPECT_EQ(second.name(), QStringLiteral("Right"));
    EXPECT_EQ(data.name(), QStringLiteral("Left"));
    EXPECT_FALSE(data.componentData(3).isValid());
    EXPECT_FALSE(data.componentData(-1).isValid());
}

TEST(DeviceData, EmptyReadsAZeroRecordAndTheFirstWriteAddsOne)
{
    DeviceData data;
    EXPECT_FALSE(data.isValid());
    EXPECT_EQ(data.typeId(), 0);
    EXPECT_EQ(data.name(), QString());
    EXPECT_TRUE(data.isConsistent());
    EXPECT_TRUE(data.isFirmwareConsistent());
    // The name has to be checked before a record is added, or the refused call would leave an
    // empty object valid.
    EXPECT_THROW(data.setName(QString()), IllegalDeviceName);
    EXPECT_FALSE(data.isValid());

    data.setSerial(7);
    ASSERT_TRUE(data.isValid());
    EXPECT_EQ(data.records().size(), 1);
    EXPECT_EQ(data.serial(), 7);
}

TEST(DeviceData, ConsistencyOfOneRecord)
{
    // All flags are set, yet the mask must be zero: it reports differences between records, and a
    // single record has nothing to differ from.
    const DeviceData data(recordNamed("Solo", 0xFFFF, 4));
    const QelTypes::DeviceDataConsistencyState state = data.consistencyState();
    EXPECT_TRUE(state.nameConsistent);
    EXPECT_EQ(state.inconsistentGenericFlags, 0);
    EXPECT_TRUE(state.startupPresetConsistent);
    EXPECT_TRUE(data.isConsistent());
}

TEST(DeviceData, GenericFlagsThatDifferAreCollectedInTheMask)
{
    // 0x0100 XOR 0x0109 = 0x0009, so flags 0 and 3 are inconsistent. Flag 8 is set in both records
    // and stays consistent.
    const DeviceData data(QList<tDeviceData> {recordNamed("Amp", 0x0100), recordNamed("Amp", 0x0109)});
    const QelTypes::DeviceDataConsistencyState state = data.consistencyState();
    EXPECT_EQ(state.inconsistentGenericFlags, 9);
    EXPECT_FALSE(state.isFlagConsistent(0));
    EXPECT_TRUE(state.isFlagConsistent(1));
    EXPECT_FALSE(state.isFlagConsistent(3));
    EXPECT_TRUE(state.isFlagConsistent(8));
    EXPECT_TRUE(state.nameConsistent);
    EXPECT_TRUE(state.startupPresetConsistent);
    EXPECT_FALSE(data.isConsistent());

    // The mask gathers differences over all records: the second differs from the first in 0x0002,
    // the third in 0x8000, together 0x8002.
    const DeviceData three(
        QList<tDeviceData> {recordNamed("Amp", 0x0001), recordNamed("Amp", 0x0003), recordNamed("Amp", 0x8001)});
    EXPECT_EQ(three.consistencyState().inconsistentGenericFlags, 0x8002);
}

TEST(DeviceData, NamesAndStartupPresetsMustAgree)
{
    // The odd name comes last, so comparing just the first two records would miss it.
    const DeviceData names(QList<tDeviceData> {recordNamed("Amp A"), recordNamed("Amp A"), recordNamed("Amp B")});
    EXPECT_FALSE(names.consistencyState().nameConsistent);
    EXPECT_TRUE(names.consistencyState().startupPresetConsistent);
    EXPECT_FALSE(names.isConsistent());

    const DeviceData presets(QList<tDeviceData> {recordNamed("Amp", 0, 1), recordNamed("Amp", 0, 2)});
    EXPECT_TRUE(presets.consistencyState().nameConsistent);
    EXPECT_FALSE(presets.consistencyState().startupPresetConsistent);
    EXPECT_FALSE(presets.isConsistent());

    // Bytes behind the terminator are not part of the name.
    QByteArray tail = recordNamed("Amp").toByteArray();
    // "Amp" has its terminator at offset 36, so offset 50 is still inside the name field but
    // behind the text.
    tail[50] = 'q';
    const DeviceData sameName(QList<tDeviceData> {recordNamed("Amp"), parsed(tail)});
    EXPECT_TRUE(sameName.isConsistent());
}

TEST(DeviceData, FirmwareConsistency)
{
    tDeviceData a = recordNamed("Amp");
    a.setFirmwareVersion(FirmwareVersionNumber(1, 2, 0, 102));
    tDeviceData b = a;
    EXPECT_TRUE(DeviceData(QList<tDeviceData> {a, b}).isFirmwareConsistent());
    b.setFirmwareVersion(FirmwareVersionNumber(1, 2, 0, 103));
    // The deviating version sits in the middle, where comparing just the first and last record
    // would not find it.
    EXPECT_FALSE(DeviceData(QList<tDeviceData> {a, b, a}).isFirmwareConsistent());
    // Everything else differing does not matter.
    tDeviceData c = a;
    c.setSerial(99);
    c.setName(QStringLiteral("Other"));
    EXPECT_TRUE(DeviceData(QList<tDeviceData> {a, c}).isFirmwareConsistent());
}

TEST(DeviceDataExtension, SharesTheBytesItWasGiven)
{
    const QByteArray blocks = QByteArray::fromHex("01040100");
    const DeviceDataExtension extension(blocks);
    // Equal pointers prove that the bytes were shared and not copied. constData() is needed for
    // this, since a non-const data() would detach a shared array.
    EXPECT_EQ(extension.bytes().constData(), blocks.constData());
    EXPECT_FALSE(extension.isEmpty());
    EXPECT_TRUE(DeviceDataExtension().isEmpty());
}
