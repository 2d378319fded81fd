/*
 * Checks the 26-byte preset record and the list built from such records. The first tests parse raw
 * bytes into tPresetInfo and compare its accessors and the bytes it writes back, and the next ones
 * check the packed preset index. The remaining tests hand records to PresetInfoList, one
 * addComponent call per component or by merging lists, then query identity, names, free slots and
 * agreement between components. The path from literals to a filled list runs through entryBytes,
 * entry and listOf, so the record layout is spelled out in entryBytes.
 */
#include "preset/presetinfolist.h"
#include "preset/qelexception.h"
#include "preset/tpresetinfo.h"

#include <gtest/gtest.h>

#include <QSet>

#include <map>

namespace {

// One 26-byte entry as a device sends it; the name field is padded with `tail` after its terminator.
QByteArray entryBytes(quint8 number, quint8 flags, const QByteArray &name, quint8 reserved = 0, char tail = '\0')
{
    // The buffer starts out full of tail, so the name bytes not written below keep a recognisable
    // value and whole-record comparisons show whether the bytes behind the terminator survive.
    QByteArray b(tPresetInfo::Size, tail);
    b[0] = char(number);
    b[1] = char(flags);
    b[2] = char(reserved);
    b.replace(3, name.size(), name);
    // A name of 23 bytes fills the field and gets no terminator, because 3 + 23 = 26 is already
    // past the record. The unterminated-name test depends on this.
    if (name.size() < tPresetInfo::NameFieldSize)
        b[3 + name.size()] = '\0';
    return b;
}

tPresetInfo entry(quint8 number, quint8 flags, const QByteArray &name)
{
    return *tPresetInfo::fromBytes(entryBytes(number, flags, name));
}

// Despite its name, component goes to addComponent as the count of free slots, not as a position;
// the default 0 reports a full component.
PresetInfoList listOf(const QList<tPresetInfo> &entries, int component = 0)
{
    PresetInfoList list;
    list.addComponent(entries, component);
    return list;
}

} // namespace

TEST(tPresetInfo, ReadsTheFieldsAndWritesBackEveryByte)
{
    const QByteArray bytes = entryBytes(42, 0xF1, "Club Night", 0x5C, '\x7E');
    const std::optional<tPresetInfo> record = tPresetInfo::fromBytes(bytes);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->number(), 42);
    EXPECT_EQ(record->flags(), 0xF1);
    EXPECT_TRUE(record->isUserPreset());
    EXPECT_EQ(record->name(), QStringLiteral("Club Night"));
    EXPECT_EQ(record->toByteArray(), bytes);
}

TEST(tPresetInfo, ParsesOnlyWholeRecords)
{
    const QByteArray three = entryBytes(1, 0, "A") + entryBytes(2, 0, "B") + entryBytes(3, 1, "C");
    // One byte short, an offset that leaves 25 bytes, and a negative offset each give an empty
    // optional. Offset 2 * 26 = 52 leaves exactly 26 of the 78 bytes and succeeds.
    EXPECT_FALSE(tPresetInfo::fromBytes(three.left(tPresetInfo::Size - 1)).has_value());
    EXPECT_FALSE(tPresetInfo::fromBytes(three, 2 * tPresetInfo::Size + 1).has_value());
    EXPECT_FALSE(tPresetInfo::fromBytes(three, -1).has_value());
    ASSERT_TRUE(tPresetInfo::fromBytes(three, 2 * tPresetInfo::Size).has_value());

    // A preset-list answer: four header bytes, the records, then a partial record that is dropped.
    const QByteArray answer = QByteArray::fromHex("0000ff00") + three + QByteArray(25, 'x');
    // The answer has 4 + 78 + 25 = 107 bytes, so 103 remain from offset 4: three whole records and
    // 25 bytes that are too few for a fourth.
    const QList<tPresetInfo> records = tPresetInfo::listFromBytes(answer, 4);
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records.at(2).name(), QStringLiteral("C"));
    EXPECT_TRUE(tPresetInfo::listFromBytes(answer, answer.size()).isEmpty());
    EXPECT_TRUE(tPresetInfo::listFromBytes(answer, answer.size() + 100).isEmpty());
    EXPECT_TRUE(tPresetInfo::listFromBytes(answer, -4).isEmpty());
    EXPECT_TRUE(tPresetInfo::listFromBytes(QByteArray(25, '\0')).isEmpty());
}

TEST(tPresetInfo, UnterminatedNameIsReadWithinItsField)
{
    const QByteArray name(tPresetInfo::NameFieldSize, 'n');
    // More text follows the record directly, so a reader that searched for a terminator beyond the
    // field would return more than 23 characters.
    QByteArray bytes = entryBytes(1, 0, name) + QByteArray("NEXT");
    const tPresetInfo record = *tPresetInfo::fromBytes(bytes);
    EXPECT_EQ(record.name(), QString::fromLatin1(name));
}

