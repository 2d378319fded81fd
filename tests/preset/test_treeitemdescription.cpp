/*
 * Exercises TreeItemDescription, which holds the rules for one kind of item: its child
 * connections, the conversion between values and 32-bit device integers, the cleaning of values
 * and the check of their legality. makeDescription builds a fresh sample per call, and tables of
 * named cases run these samples through one method at a time. Log output is part of the tested
 * behaviour, so a LogCapture is set up before the call and examined after it. Letter case is
 * ignored when a listed value is encoded, but it counts when a value is cleaned or checked for
 * legality.
 */
#include "preset/floatvector.h"
#include "preset/qelexception.h"
#include "preset/treeitemdescription.h"

#include "support/logcapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace test_treeitemdescription {

namespace {

// The position in this list is the device integer, LowShelf being 0 and Bell 4, so reordering or
// extending it changes the numbers expected in the tables below.
const QStringList EqTypes = {QStringLiteral("LowShelf"), QStringLiteral("HighShelf"), QStringLiteral("LowPass"),
                             QStringLiteral("HighPass"), QStringLiteral("Bell")};
// The entries are texts although the item is an integer, because a rate is looked up by its text
// form: 48000 is found at position 1.
const QStringList SampleRates = {QStringLiteral("44100"), QStringLiteral("48000"),  QStringLiteral("88200"),
                                 QStringLiteral("96000"), QStringLiteral("176400"), QStringLiteral("192000")};

// The kinds of description the rules below are exercised on.
enum class Kind { Gain, Integer, Taps, Boolean, Text, EqType, SampleRate, Fir, Void };

// Returns a new description owned by the caller, so tests cannot affect one another. There is no
// default branch: a Kind added without a case here yields a null pointer, which the tests would
// then dereference.
std::unique_ptr<TreeItemDescription> makeDescription(Kind kind)
{
    std::unique_ptr<TreeItemDescription> d;
    switch (kind) {
    case Kind::Gain:
        d = std::make_unique<TreeItemDescription>(QStringLiteral("Gain"), QStringLiteral("gain"), QMetaType::Double);
        d->setMin(-80);
        d->setMax(20);
        // The device integer is value * 10 + 800, so -80 dB becomes 0, 0 dB becomes 800 and 20 dB
        // becomes 1000, in steps of 0.1 dB.
        d->setTransformFactor(10);
        d->setTransformOffset(800);
        d->setUnit(QStringLiteral("dB"));
        break;
    case Kind::Integer:
        // Sets no limits, so the defaults spanning the whole double range stay in force and the
        // 32-bit device integer is the tighter bound.
        d = std::make_unique<TreeItemDescription>(QStringLiteral("Count"), QStringLiteral("count"), QMetaType::Int);
        break;
    case Kind::Taps:
        d = std::make_unique<TreeItemDescription>(QStringLiteral("Taps"), QStringLiteral("taps"), QMetaType::Int);
        d->setMin(16);
        d->setMax(4096);
        break;
    case Kind::Boolean:
        d = std::make_unique<TreeItemDescription>(QStringLiteral("Mute"), QStringLiteral("mute"), QMetaType::Bool);
        break;
    case Kind::Text:
        d = std::make_unique<TreeItemDescription>(QStringLiteral("Name"), QStringLiteral("name"), QMetaType::QString);
        break;
    case Kind::EqType:
        d = std::make_unique<TreeItemDescription>(QStringLiteral("EQ Type"), QStringLiteral("eqtype"),
                                                  TreeItemDescription::EnumQType);
        // The second argument maps old texts to positions in the list. Peak leads to entry 4,
        // Bell, while Broken points to 9, beyond the last position 4, to provoke a refusal.
        d->setValueList(EqTypes, {{QStringLiteral("Peak"), 4}, {QStringLiteral("Broken"), 9}});
        break;
    case Kind::SampleRate:
        d = std::make_unique<TreeItemDescription>(QStringLiteral("Sample Rate"), QStringLiteral("samplerate"),
                                                  QMetaType::Int);
        // The declared type stays Int; it is the presence of the list that makes the device
        // integer a position instead of the rate itself.
        d->setValueList(SampleRates);
        break;
    case Kind::Fir:
        d = std::make_unique<TreeItemDescription>(QStringLiteral("FIR Vector"), QStringLiteral("fir"),
                                                  FloatVector::metaTypeId());
        break;
    case Kind::Void:
        d = std::make_unique<TreeItemDescription>(QStringLiteral("Device"), QStringLiteral("device"), QMetaType::Void);
        break;
    }
    return d;
}

QVariant fv(std::initializer_list<float> values)
{
    return QVariant::fromValue(FloatVector(values));
}

// Cases of the tables below name themselves in test names and failure output.
template<typename Case> auto operator<<(std::ostream &os, const Case &c) -> decltype(c.name, os)
{
    // The trailing return type drops this overload for types without a name member. Its comma
    // expression has the type of os, so the result is a stream reference that can be chained.
    return os << c.name;
}

// GoogleTest appends the result to the test's name, so the names within one table must be unique
// and consist of letters and digits.
template<typename Case> std::string caseName(const ::testing::TestParamInfo<Case> &info)
{
    return info.param.name;
}

} // namespace

TEST(TreeItemDescription, ConstructionSetsTheDocumentedDefaults)
{
    const TreeItemDescription d(QStringLiteral("Gain"), QStringLiteral("gain"), QMetaType::Double);
    EXPECT_EQ(d.name(), QStringLiteral("Gain"));
    EXPECT_EQ(d.xmlTag(), QStringLiteral("gain"));
    EXPECT_EQ(d.qType(), int(QMetaType::Double));
    // lowest() is used because min() of a double is the smallest positive normal value, not the
    // most negative one. With these defaults no finite number is out of range.
    EXPECT_EQ(d.min(), std::numeric_limits<double>::lowest());
    EXPECT_EQ(d.max(), std::numeric_limits<double>::max());
    EXPECT_EQ(d.transformFactor(), 1.0);
    EXPECT_EQ(d.transformOffset(), 0.0);
    EXPECT_FALSE(d.defaultValue().isValid());
    EXPECT_TRUE(d.unit().isEmpty());
    EXPECT_FALSE(d.hasValueList());
    EXPECT_TRUE(d.isLeaf());
}

TEST(TreeItemDescription, InternalTypeOfAnEnumerationIsText)
{
    EXPECT_EQ(makeDescription(Kind::EqType)->internalQType(), int(QMetaType::QString));
    // A value list alone does not change the type in which values are held; EnumQType does, and
    // turns into text.
    EXPECT_EQ(makeDescription(Kind::SampleRate)->internalQType(), int(QMetaType::Int));
    EXPECT_EQ(makeDescription(Kind::Gain)->internalQType(), int(QMetaType::Double));
}

TEST(TreeItemDescription, FloatVectorItemDefaultsToAnEmptyVector)
{
    const auto d = makeDescription(Kind::Fir);
    // Has to stop the test on a mismatch: value<FloatVector>() on a variant of an unrelated type
    // gives a default-constructed vector, which would be empty too and let the next check pass.
    ASSERT_EQ(d->defaultValue().userType(), FloatVector::metaTypeId());
    EXPECT_TRUE(d->defaultValue().value<FloatVector>().isEmpty());
}

TEST(FloatVector, IsRegisteredByNameAndComparesByContent)
{
    const int id = FloatVector::metaTypeId();
    // QMetaType knows a type by name only once it has been registered. The checks cover both
    // directions, from name to id and from id to name.
    EXPECT_EQ(QMetaType::type("FloatVector"), id);
    EXPECT_STREQ(QMetaType::typeName(id), "FloatVector");
    EXPECT_STREQ(fv({1.5f}).typeName(), "FloatVector");
    // Separately built vectors: equality must look at the elements, not at the shared data.
    EXPECT_TRUE(fv({1.0f, -2.5f}) == fv({1.0f, -2.5f}));
    EXPECT_FALSE(fv({1.0f, -2.5f}) == fv({1.0f, -2.0f}));
    // A trailing zero still counts, so vectors of different length are unequal.
    EXPECT_FALSE(fv({1.0f}) == fv({1.0f, 0.0f}));
}

TEST(TreeItemDescription, DefaultChildrenRepeatEachChildItsMinimumCount)
{
    TreeItemDescription parent(QStringLiteral("P"), QStringLiteral("p"), QMetaType::Void);
    TreeItemDescription a(QStringLiteral("A"), QStringLiteral("a"), QMetaType::Int);
    TreeItemDescription b(QStringLiteral("B"), QStringLiteral("b"), QMetaType::Int);
    TreeItemDescription c(QStringLiteral("C"), QStringLiteral("c"), QMetaType::Int);
    TreeItemDescription d(QStringLiteral("D"), QStringLiteral("d"), QMetaType::Int);
    // The numbers are the minimum and maximum count of the child. Only the minimum decides the
    // default children: one a, no b, two c, and none of d, whose -1 is treated like 0. The maximum
    // of 20 for b has no influence.
    parent.addChildItem(&a, 1, 1);
    parent.addChildItem(&b, 0, 20);
    parent.addChildItem(&c, 2, 2);
    parent.addChildItem(&d, -1, 3);
    EXPECT_EQ(parent.defaultChildren(), (QList<TreeItemDescription *> {&a, &c, &c}));
    EXPECT_FALSE(parent.isLeaf());
}