TEST(tPresetInfo, SetNameKeepsTheFieldTerminated)
{
    tPresetInfo record = *tPresetInfo::fromBytes(entryBytes(5, 0x80, "", 0x33, 'z'));
    record.setName(QStringLiteral("Ünïcödé \u263A and a long tail"));
    // The name is stored as Latin-1: accented letters take one byte each, while U+263A has no
    // Latin-1 form and becomes a question mark. The cut at 22 characters leaves byte 25, the last
    // of the field, for the terminator.
    EXPECT_EQ(record.name(), QStringLiteral("Ünïcödé ? and a long t"));
    EXPECT_EQ(record.name().size(), tPresetInfo::MaxNameLength);
    EXPECT_EQ(record.toByteArray().at(25), '\0');
    // Number, flags and the byte between them and the name are untouched.
    EXPECT_EQ(record.toByteArray().left(3), QByteArray::fromHex("058033"));

    // A shorter name must clear what the longer one left: 2 letters and 21 zero bytes fill the
    // field.
    record.setName(QStringLiteral("Hi"));
    EXPECT_EQ(record.toByteArray().mid(3), QByteArray("Hi").leftJustified(23, '\0'));
}

TEST(tPresetInfo, UserFlagIsBitZeroOnly)
{
    tPresetInfo record = entry(1, 0xFE, "x");
    EXPECT_FALSE(record.isUserPreset());
    record.setUserPreset(true);
    EXPECT_EQ(record.flags(), 0xFF);
    record.setUserPreset(false);
    EXPECT_EQ(record.flags(), 0xFE);
}

TEST(PresetInfoListIndex, PackedFormIsNumberWithTheUserFlagInBitEight)
{
    EXPECT_EQ(PresetInfoList::Index(3, true).toInt(), 259);
    EXPECT_EQ(PresetInfoList::Index(3, false).toInt(), 3);
    // An int converts implicitly: 259 = 256 + 3 splits into number 3 and the user flag. The set in
    // the next test uses the same conversion.
    const PresetInfoList::Index fromPacked = 259;
    EXPECT_EQ(fromPacked.number, 3);
    EXPECT_TRUE(fromPacked.isUserPreset);
    EXPECT_EQ(PresetInfoList::ActiveIndex, PresetInfoList::Index(255, false));
    EXPECT_EQ(PresetInfoList::ActiveIndex.toInt(), 255);
    EXPECT_NE(PresetInfoList::ActiveIndex, PresetInfoList::Index(255, true));
}

TEST(PresetInfoListIndex, OrdersFactoryPresetsBeforeUserPresets)
{
    std::map<PresetInfoList::Index, int> ordered;
    ordered[PresetInfoList::Index(1, true)] = 0;
    // Packed, factory preset 200 stays 200 and user preset 0 becomes 256, so sorting by number
    // alone would put them the wrong way round.
    ordered[PresetInfoList::Index(200, false)] = 0;
    ordered[PresetInfoList::Index(0, true)] = 0;
    ordered[PresetInfoList::Index(3, false)] = 0;
    QList<int> packed;
    for (const auto &item : ordered)
        packed.append(item.first.toInt());
    EXPECT_EQ(packed, (QList<int> {3, 200, 256, 257}));

    // The last element, 259, is user preset 3 again. Hash and equality must agree on that for the
    // set to end with two elements.
    const QSet<PresetInfoList::Index> set {PresetInfoList::Index(3, true), PresetInfoList::Index(3, false), 259};
    EXPECT_EQ(set.size(), 2);
}

TEST(PresetInfoList, NewListIsNotValidUntilAComponentIsAdded)
{
    PresetInfoList list;
    // Until a component is added, size and free slots are -1, which tells an unfilled list from
    // one whose component has no records and size 0.
    EXPECT_FALSE(list.isValid());
    EXPECT_EQ(list.size(), -1);
    EXPECT_EQ(list.freeSlots(), -1);
    EXPECT_TRUE(list.toBinary().isEmpty());

    list.addComponent(nullptr, 0, 2);
    EXPECT_TRUE(list.isValid());
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.nComponents(), 1);
    EXPECT_EQ(list.freeSlots(), 2);
}