TEST(TreeItemDescription, ConnectionsAreFoundByExactTagAndByDescription)
{
    // The descriptions are local objects and the connections refer to them by address, which is
    // why the checks below compare pointers.
    TreeItemDescription output(QStringLiteral("Output"), QStringLiteral("output"), QMetaType::Void);
    TreeItemDescription eq(QStringLiteral("EQ"), QStringLiteral("eq"), QMetaType::Void);
    TreeItemDescription gain(QStringLiteral("Gain"), QStringLiteral("gain"), QMetaType::Double);
    TreeItemDescription stranger(QStringLiteral("Stranger"), QStringLiteral("stranger"), QMetaType::Int);
    output.addChildItem(&gain, 1, 1);
    output.addChildItem(&eq, 0, 10);

    EXPECT_EQ(output.childDescriptionByXmlTag(QStringLiteral("eq")), &eq);
    // Tags are compared with letter case, unlike listed values when they are encoded for a device.
    EXPECT_EQ(output.childDescriptionByXmlTag(QStringLiteral("EQ")), nullptr);
    EXPECT_TRUE(output.hasChild(QStringLiteral("gain")));
    EXPECT_FALSE(output.hasChild(QStringLiteral("stranger")));

    EXPECT_EQ(output.connectionTo(QStringLiteral("eq")), (TreeItemConnection {&eq, 0, 10}));
    EXPECT_EQ(output.connectionTo(&gain), (TreeItemConnection {&gain, 1, 1}));
    // No connection means no child of that kind may be added.
    EXPECT_EQ(output.connectionTo(QStringLiteral("stranger")), (TreeItemConnection {nullptr, 0, 0}));
    // An unknown description gives the same empty connection as an unknown tag, so a caller can
    // test the child pointer or rely on the maximum of 0.
    EXPECT_EQ(output.connectionTo(&stranger), (TreeItemConnection {nullptr, 0, 0}));

    const QList<TreeItemConnection> listed = output.listConnections();
    // Stops the test here if the size is wrong, because at() must not be called with an index
    // outside the list. The order checked next is that of the addChildItem calls.
    ASSERT_EQ(listed.size(), 2);
    EXPECT_EQ(listed.at(0).child, &gain);
    EXPECT_EQ(listed.at(1).child, &eq);
}

TEST(TreeItemDescription, AddAndDeleteChildKeepParentsInStep)
{
    TreeItemDescription device(QStringLiteral("Device"), QStringLiteral("device"), QMetaType::Void);
    TreeItemDescription input(QStringLiteral("Input"), QStringLiteral("input"), QMetaType::Void);
    TreeItemDescription output(QStringLiteral("Output"), QStringLiteral("output"), QMetaType::Void);
    TreeItemDescription gain(QStringLiteral("Gain"), QStringLiteral("gain"), QMetaType::Double);
    input.addChildItem(&gain, 1, 1);
    output.addChildItem(&gain, 1, 1);
    device.addChildItem(&output, 1, 6);
    // One description may sit under several parents, listed in the order in which they were
    // connected. device is absent because it holds output, not gain itself.
    EXPECT_EQ(gain.parents(), (QList<TreeItemDescription *> {&input, &output}));

    output.deleteChildItem(&gain);
    EXPECT_TRUE(output.isLeaf());
    EXPECT_EQ(gain.parents(), (QList<TreeItemDescription *> {&input}));

    // No such connection: nothing changes.
    device.deleteChildItem(&gain);
    // The connection from device to output survives, and gain keeps input as its parent, so a
    // removal that finds nothing must leave both sides alone.
    EXPECT_EQ(device.listConnections().size(), 1);
    EXPECT_EQ(gain.parents(), (QList<TreeItemDescription *> {&input}));
}

// ---- device encoding of numbers ----

namespace {

// One row of the encoding table: value * factor + offset, rounded, must give the expected integer
// for an item of type qType.
struct RoundingCase
{
    const char *name;
    int qType;
    double factor;
    double offset;
    double value;
    qint32 expected;
};

} // namespace

using TreeItemDescriptionRounding = ::testing::TestWithParam<RoundingCase>;

// Halves go towards plus infinity, as floor(x + 0.5) does: 3.5 gives 4 and -3.5 gives -3.
// std::round would give -4 for the latter, since it rounds halves away from zero.
TEST_P(TreeItemDescriptionRounding, RoundsHalvesUp)
{
    const RoundingCase &c = GetParam();
    TreeItemDescription d(QStringLiteral("Value"), QStringLiteral("value"), c.qType);
    d.setTransformFactor(c.factor);
    d.setTransformOffset(c.offset);
    // The value is passed as a double even for an Int item, so fractions reach the rounding there
    // as well.
    EXPECT_EQ(d.binaryValueFromVariant(c.value), c.expected);
}

const double Nan = std::numeric_limits<double>::quiet_NaN();

// Rounding comes after the transform: 0.04 dB is 0.04 * 10 + 800 = 800.4 and thus 800. What does
// not fit saturates at the 32-bit limits, and not a number becomes 0. A caller that must notice
// such input uses deviceValueRefusal, which reports it instead.
const RoundingCase kTreeItemDescriptionRoundingCases[] = {
    {"IntHalfUp", QMetaType::Int, 1, 0, 3.5, 4},
    {"IntNegativeHalfUp", QMetaType::Int, 1, 0, -3.5, -3},
    {"IntBelowHalf", QMetaType::Int, 1, 0, 0.49, 0},
    {"DoubleTwoAndAHalf", QMetaType::Double, 1, 0, 2.5, 3},
    {"DoubleMinusTwoAndAHalf", QMetaType::Double, 1, 0, -2.5, -2},
    {"DoubleMinusTwoPointSix", QMetaType::Double, 1, 0, -2.6, -3},
    {"MinusHalfGoesToZero", QMetaType::Double, 1, 0, -0.5, 0},
    {"MinusPointSix", QMetaType::Double, 1, 0, -0.6, -1},
    {"WholeNegative", QMetaType::Double, 1, 0, -3.0, -3},
    {"GainLowest", QMetaType::Double, 10, 800, -80, 0},
    {"GainZero", QMetaType::Double, 10, 800, 0, 800},
    {"GainHighest", QMetaType::Double, 10, 800, 20, 1000},
    {"GainBelowOneStep", QMetaType::Double, 10, 800, 0.04, 800},
    {"HugeSaturates", QMetaType::Double, 1, 0, 1e300, std::numeric_limits<qint32>::max()},
    {"HugeNegativeSaturates", QMetaType::Double, 1, 0, -1e300, std::numeric_limits<qint32>::min()},
    {"NotANumberIsZero", QMetaType::Double, 1, 0, Nan, 0},
    {"InfinitySaturates", QMetaType::Double, 1, 0, std::numeric_limits<double>::infinity(),
     std::numeric_limits<qint32>::max()},
    {"MinusInfinitySaturates", QMetaType::Double, 10, 800, -std::numeric_limits<double>::infinity(),
     std::numeric_limits<qint32>::min()},
};

// The last argument replaces the running number in the test name, giving for instance
// Cases/TreeItemDescriptionRounding.RoundsHalvesUp/IntHalfUp.
INSTANTIATE_TEST_SUITE_P(Cases, TreeItemDescriptionRounding, ::testing::ValuesIn(kTreeItemDescriptionRoundingCases),
                         caseName<RoundingCase>);

TEST(TreeItemDescription, DeviceIntegerOfGainConvertsBackToADouble)
{
    const auto d = makeDescription(Kind::Gain);
    // Reading back inverts the transform: (1000 - 800) / 10 = 20, and below (0 - 800) / 10 = -80.
    const QVariant v = d->variantFromBinaryValue(1000);
    EXPECT_EQ(v.userType(), int(QMetaType::Double));
    EXPECT_DOUBLE_EQ(v.toDouble(), 20.0);
    EXPECT_DOUBLE_EQ(d->variantFromBinaryValue(0).toDouble(), -80.0);
}

TEST(TreeItemDescription, IntegerItemsReceiveADoubleFromADeviceInteger)
{
    const QVariant v = makeDescription(Kind::Integer)->variantFromBinaryValue(7);
    // The result is not narrowed to the declared Int, so code that needs an int has to convert it.
    // The type is checked separately because the number alone would not show this.
    EXPECT_EQ(v.userType(), int(QMetaType::Double));
    EXPECT_EQ(v.toDouble(), 7.0);
}

TEST(TreeItemDescription, BooleanEncoding)
{
    const auto d = makeDescription(Kind::Boolean);
    EXPECT_EQ(d->binaryValueFromVariant(true), 1);
    EXPECT_EQ(d->binaryValueFromVariant(false), 0);
    // Reading takes every integer but 0 as true, negative ones included, whereas writing produces
    // just 0 or 1. A 5 that is read and written back therefore becomes 1.
    EXPECT_EQ(d->variantFromBinaryValue(5), QVariant(true));
    EXPECT_EQ(d->variantFromBinaryValue(-1), QVariant(true));
    EXPECT_EQ(d->variantFromBinaryValue(0), QVariant(false));
}

// ---- device encoding of listed values ----

namespace {

struct ListEncodingCase
{
    const char *name;
    Kind kind;
    QVariant value;
    qint32 expected;
};

} // namespace