TEST(PresetInfoList, IdentitiesCountOnlyTheUserBitOfTheFlags)
{
    // Flags 0x03 and 0x02 share bit one and differ in bit zero. Just bit zero counts, so the
    // second entry packs to 256 + 7 = 263 and the third to plain 9.
    const PresetInfoList list = listOf({entry(7, 0x00, "Factory 7"), entry(7, 0x03, "User 7"), entry(9, 0x02, "F9")});
    EXPECT_EQ(list.presetIdx(0), 7);
    EXPECT_EQ(list.presetIdx(1), 263);
    EXPECT_EQ(list.presetIdx(2), 9);
    EXPECT_EQ(list.position(PresetInfoList::Index(7, true)), 1);
    EXPECT_EQ(list.position(PresetInfoList::Index(7, false)), 0);
    EXPECT_EQ(list.position(PresetInfoList::Index(9, true)), -1);
    EXPECT_EQ(list.nameByPresetIdx(PresetInfoList::Index(7, true)), QStringLiteral("User 7"));
    EXPECT_TRUE(list.nameByPresetIdx(PresetInfoList::Index(8, false)).isNull());
}

TEST(PresetInfoList, OnlyListsFoundByTheExactName)
{
    // Two entries are called Live; the lookup returns the first in list order, user preset 4,
    // packed as 256 + 4 = 260.
    const PresetInfoList list = listOf({entry(0, 0, "Stage"), entry(4, 1, "Live"), entry(5, 1, "Live")});
    EXPECT_EQ(list.presetIdxByName(QStringLiteral("Live")), 260);
    EXPECT_TRUE(list.contains(QStringLiteral("Stage")));
    EXPECT_FALSE(list.contains(QStringLiteral("stage")));
    try {
        list.presetIdxByName(QStringLiteral("live"));
        ADD_FAILURE() << "a name differing in case was found";
    } catch (const NameNotFound &e) {
        EXPECT_STREQ(e.what(), "Name not found \"live\".");
    }
    EXPECT_THROW(PresetInfoList().presetIdxByName(QStringLiteral("Stage")), NameNotFound);
}

TEST(PresetInfoList, ToBinaryGivesTheRecordsOfTheFirstComponentAsAdded)
{
    // Reserved bytes and padding vary between the records, so the output matches only if the list
    // keeps whole records instead of rebuilding them from number, flags and name.
    const QByteArray records = entryBytes(0, 0x00, "One", 0x11, '\x01') + entryBytes(1, 0x41, "Two", 0x22, '\x02')
        + entryBytes(2, 0x80, "Three");
    PresetInfoList list;
    const QList<tPresetInfo> parsed = tPresetInfo::listFromBytes(records);
    list.addComponent(parsed, 0);
    list.addComponent({entry(9, 0, "Other")}, 1);
    EXPECT_EQ(list.toBinary().size(), 78);
    EXPECT_EQ(list.toBinary(), records);
}