using TreeItemDescriptionListEncoding = ::testing::TestWithParam<ListEncodingCase>;

TEST_P(TreeItemDescriptionListEncoding, GivesThePositionIgnoringCase)
{
    const ListEncodingCase &c = GetParam();
    const auto d = makeDescription(c.kind);
    // Created after the description, so that it records the conversion alone. Even an unlisted
    // value has to be encoded without a message.
    LogCapture log;
    EXPECT_EQ(d->binaryValueFromVariant(c.value), c.expected);
    EXPECT_TRUE(log.entries().isEmpty());
}

// A value that is not listed gives the size of the list, 5 for the filter types and 6 for the
// rates, which is one past the last valid position. Peak gives 5 as well, because the mapping of
// old texts is not consulted here; cleanData applies it. Numbers are matched by their text, so
// 192000.0 is found as 192000 at position 5.
const ListEncodingCase kTreeItemDescriptionListEncodingCases[] = {
    {"ExactEntry", Kind::EqType, QStringLiteral("Bell"), 4},
    {"Capitals", Kind::EqType, QStringLiteral("BELL"), 4},
    {"MixedCase", Kind::EqType, QStringLiteral("hIGHsHELF"), 1},
    {"FirstEntry", Kind::EqType, QStringLiteral("LowShelf"), 0},
    {"UnlistedIsOnePastTheEnd", Kind::EqType, QStringLiteral("Notch"), 5},
    {"OldTextIsNotListed", Kind::EqType, QStringLiteral("Peak"), 5},
    {"InvalidIsOnePastTheEnd", Kind::EqType, QVariant(), 5},
    {"IntegerMatchedByText", Kind::SampleRate, 48000, 1},
    {"DoubleMatchedByText", Kind::SampleRate, 192000.0, 5},
    {"TextOfRate", Kind::SampleRate, QStringLiteral("96000"), 3},
    {"UnlistedRate", Kind::SampleRate, 22050, 6},
};

INSTANTIATE_TEST_SUITE_P(Cases, TreeItemDescriptionListEncoding,
                         ::testing::ValuesIn(kTreeItemDescriptionListEncodingCases), caseName<ListEncodingCase>);

TEST(TreeItemDescription, DeviceIntegerInsideTheListGivesTheEntryText)
{
    const auto d = makeDescription(Kind::EqType);
    EXPECT_EQ(d->variantFromBinaryValue(4), QVariant(QStringLiteral("Bell")));
    const QVariant rate = makeDescription(Kind::SampleRate)->variantFromBinaryValue(1);
    // A listed rate comes back as text although the item is declared Int, and unlike the unlisted
    // integer item above it is no Double either.
    EXPECT_EQ(rate.userType(), int(QMetaType::QString));
    EXPECT_EQ(rate.toString(), QStringLiteral("48000"));
}

TEST(TreeItemDescription, DeviceIntegerOutsideTheListIsInvalidAndLoggedAsCritical)
{
    const auto d = makeDescription(Kind::EqType);
    // Covers the position just before the list, the first one after it and one far beyond. The 5
    // is also what encoding returns for an unlisted text, so that number cannot be read back.
    for (const qint32 n : {-1, 5, 1000}) {
        // A new capture per number keeps a message from an earlier round from satisfying the
        // check.
        LogCapture log;
        EXPECT_FALSE(d->variantFromBinaryValue(n).isValid()) << n;
        EXPECT_TRUE(log.contains(QtCriticalMsg, QStringLiteral("binaryValue %1 not in list for eqtype").arg(n)))
            << log.texts().join('\n').toStdString();
    }
}

TEST(TreeItemDescription, TypesWithoutDeviceEncodingWarn)
{
    for (const Kind kind : {Kind::Text, Kind::Fir, Kind::Void}) {
        const auto d = makeDescription(kind);
        LogCapture log;
        // The text would convert to a number, yet the declared type decides. The returned 0 is
        // also a valid device integer, so the warning is what tells the two apart.
        EXPECT_EQ(d->binaryValueFromVariant(QStringLiteral("12")), 0);
        EXPECT_TRUE(log.contains(QtWarningMsg,
                                 QStringLiteral("binaryValueFromVariant: Unsupported qtype: %1").arg(d->qType())));
        EXPECT_FALSE(d->variantFromBinaryValue(12).isValid());
        EXPECT_TRUE(log.contains(QtWarningMsg,
                                 QStringLiteral("variantFromBinaryValue: Unsupported qtype: %1").arg(d->qType())));
    }
}

// ---- cleaning ----

namespace {

// One row of the cleaning table. For a refused input the expected value is left invalid and
// expectedType is not looked at, hence the 0 in those rows.
struct CleanCase
{
    const char *name;
    Kind kind;
    QVariant input;
    QVariant expected; // invalid: IllegalItemData expected
    int expectedType;
};

} // namespace

using TreeItemDescriptionClean = ::testing::TestWithParam<CleanCase>;

TEST_P(TreeItemDescriptionClean, StoresTheCleanedValueOrRefuses)
{
    const CleanCase &c = GetParam();
    const auto d = makeDescription(c.kind);
    LogCapture log;
    if (!c.expected.isValid()) {
        EXPECT_THROW(d->cleanData(c.input), IllegalItemData);
        return;
    }
    const QVariant cleaned = d->cleanData(c.input);
    // Checked apart from the value because comparing two variants may convert between types, so
    // the number 5 and the text "5" could count as equal.
    EXPECT_EQ(cleaned.userType(), c.expectedType);
    EXPECT_EQ(cleaned, c.expected);
}

// In free text each control character becomes one question mark, so the length stays the same:
// tab, 0x7f, carriage return and line feed give four marks, while the blank is kept. Listed values
// must match with letter case, or be an old text whose position lies inside the list. Neither
// limits nor the declared type are enforced: 1e9 passes for a gain and "3" remains text. Limits
// are the concern of isLegalValue.
const CleanCase kTreeItemDescriptionCleanCases[] = {
    {"LineFeedBetweenLetters", Kind::Text, QStringLiteral("a\nb"), QStringLiteral("a?b"), QMetaType::QString},
    {"EveryControlCharacter", Kind::Text, QString::fromUtf8("\t x\x7f\r\n"), QStringLiteral("? x???"),
     QMetaType::QString},
    {"C1ControlCharacter", Kind::Text, QString(QChar(0x85)) + QStringLiteral("z"), QStringLiteral("?z"),
     QMetaType::QString},
    {"PrintableTextUnchanged", Kind::Text, QStringLiteral("Grüße 1/2"), QStringLiteral("Grüße 1/2"),
     QMetaType::QString},
    {"NumberBecomesText", Kind::Text, 5, QStringLiteral("5"), QMetaType::QString},
    {"ListedText", Kind::EqType, QStringLiteral("Bell"), QStringLiteral("Bell"), QMetaType::QString},
    {"OldTextPatched", Kind::EqType, QStringLiteral("Peak"), QStringLiteral("Bell"), QMetaType::QString},
    {"CapitalsRefused", Kind::EqType, QStringLiteral("BELL"), QVariant(), 0},
    {"UnknownTextRefused", Kind::EqType, QStringLiteral("Notch"), QVariant(), 0},
    {"OldTextPointingOutsideTheListRefused", Kind::EqType, QStringLiteral("Broken"), QVariant(), 0},
    {"ListedIntegerKeepsItsType", Kind::SampleRate, 48000, 48000, QMetaType::Int},
    {"UnlistedIntegerRefused", Kind::SampleRate, 48001, QVariant(), 0},
    {"NoClampingToTheLimits", Kind::Gain, 1e9, 1e9, QMetaType::Double},
    {"NoConversionToTheDeclaredType", Kind::Gain, QStringLiteral("3"), QStringLiteral("3"), QMetaType::QString},
    {"VectorUnchanged", Kind::Fir, fv({0.5f, -1.0f}), fv({0.5f, -1.0f}), FloatVector::metaTypeId()},
};

INSTANTIATE_TEST_SUITE_P(Cases, TreeItemDescriptionClean, ::testing::ValuesIn(kTreeItemDescriptionCleanCases),
                         caseName<CleanCase>);

TEST(TreeItemDescription, EnumeratedValueKeepsItsControlCharacters)
{
    TreeItemDescription d(QStringLiteral("Mode"), QStringLiteral("mode"), TreeItemDescription::EnumQType);
    d.setValueList({QStringLiteral("Low\nShelf"), QStringLiteral("Bell")});
    // The replacement of control characters must not touch enumerated values: "Low?Shelf" would no
    // longer be found in the list and a listed value would be refused.
    EXPECT_EQ(d.cleanData(QStringLiteral("Low\nShelf")), QVariant(QStringLiteral("Low\nShelf")));
}

TEST(TreeItemDescription, PatchingAnOldTextIsLogged)
{
    const auto d = makeDescription(Kind::EqType);
    LogCapture log;
    d->cleanData(QStringLiteral("Peak"));
    EXPECT_TRUE(log.contains(QtDebugMsg, QStringLiteral("Patching old value Peak -> Bell")))
        << log.texts().join('\n').toStdString();
}