TEST(PresetInfoList, AddComponentCopiesRecordsFromAPointer)
{
    tPresetInfo records[3] = {entry(1, 0, "a"), entry(2, 0, "b"), entry(3, 1, "c")};
    PresetInfoList list;
    list.addComponent(records, 2, 0);
    records[0].setName(QStringLiteral("changed"));
    EXPECT_EQ(list.names(), (QStringList {QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(PresetInfoList, ComponentsAreReachedByPosition)
{
    PresetInfoList list;
    list.addComponent({entry(1, 0, "A"), entry(2, 0, "B")}, 4);
    list.addComponent({entry(1, 0, "A"), entry(3, 1, "C"), entry(4, 0, "D")}, 2);
    EXPECT_EQ(list.nComponents(), 2);
    EXPECT_EQ(list.freeSlots(), 2);
    EXPECT_EQ(list.size(), 2);
    EXPECT_EQ(list.sizeOnComponent(1), 3);
    EXPECT_EQ(list.namesOnComponent(1), (QStringList {QStringLiteral("A"), QStringLiteral("C"), QStringLiteral("D")}));
    // The position comes first, then the component: (1, 1) is C, a user preset with 256 + 3 = 259,
    // and (1, 0) is B with number 2.
    EXPECT_EQ(list.presetIdxOnComponent(1, 1), 259);
    EXPECT_EQ(list.presetIdxOnComponent(1, 0), 2);

    // Positions that do not exist give nothing instead of reading past the lists.
    EXPECT_EQ(list.sizeOnComponent(2), 0);
    EXPECT_TRUE(list.namesOnComponent(-1).isEmpty());
    EXPECT_EQ(list.presetIdxOnComponent(3, 1), -1);
    EXPECT_EQ(list.presetIdx(2), -1);
    EXPECT_TRUE(list.name(-1).isNull());
    EXPECT_TRUE(list.name(2).isNull());
}

// The free-slot counts that the components report in turn, and what the list makes of them.
TEST(PresetInfoList, FreeSlotsAreTheSmallestCountReported)
{
    const struct
    {
        QVector<int> reported;
        int freeSlots;
    } cases[] = {
        {{}, -1},
        {{3}, 3},
        {{3, 5}, 3},
        {{3, 5, 1}, 1},
        {{5, 0}, 0},
        // A component that did not tell leaves the count open for the next one.
        {{-1, 4}, 4},
        {{-1, -1, 2}, 2},
        {{-2, 0}, 0},
    };
    // The table follows one rule: a reported count replaces the stored one if it is smaller or if
    // the stored one is negative. So 3, 5, 1 ends at 1, and -1, -1, 2 ends at 2.
    for (const auto &c : cases) {
        PresetInfoList list;
        for (int reported : c.reported)
            list.addComponent({}, reported);
        EXPECT_EQ(list.freeSlots(), c.freeSlots)
            << ::testing::PrintToString(std::vector<int>(c.reported.begin(), c.reported.end()));
    }
}

TEST(PresetInfoList, MergingAppendsComponentListsInOrder)
{
    const PresetInfoList first = listOf({entry(1, 0, "Lead")}, 2);
    const PresetInfoList second = listOf({entry(1, 0, "Member"), entry(2, 0, "X")}, 1);
    const PresetInfoList merged(QVector<PresetInfoList> {first, second});
    EXPECT_TRUE(merged.isValid());
    EXPECT_EQ(merged.nComponents(), 2);
    EXPECT_EQ(merged.names(), QStringList {QStringLiteral("Lead")});
    EXPECT_EQ(merged.sizeOnComponent(1), 2);
    EXPECT_EQ(merged.freeSlots(), 1);

    // Merging no lists still gives a valid list of size 0, unlike default construction, but the
    // free slots stay at -1 because nothing was reported.
    const PresetInfoList none(QVector<PresetInfoList> {});
    EXPECT_TRUE(none.isValid());
    EXPECT_EQ(none.size(), 0);
    EXPECT_EQ(none.freeSlots(), -1);
    EXPECT_TRUE(none.isConsistent());

    // A list without components carries -1 into the result; a later list replaces a negative value.
    EXPECT_EQ(PresetInfoList(QVector<PresetInfoList> {first, PresetInfoList()}).freeSlots(), -1);
    EXPECT_EQ(PresetInfoList(QVector<PresetInfoList> {PresetInfoList(), first}).freeSlots(), 2);
}

TEST(PresetInfoList, CopiesAreIndependent)
{
    const PresetInfoList original = listOf({entry(1, 0, "A")});
    PresetInfoList copy = original;
    copy.addComponent({entry(2, 0, "B")}, 0);
    EXPECT_EQ(original.nComponents(), 1);
    EXPECT_EQ(copy.nComponents(), 2);
}

struct ConsistencyCase
{
    const char *what;
    QList<tPresetInfo> second;
    bool consistent;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to stay in the namespace of
// ConsistencyCase; failures then show the label.
void PrintTo(const ConsistencyCase &c, std::ostream *os)
{
    *os << c.what;
}

class PresetInfoListConsistency : public ::testing::TestWithParam<ConsistencyCase>
{
};

TEST_P(PresetInfoListConsistency, ComparesNumbersAndNamesPositionByPosition)
{
    PresetInfoList list;
    list.addComponent({entry(0, 0, "Flat"), entry(4, 1, "Show")}, 0);
    list.addComponent(GetParam().second, 1);
    EXPECT_EQ(list.isConsistent(), GetParam().consistent);
}

// Length, number and case-sensitive name decide the verdict. In flagsDiffer a factory preset faces
// a user preset and the list is still consistent, so the comparison is looser than the identity
// that presetIdx gives.
INSTANTIATE_TEST_SUITE_P(
    Cases, PresetInfoListConsistency,
    ::testing::Values(ConsistencyCase {"same", {entry(0, 0, "Flat"), entry(4, 1, "Show")}, true},
                      ConsistencyCase {"flagsDiffer", {entry(0, 1, "Flat"), entry(4, 0x80, "Show")}, true},
                      ConsistencyCase {"bytesBehindTheNameDiffer",
                                       {*tPresetInfo::fromBytes(entryBytes(0, 0, "Flat", 7, 'q')), entry(4, 1, "Show")},
                                       true},
                      ConsistencyCase {"shorter", {entry(0, 0, "Flat")}, false},
                      ConsistencyCase {
                          "longer", {entry(0, 0, "Flat"), entry(4, 1, "Show"), entry(5, 1, "More")}, false},
                      ConsistencyCase {"numberDiffers", {entry(0, 0, "Flat"), entry(5, 1, "Show")}, false},
                      ConsistencyCase {"nameDiffers", {entry(0, 0, "Flat"), entry(4, 1, "show")}, false}));

TEST(PresetInfoList, OneComponentOrNoneIsConsistent)
{
    // With fewer than two components there is nothing to compare, so even a list that is not valid
    // counts as consistent.
    EXPECT_TRUE(listOf({entry(0, 0, "Flat")}).isConsistent());
    EXPECT_TRUE(PresetInfoList().isConsistent());
}