TEST(TreeItemDescription, RefusedValueNamesValueTypeAndTag)
{
    const auto d = makeDescription(Kind::EqType);
    // EXPECT_THROW could not examine the message, so the exception is caught by hand. FAIL is
    // reached when cleanData returns normally and keeps that from passing unnoticed.
    try {
        d->cleanData(QStringLiteral("BELL"));
        FAIL() << "no exception";
    } catch (const IllegalItemData &e) {
        EXPECT_STREQ(e.what(), "Illega data BELL (QString) for item of tag eqtype.");
    }
}

// ---- legality ----

namespace {

// One row of the legality table; debugLine stays empty for legal values, which must not log
// anything.
struct LegalCase
{
    const char *name;
    Kind kind;
    QVariant value;
    bool legal;
    const char *debugLine; // logged when refused
};

} // namespace

using TreeItemDescriptionLegality = ::testing::TestWithParam<LegalCase>;

TEST_P(TreeItemDescriptionLegality, ChecksTypeListAndLimits)
{
    const LegalCase &c = GetParam();
    const auto d = makeDescription(c.kind);
    LogCapture log;
    // The method answers with a bare bool, so the debug line is the one place where the reason for
    // a refusal can be seen.
    EXPECT_EQ(d->isLegalValue(c.value), c.legal);
    if (c.legal) {
        EXPECT_TRUE(log.entries().isEmpty()) << log.texts().join('\n').toStdString();
    } else {
        EXPECT_TRUE(log.contains(QtDebugMsg, QString::fromUtf8(c.debugLine))) << log.texts().join('\n').toStdString();
    }
}

// A null value is legal for Void and the wrong type for an integer. Peak is refused until
// cleanData has turned it into Bell. Not a number needs a check of its own, because its
// comparisons with both limits are false and a plain range test would let it through; infinity is
// caught by the range. Text given for a numeric item is judged by its number, so "25" exceeds the
// gain maximum of 20 and "512" is fine for taps.
const LegalCase kTreeItemDescriptionLegalityCases[] = {
    {"VoidWithNullValue", Kind::Void, QVariant(), true, ""},
    {"VoidWithAValue", Kind::Void, 3, false, "Wrong type: device (expected void)"},
    {"IntegerWithNullValue", Kind::Integer, QVariant(), false, "Wrong type: count (expected int)"},
    {"VectorExpectedTextGiven", Kind::Fir, QStringLiteral("1 2"), false, "Wrong type: fir (expected FloatVector)"},
    {"Vector", Kind::Fir, fv({1.0f, 2.0f}), true, ""},
    {"ListedEntry", Kind::EqType, QStringLiteral("Bell"), true, ""},
    {"CapitalsAreMissing", Kind::EqType, QStringLiteral("BELL"), false, "Missing value: eqtype"},
    {"OldTextIsMissing", Kind::EqType, QStringLiteral("Peak"), false, "Missing value: eqtype"},
    {"ListedRate", Kind::SampleRate, 96000, true, ""},
    {"UnlistedRate", Kind::SampleRate, 96001, false, "Missing value: samplerate"},
    {"GainAtMaximum", Kind::Gain, 20.0, true, ""},
    {"GainAtMinimum", Kind::Gain, -80.0, true, ""},
    {"GainAboveMaximum", Kind::Gain, 20.01, false, "Out of range: gain"},
    {"GainBelowMinimum", Kind::Gain, -80.5, false, "Out of range: gain"},
    {"GainNotANumberIsRefused", Kind::Gain, Nan, false, "Not a number: gain"},
    {"GainInfinityIsOutOfRange", Kind::Gain, std::numeric_limits<double>::infinity(), false, "Out of range: gain"},
    {"GainNotANumberAsTextIsRefused", Kind::Gain, QStringLiteral("nan"), false, "Not a number: gain"},
    {"GainGivenAsText", Kind::Gain, QStringLiteral("25"), false, "Out of range: gain"},
    {"PlainText", Kind::Text, QStringLiteral("anything"), true, ""},
    // A text has no range: names such as the infill speakers' "INF" are no numbers.
    {"TextThatReadsAsInfinity", Kind::Text, QStringLiteral("INF"), true, ""},
    {"TextThatReadsAsNotANumber", Kind::Text, QStringLiteral("NaN"), true, ""},
    {"BooleanTrue", Kind::Boolean, true, true, ""},
    {"TapsAtMinimum", Kind::Taps, 16, true, ""},
    {"TapsBelowMinimum", Kind::Taps, 15, false, "Out of range: taps"},
    {"TapsAboveMaximum", Kind::Taps, 4097, false, "Out of range: taps"},
    {"TapsGivenAsNumberOfAnotherType", Kind::Taps, 5000.0, false, "Out of range: taps"},
    {"TapsGivenAsText", Kind::Taps, QStringLiteral("512"), true, ""},
};

INSTANTIATE_TEST_SUITE_P(Cases, TreeItemDescriptionLegality, ::testing::ValuesIn(kTreeItemDescriptionLegalityCases),
                         caseName<LegalCase>);

// ---- device integers a device may be given ----

namespace {

struct DeviceValueCase
{
    const char *name;
    Kind kind;
    QVariant value;
    // True enforces the item's own minimum and maximum. With false, -100 dB is encoded as -100 *
    // 10 + 800 = -200, but not a number and unlisted texts are still refused.
    bool withinLimits;
    qint32 expected; // when accepted
    const char *refusal; // empty when accepted
};

} // namespace

using TreeItemDescriptionDeviceValue = ::testing::TestWithParam<DeviceValueCase>;

TEST_P(TreeItemDescriptionDeviceValue, RefusesWhatNoDeviceMayBeGivenNeverSaturatesOrWraps)
{
    const DeviceValueCase &c = GetParam();
    const auto d = makeDescription(c.kind);
    // No case expects this number, so finding it afterwards proves that a refusal has left the
    // output alone.
    qint32 n = -12345;
    // An empty text means the value was accepted and n was written; otherwise the text is the
    // reason for the refusal.
    const QString refusal = d->deviceValueRefusal(c.value, &n, c.withinLimits);
    EXPECT_EQ(refusal, QString::fromUtf8(c.refusal));
    EXPECT_EQ(n, refusal.isEmpty() ? c.expected : -12345);
}

// -80.1 and 20.1 dB lie one device step outside the limits; they would encode to -1 and 1001. The
// text "-6" is converted and gives -6 * 10 + 800 = 740. An infinite value is reported as not
// finite, not as out of range. BELL is accepted here although cleanData refuses it, and Notch is
// refused instead of becoming 5. The smallest integer is written as a subtraction because
// 2147483648 does not fit an int before the minus applies.
const DeviceValueCase kTreeItemDescriptionDeviceValueCases[] = {
    {"GainAtMinimum", Kind::Gain, -80.0, true, 0, ""},
    {"GainAtMaximum", Kind::Gain, 20.0, true, 1000, ""},
    {"GainOneStepBelow", Kind::Gain, -80.1, true, 0, "lies outside its range -80 to 20 dB"},
    {"GainOneStepAbove", Kind::Gain, 20.1, true, 0, "lies outside its range -80 to 20 dB"},
    // The values of the fault: -81 dB once became 65526, 1e308 dB full gain.
    {"GainAskingForSilence", Kind::Gain, -100.0, true, 0, "lies outside its range -80 to 20 dB"},
    {"GainHuge", Kind::Gain, 1e308, true, 0, "lies outside its range -80 to 20 dB"},
    {"GainNotANumber", Kind::Gain, Nan, true, 0, "is not a finite number"},
    {"GainInfinite", Kind::Gain, -std::numeric_limits<double>::infinity(), true, 0, "is not a finite number"},
    {"GainAsText", Kind::Gain, QStringLiteral("-6"), true, 740, ""},
    {"GainAsWords", Kind::Gain, QStringLiteral("loud"), true, 0, "is not a number"},
    // An item that never had a value: written as 0, as the zeroed image holds it.
    {"GainWithoutAValue", Kind::Gain, QVariant(), true, 800, ""},
    {"GainBeyondTheLimitsWhenOnlyTheFieldCounts", Kind::Gain, -100.0, false, -200, ""},
    {"NotANumberAlsoWhenOnlyTheFieldCounts", Kind::Gain, Nan, false, 0, "is not a finite number"},
    {"NoThirtyTwoBitInteger", Kind::Integer, 3e9, true, 0, "has no device integer"},
    {"LargestThirtyTwoBitInteger", Kind::Integer, 2147483647.0, true, 2147483647, ""},
    {"SmallestThirtyTwoBitInteger", Kind::Integer, -2147483648.0, true, -2147483647 - 1, ""},
    {"ListedEntryIgnoringCase", Kind::EqType, QStringLiteral("BELL"), true, 4, ""},
    {"UnlistedEntry", Kind::EqType, QStringLiteral("Notch"), true, 0, "is not one of its listed values"},
    {"UnlistedEntryAlsoWhenOnlyTheFieldCounts", Kind::EqType, QStringLiteral("Notch"), false, 0,
     "is not one of its listed values"},
    {"Boolean", Kind::Boolean, true, true, 1, ""},
    {"Text", Kind::Text, QStringLiteral("x"), true, 0, "has no device encoding"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TreeItemDescriptionDeviceValue,
                         ::testing::ValuesIn(kTreeItemDescriptionDeviceValueCases), caseName<DeviceValueCase>);

} // namespace test_treeitemdescription
