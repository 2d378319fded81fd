/*
 * Checks how a tree item address is built, read, compared, hashed and carried through Qt's queued
 * calls. Where one check fits many inputs, a table of cases feeds a parameterised test that runs
 * once per row; single behaviours have plain tests. Expected addresses are mostly given in text
 * form, such as "/device[0]/output[3]", so many tests lean on toString() being right. Relative
 * path parsing is tested twice: against a table run through three string types, and against a
 * regular expression reference on random paths.
 */
#include "preset/treeitemaddress.h"
#include "preset/tuvtags.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <stdexcept>

// GoogleTest finds this overload by argument-dependent lookup, so it has to sit in the namespace
// of the address type, outside the unnamed one below. The text form of an empty address is an
// empty string, which would be invisible in a failure message, hence the placeholder.
void PrintTo(const TreeItemAddress &address, std::ostream *os)
{
    *os << (address.isEmpty() ? "<empty>" : address.toString().toStdString());
}

// Used when a vector of levels is printed, as in the random path test, where levels() is compared
// directly rather than through the text form.
void PrintTo(const TreeItemAddress::Level &level, std::ostream *os)
{
    *os << level.tag.toStdString() << '[' << level.index << ']';
}

namespace {

// Shared by the derive tests and the isDescendantOf() tests, whose expected results depend on its
// three levels: device 0, output 3, gain 0.
const TreeItemAddress kOutput3Gain {"device", "output", 3, "gain"};

// The parse of a relative path done the plain way, with the regular expression, as the reference for child().
std::optional<QVector<TreeItemAddress::Level>> referenceChildLevels(const QString &path, int index)
{
    // The pattern is not anchored, so it may match in the middle of a part and the text around the
    // match is lost. Without the Unicode properties option \w and \d take ASCII characters alone.
    // Being static, it is compiled once for all the random rounds.
    static const QRegularExpression re(QStringLiteral("([\\w-]+)\\[(\\d+)\\]"));
    QVector<TreeItemAddress::Level> levels;
    // split() keeps empty parts: "a//b" gives "a", "" and "b", and an empty path gives one empty
    // part. The list of levels therefore has at least one entry, which the calls to last() below
    // rely on.
    for (const QString &part : path.split(QLatin1Char('/'))) {
        const QRegularExpressionMatch m = re.match(part);
        // A part without a match becomes a tag as a whole, brackets included: "eq[-1]" is the tag
        // "eq[-1]" with index 0. With a match, toInt() gives 0 for a number too large for int, so
        // "eq[2147483648]" becomes eq with index 0.
        if (m.hasMatch())
            levels.append({m.captured(1), m.captured(2).toInt()});
        else
            levels.append({part, 0});
    }
    // The last level takes its index from the argument, so a number of its own is refused unless
    // it is 0. "eq[0]" with index 5 gives eq[5], and "eq[1]" gives no result even with index 0. A
    // number beyond int has already become 0 and passes.
    if (levels.last().index != 0)
        return std::nullopt;
    levels.last().index = index;
    return levels;
}

// Turns the levels into a type that Qt can hash by itself, which gives the hash test an expected
// value computed without the address's own qHash().
QVector<QPair<QString, int>> asPairs(const TreeItemAddress &address)
{
    QVector<QPair<QString, int>> pairs;
    for (const TreeItemAddress::Level &level : address.levels())
        pairs.append({level.tag, level.index});
    return pairs;
}

} // namespace

// --- construction -------------------------------------------------------------------------------------------------

struct ConstructionCase
{
    const char *name;
    // A function rather than a finished address, so that the constructor under test runs inside
    // the test body and not while the table is being filled.
    std::function<TreeItemAddress()> make;
    const char *text;
};

// Makes GoogleTest show the case by its name; without an overload it would fall back to dumping
// the bytes of the struct.
void PrintTo(const ConstructionCase &c, std::ostream *os)
{
    *os << c.name;
}

class TreeItemAddressConstruction : public ::testing::TestWithParam<ConstructionCase>
{
};

TEST_P(TreeItemAddressConstruction, BuildsTheLevelsLeftToRight)
{
    EXPECT_EQ(GetParam().make().toString(), QString::fromLatin1(GetParam().text));
}

// The rows fix how the argument list is read: a tag adds a level with index 0, an integer sets the
// index of the level before it, and an address adds all its levels. So {base, 4} with base
// /device[0]/output[1] gives /device[0]/output[4], and an integer in first place has no level to
// number and is ignored.
const ConstructionCase kTreeItemAddressConstructionCases[] = {
    {"Default", [] { return TreeItemAddress(); }, ""},
    {"TagsAndIndex",
     [] {
         return TreeItemAddress {"device", "output", 2};
     },
     "/device[0]/output[2]"},
    {"IndexInTheMiddle",
     [] {
         return TreeItemAddress {"device", 1, "input"};
     },
     "/device[1]/input[0]"},
    {"BaseThenTagsAndIndex",
     [] {
         const TreeItemAddress base {"device", "output", 1};
         return TreeItemAddress {base, "eq", 3, "gain"};
     },
     "/device[0]/output[1]/eq[3]/gain[0]"},
    {"IndexAfterAnAddressRenumbersItsLastLevel",
     [] {
         const TreeItemAddress base {"device", "output", 1};
         return TreeItemAddress {base, 4};
     },
     "/device[0]/output[4]"},
    {"TwoAddresses",
     [] {
         const TreeItemAddress a {"device", 2};
         const TreeItemAddress b {"eq", 5, "gain"};
         return TreeItemAddress {a, b};
     },
     "/device[2]/eq[5]/gain[0]"},
    {"EmptyAddressAddsNothing",
     [] {
         return TreeItemAddress {TreeItemAddress(), "device"};
     },
     "/device[0]"},
    {"TagKinds",
     [] {
         return TreeItemAddress {QStringLiteral("device"), TuvTags::Output, 7, "band-peaklimiter"};
     },
     "/device[0]/output[7]/band-peaklimiter[0]"},
    {"NegativeIndex",
     [] {
         return TreeItemAddress {"device", -1};
     },
     "/device[-1]"},
    {"LeadingIndexIsDropped",
     [] {
         return TreeItemAddress {3, "device"};
     },
     "/device[0]"},
};

INSTANTIATE_TEST_SUITE_P(TreeItemAddress, TreeItemAddressConstruction,
                         ::testing::ValuesIn(kTreeItemAddressConstructionCases));

TEST(TreeItemAddress, LevelAccessorsReadTheLevelsInOrder)
{
    const TreeItemAddress a {"device", 1, "output", 3, "gain"};
    ASSERT_EQ(a.levelCount(), 3);
    EXPECT_EQ(a.tagAt(1), QStringLiteral("output"));
    EXPECT_EQ(a.indexAt(1), 3);
    EXPECT_EQ(a.firstTag(), QStringLiteral("device"));
    EXPECT_EQ(a.firstIndex(), 1);
    EXPECT_EQ(a.lastTag(), QStringLiteral("gain"));
    EXPECT_EQ(a.lastIndex(), 0);
    // Outside the levels: an empty tag, index 0.
    EXPECT_TRUE(a.tagAt(3).isEmpty());
    // Levels are counted from 0, so with three levels 3 is the first position past the end and -1
    // lies before the start; neither may fail.
    EXPECT_TRUE(a.tagAt(-1).isEmpty());
    EXPECT_EQ(a.indexAt(3), 0);
    EXPECT_TRUE(TreeItemAddress().lastTag().isEmpty());
}

TEST(TreeItemAddress, TextFormGivesEveryLevelItsIndex)
{
    EXPECT_EQ(TreeItemAddress().toString(), QString());
    // The extra parentheses are needed because the preprocessor does not treat braces as grouping
    // and would split the macro arguments at the commas inside them.
    EXPECT_EQ((TreeItemAddress {"device", "output", 1, "eq", 3, "gain"}.toString()),
              QStringLiteral("/device[0]/output[1]/eq[3]/gain[0]"));
    // The smallest int is written as a subtraction because 2147483648 alone does not fit an int,
    // and negating it would yield a wider type.
    EXPECT_EQ((TreeItemAddress {"x", -2147483647 - 1}.toString()), QStringLiteral("/x[-2147483648]"));
}

// --- child() ------------------------------------------------------------------------------------------------------

struct ChildCase
{
    const char *name;
    // Held as QString so that one row can be converted to each of the string types that child() is
    // tested with.
    QString path;
    int index;
    const char *appended; // text form of the levels appended to device[0]; nullptr when child() throws
};

void PrintTo(const ChildCase &c, std::ostream *os)
{
    *os << c.name;
}

class TreeItemAddressChild : public ::testing::TestWithParam<ChildCase>
{
protected:
    const TreeItemAddress base {"device"};

    // Takes the call as a function so that an exception is raised inside the try block here. The
    // three tests below differ just in the string type they pass and share these expectations.
    void check(const std::function<TreeItemAddress()> &call) const
    {
        const ChildCase &c = GetParam();
        if (!c.appended) {
            try {
                call();
                // Reached when child() returns although the row expects a throw. Without it such a
                // row would pass unnoticed.
                ADD_FAILURE() << "no exception";
            } catch (const std::invalid_argument &e) {
                // The message is compared in full, so changing its wording breaks this test. An
                // exception of another type is not caught here and is reported by GoogleTest as a
                // failure.
                EXPECT_STREQ(e.what(), "Last tag must not have a number.");
            }
            return;
        }
        const TreeItemAddress result = call();
        EXPECT_EQ(result.toString(), QStringLiteral("/device[0]") + QString::fromUtf8(c.appended));
        EXPECT_TRUE(result.isDescendantOf(base));
    }
};

TEST_P(TreeItemAddressChild, FromQString)
{
    check([this] { return base.child(GetParam().path, GetParam().index); });
}

TEST_P(TreeItemAddressChild, FromLatin1View)
{
    const QByteArray latin1 = GetParam().path.toLatin1();
    // toLatin1() cannot represent characters beyond U+00FF. The round trip stops a row with such a
    // character from being tested with a path other than the one it states.
    ASSERT_EQ(QString::fromLatin1(latin1), GetParam().path) << "every case must be Latin-1";
    // QLatin1String does not own its characters, so the byte array is kept in a local variable
    // that outlives the call.
    check([&] { return base.child(QLatin1String(latin1), GetParam().index); });
}

TEST_P(TreeItemAddressChild, FromUtf8Literal)
{
    const QByteArray utf8 = GetParam().path.toUtf8();
    // The pointer stays valid because the byte array lives until the end of the test; constData()
    // is null-terminated, as a plain C string must be.
    check([&] { return base.child(utf8.constData(), GetParam().index); });
}

// Each row runs through all three string types, so its path must stay within Latin-1. In
// "a[b]c[3]/gain" the a and b are not followed by a bracketed number, so the match is c[3] and the
// rest of the part is dropped. In "/device[0]/gain[0]" the leading slash yields an empty first
// tag, which is why the text form does not read back as the same address.
const ChildCase kTreeItemAddressChildCases[] = {
    {"NumberedThenPlain", "eq[2]/gain", 0, "/eq[2]/gain[0]"},
    {"IndexGoesToTheLastLevel", "eq", 5, "/eq[5]"},
    {"LastLevelNumberedZero", "eq[0]", 5, "/eq[5]"},
    {"LastLevelNumberedNonZero", "eq[1]", 0, nullptr},
    {"LastLevelNumberedNonZeroWithIndex", "eq[2]/x[3]", 7, nullptr},
    {"EmptyPath", "", 3, "/[3]"},
    {"EmptyPartBetweenSlashes", "a//b", 0, "/a[0]/[0]/b[0]"},
    {"LeadingSlash", "/gain", 0, "/[0]/gain[0]"},
    {"TrailingSlash", "gain/", 1, "/gain[0]/[1]"},
    {"TextAroundThePattern", "x.eq[2]y/gain", 0, "/eq[2]/gain[0]"},
    {"FirstMatchCounts", "eq[2][3]/a[4]b[5]/gain", 0, "/eq[2]/a[4]/gain[0]"},
    {"NonDigitIndexFallsToTheNextRun", "a[b]c[3]/gain", 0, "/c[3]/gain[0]"},
    {"HyphenAndUnderscoreInTags", "band-peaklimiter[1]/n_units", 0, "/band-peaklimiter[1]/n_units[0]"},
    {"NegativeNumberIsNoIndex", "eq[-1]/gain", 0, "/eq[-1][0]/gain[0]"},
    {"EmptyBrackets", "eq[]/gain", 0, "/eq[][0]/gain[0]"},
    {"BlankInBrackets", "eq[ 2]/gain", 0, "/eq[ 2][0]/gain[0]"},
    {"NoTagBeforeBrackets", "[5]/gain", 0, "/[5][0]/gain[0]"},
    {"LeadingZeros", "eq[007]/gain", 0, "/eq[7]/gain[0]"},
    {"LargestInt", "eq[2147483647]/gain", 0, "/eq[2147483647]/gain[0]"},
    {"BeyondInt", "eq[2147483648]/gain", 0, "/eq[0]/gain[0]"},
    {"FarBeyondInt", "eq[99999999999]/gain", 0, "/eq[0]/gain[0]"},
    {"BeyondIntAsLastLevel", "eq[99999999999]", 4, "/eq[4]"},
    {"NonAsciiIsNoTagCharacter", QStringLiteral("\u00e9q-x[2]/gain"), 0, "/q-x[2]/gain[0]"},
    {"NonAsciiDigitIsNoDigit", QStringLiteral("eq[\u00b2]/gain"), 0, "/eq[\u00b2][0]/gain[0]"},
    {"NonAsciiTagWithoutNumber", QStringLiteral("gr\u00fc\u00dfe"), 1, "/gr\u00fc\u00dfe[1]"},
    {"TextFormIsNotReadBack", "/device[0]/gain[0]", 2, "/[0]/device[0]/gain[2]"},
    {"TextFormWithNumberedLastLevel", "/device[0]/gain[1]", 0, nullptr},
    {"NegativeIndexArgument", "eq", -1, "/eq[-1]"},
};

INSTANTIATE_TEST_SUITE_P(TreeItemAddress, TreeItemAddressChild, ::testing::ValuesIn(kTreeItemAddressChildCases));

TEST(TreeItemAddress, ChildOfTheEmptyAddressStartsAtThePath)
{
    EXPECT_EQ(TreeItemAddress().child(QStringLiteral("device/output"), 2), (TreeItemAddress {"device", "output", 2}));
    // Called without an index, child() gives the last level index 0.
    EXPECT_EQ(TreeItemAddress().child(TuvTags::Device), (TreeItemAddress {"device"}));
}

// Random paths over the characters that matter to the pattern, compared with the regular expression itself.
TEST(TreeItemAddress, ChildAgreesWithTheRegularExpressionOnRandomPaths)
{
    // Besides ASCII it holds a letter and a digit from outside it, é and the Arabic-Indic three. A
    // parser that used Unicode-aware character tests would accept them and differ from the
    // pattern.
    const QString alphabet = QStringLiteral("ab_-Z09[]/.x \u00e9\u0663");
    // The fixed seed gives the same paths on each run, so a failure can be reproduced.
    QRandomGenerator rng(20240611);
    const TreeItemAddress base {"device", 2};
    for (int round = 0; round < 20000; ++round) {
        QString path;
        // The upper bound is exclusive: lengths run from 0 to 13, which includes the empty path.
        // The index below likewise runs from -2 to 4.
        const int length = rng.bounded(14);
        for (int i = 0; i < length; ++i)
            path += alphabet.at(rng.bounded(alphabet.size()));
        const int index = rng.bounded(-2, 5);
        // Adds the path to any failure reported in this round; the assertions alone would not show
        // which input caused it.
        SCOPED_TRACE(path.toStdString());

        const auto expected = referenceChildLevels(path, index);
        // Both directions are checked: returning where the reference refuses fails, and so does
        // throwing where the reference has levels. The has_value() assertion must come first,
        // since it leaves the test before an empty optional is dereferenced.
        try {
            const TreeItemAddress result = base.child(path, index);
            ASSERT_TRUE(expected.has_value()) << result.toString().toStdString();
            ASSERT_EQ(result.levels(), base.levels() + *expected);
        } catch (const std::invalid_argument &) {
            ASSERT_FALSE(expected.has_value());
        }
    }
}

// --- operations ---------------------------------------------------------------------------------------------------

TEST(TreeItemAddress, DescendantAppendsAllLevels)
{
    const TreeItemAddress relative {"eq", 2, "gain"};
    EXPECT_EQ((TreeItemAddress {"device", "output", 1}.descendant(relative)),
              (TreeItemAddress {"device", "output", 1, "eq", 2, "gain"}));
    // The empty address is neutral on either side of descendant().
    EXPECT_EQ(TreeItemAddress().descendant(relative), relative);
    EXPECT_EQ(relative.descendant(TreeItemAddress()), relative);
}

struct DeriveCase
{
    const char *name;
    std::function<TreeItemAddress(const TreeItemAddress &)> derive;
    const char *text;
};

void PrintTo(const DeriveCase &c, std::ostream *os)
{
    *os << c.name;
}

class TreeItemAddressDerive : public ::testing::TestWithParam<DeriveCase>
{
};

TEST_P(TreeItemAddressDerive, GivesANewAddressAndLeavesThisOne)
{
    // The derive function gets this local address, and its text is compared again afterwards to
    // show that deriving did not alter it.
    const TreeItemAddress original = kOutput3Gain;
    EXPECT_EQ(GetParam().derive(original).toString(), QString::fromLatin1(GetParam().text));
    EXPECT_EQ(original.toString(), QStringLiteral("/device[0]/output[3]/gain[0]"));
}

// relativeFromLevel(n) drops the first n levels and upToLevel(n) keeps them, so joining both
// results for the same n restores the address. Values out of range are clamped: with three levels,
// relativeFromLevel(9) is empty and upToLevel(5) is the whole address. sibling() replaces the last
// index, so output[3] becomes output[5].
const DeriveCase kTreeItemAddressDeriveCases[] = {
    {"Parent", [](const TreeItemAddress &a) { return a.parent(); }, "/device[0]/output[3]"},
    {"ParentOfOneLevel", [](const TreeItemAddress &a) { return a.upToLevel(1).parent(); }, ""},
    {"ParentOfEmptyIsEmpty", [](const TreeItemAddress &) { return TreeItemAddress().parent(); }, ""},
    {"Sibling", [](const TreeItemAddress &a) { return a.parent().sibling(5); }, "/device[0]/output[5]"},
    {"SiblingOfEmptyIsEmpty", [](const TreeItemAddress &) { return TreeItemAddress().sibling(2); }, ""},
    {"RelativeFromLevel0", [](const TreeItemAddress &a) { return a.relativeFromLevel(0); },
     "/device[0]/output[3]/gain[0]"},
    {"RelativeFromLevel1", [](const TreeItemAddress &a) { return a.relativeFromLevel(1); }, "/output[3]/gain[0]"},
    {"RelativeFromLastLevel", [](const TreeItemAddress &a) { return a.relativeFromLevel(3); }, ""},
    {"RelativeFromBeyond", [](const TreeItemAddress &a) { return a.relativeFromLevel(9); }, ""},
    {"RelativeFromNegative", [](const TreeItemAddress &a) { return a.relativeFromLevel(-1); },
     "/device[0]/output[3]/gain[0]"},
    {"UpToLevel0", [](const TreeItemAddress &a) { return a.upToLevel(0); }, ""},
    {"UpToLevel2", [](const TreeItemAddress &a) { return a.upToLevel(2); }, "/device[0]/output[3]"},
    {"UpToAllLevels", [](const TreeItemAddress &a) { return a.upToLevel(3); }, "/device[0]/output[3]/gain[0]"},
    {"UpToBeyond", [](const TreeItemAddress &a) { return a.upToLevel(5); }, "/device[0]/output[3]/gain[0]"},
    {"UpToNegative", [](const TreeItemAddress &a) { return a.upToLevel(-1); }, ""},
    {"RelativeThenDescendantRebuilds",
     [](const TreeItemAddress &a) { return a.upToLevel(1).descendant(a.relativeFromLevel(1)); },
     "/device[0]/output[3]/gain[0]"},
};

INSTANTIATE_TEST_SUITE_P(TreeItemAddress, TreeItemAddressDerive, ::testing::ValuesIn(kTreeItemAddressDeriveCases));

TEST(TreeItemAddress, PositionOfGivesTheIndexOfTheFirstLevelWithTheTag)
{
    const TreeItemAddress a {"device", "output", 3, "eq", 2, "output", 9};
    // The result is the number attached to the level, not its place in the address: output stands
    // at place 1 but yields 3. The second output, numbered 9, is not reached.
    EXPECT_EQ(a.positionOf(QStringLiteral("output")), 3);
    EXPECT_EQ(a.positionOf(TuvTags::Eq), 2);
    EXPECT_EQ(a.positionOf(TuvTags::Input), -1);
    EXPECT_EQ(a.positionOf(QStringLiteral("Output")), -1); // tags are case-sensitive
    EXPECT_EQ(TreeItemAddress().positionOf(TuvTags::Device), -1);
    EXPECT_TRUE(a.contains(TuvTags::Device));
    EXPECT_TRUE(a.contains(QStringLiteral("eq")));
    EXPECT_FALSE(a.contains(TuvTags::Input));
    EXPECT_FALSE(a.contains(QString()));
}

// contains() asks for the tag alone: a level numbered -1 or lower still has its tag.
TEST(TreeItemAddress, ContainsFindsTagsOfNegativelyNumberedLevels)
{
    const TreeItemAddress a {"device", "output", -1, "eq", -7};
    EXPECT_TRUE(a.contains(TuvTags::Output));
    EXPECT_TRUE(a.contains(QStringLiteral("eq")));
    // Here -1 is the level's own index, the same value that positionOf() gives for an absent tag.
    // Only contains() tells the two apart.
    EXPECT_EQ(a.positionOf(TuvTags::Output), -1);
    EXPECT_EQ(a.positionOf(TuvTags::Eq), -7);
}

struct DescendantCase
{
    const char *name;
    TreeItemAddress other;
    bool descendant;
};

void PrintTo(const DescendantCase &c, std::ostream *os)
{
    *os << c.name;
}

class TreeItemAddressIsDescendantOf : public ::testing::TestWithParam<DescendantCase>
{
};

// The comparison runs from the first level on, so an address counts as a descendant of itself and
// of the empty address. A matching tail such as output[3]/gain[0] is not enough, and a longer
// address cannot be an ancestor.
TEST_P(TreeItemAddressIsDescendantOf, ComparesTheLeadingLevels)
{
    EXPECT_EQ(kOutput3Gain.isDescendantOf(GetParam().other), GetParam().descendant);
}

INSTANTIATE_TEST_SUITE_P(TreeItemAddress, TreeItemAddressIsDescendantOf,
                         ::testing::Values(DescendantCase {"Parent", {"device", "output", 3}, true},
                                           DescendantCase {"Itself", kOutput3Gain, true},
                                           DescendantCase {"Empty", {}, true},
                                           DescendantCase {"OtherIndex", {"device", "output", 2}, false},
                                           DescendantCase {"OtherTag", {"device", "input", 3}, false},
                                           DescendantCase {"Longer", {kOutput3Gain, "x"}, false},
                                           DescendantCase {"NotAPrefix", {"output", 3, "gain"}, false}));

// --- equality and hash --------------------------------------------------------------------------------------------

struct EqualityCase
{
    const char *name;
    TreeItemAddress a;
    TreeItemAddress b;
    bool equal;
};

void PrintTo(const EqualityCase &c, std::ostream *os)
{
    *os << c.name;
}

class TreeItemAddressEquality : public ::testing::TestWithParam<EqualityCase>
{
};

TEST_P(TreeItemAddressEquality, ComparesTagsAndIndicesAtEveryLevel)
{
    const EqualityCase &c = GetParam();
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
    // Compared in both orders because a prefix case could otherwise pass in one direction and fail
    // in the other.
    EXPECT_EQ(c.b == c.a, c.equal);
    // Hashes are compared for equal addresses alone. Unequal ones may share a hash, so nothing is
    // asked of them here.
    if (c.equal) {
        EXPECT_EQ(qHash(c.a), qHash(c.b));
        EXPECT_EQ(qHash(c.a, 77), qHash(c.b, 77));
    }
}

const EqualityCase kTreeItemAddressEqualityCases[] = {
    {"SameLevels", {"device", "output", 1}, {"device", "output", 1}, true},
    {"BuiltDifferently",
     {"device", "output", 1, "gain"},
     TreeItemAddress {"device", "output", 1}.child(QStringLiteral("gain")),
     true},
    {"BothEmpty", {}, {}, true},
    {"OtherIndex", {"device", "output", 1}, {"device", "output", 2}, false},
    {"OtherTag", {"device", "output", 1}, {"device", "input", 1}, false},
    {"CaseOfTag", {"device", "output"}, {"device", "Output"}, false},
    {"Prefix", {"device", "output"}, {"device"}, false},
    {"EmptyAgainstOneLevel", {}, {"device"}, false},
};

INSTANTIATE_TEST_SUITE_P(TreeItemAddress, TreeItemAddressEquality, ::testing::ValuesIn(kTreeItemAddressEqualityCases));

TEST(TreeItemAddress, HashIsTheRangeHashOfTheTagIndexPairs)
{
    // Includes the edges of the data: no levels, an empty tag with a negative index, and a tag
    // outside ASCII with the largest int.
    const QVector<TreeItemAddress> addresses {{},
                                              {"device"},
                                              {"device", "output", 3, "gain"},
                                              {"matrix", "input", 1, "output", 2, "matrix"},
                                              {"", -1},
                                              {QStringLiteral("gr\u00fc\u00dfe"), 2147483647}};
    for (uint seed : {0u, 1u, 0xdeadbeefu}) {
        for (const TreeItemAddress &a : addresses) {
            const QVector<QPair<QString, int>> pairs = asPairs(a);
            // Pins the exact hash value, not just its consistency: the hash must combine tag and
            // index of each level in the way Qt hashes a range of pairs, starting from the seed.
            EXPECT_EQ(qHash(a, seed), qHashRange(pairs.cbegin(), pairs.cend(), seed)) << a.toString().toStdString();
        }
    }
    // With no levels there is nothing to mix in, so the seed comes back unchanged.
    EXPECT_EQ(qHash(TreeItemAddress(), 12345u), 12345u);
}

TEST(TreeItemAddress, HashSeparatesIndicesOfOneTag)
{
    // A set drops repeated values, so a size of 64 means that no two of the indices 0 to 63
    // produced the same hash.
    QSet<uint> hashes;
    for (int i = 0; i < 64; ++i)
        hashes.insert(qHash(TreeItemAddress {"device", "output", i, "gain"}));
    EXPECT_EQ(hashes.size(), 64);
}

TEST(TreeItemAddress, WorksAsAHashKey)
{
    QHash<TreeItemAddress, int> hash;
    for (int o = 0; o < 8; ++o) {
        for (int e = 0; e < 16; ++e)
            hash.insert(TreeItemAddress {"device", "output", o, "eq", e, "gain"}, o * 100 + e);
    }
    // 8 outputs times 16 eq levels. Keys wrongly taken as equal would overwrite each other and
    // leave fewer entries.
    ASSERT_EQ(hash.size(), 128);
    // The key is built through child() and not like the inserted ones, so the lookup depends on
    // equal levels giving equal hashes. Output 5 and eq 11 were stored as 5 * 100 + 11 = 511.
    const TreeItemAddress key = TreeItemAddress {"device", "output", 5}.child(QStringLiteral("eq[11]/gain"));
    EXPECT_EQ(hash.value(key, -1), 511);
    EXPECT_FALSE(hash.contains(TreeItemAddress {"device", "output", 5, "eq", 11}));
}

// --- meta-type ----------------------------------------------------------------------------------------------------

class AddressReceiver : public QObject
{
    Q_OBJECT
public slots:
    // Being a slot, it can be invoked by name through the meta-object, which is how the queued
    // call below reaches it.
    void take(const TreeItemAddress &address) { received.append(address); }

public:
    QVector<TreeItemAddress> received;
};

TEST(TreeItemAddress, TravelsInQueuedCallsUnderItsTypeName)
{
    // Looking up an unregistered name gives no valid id, so this holds only if the type is
    // registered under exactly this spelling.
    EXPECT_EQ(QMetaType::type("TreeItemAddress"), qMetaTypeId<TreeItemAddress>());

    AddressReceiver receiver;
    const TreeItemAddress address {"device", "output", 2, "gain"};
    // A queued call stores a copy of its argument until delivery and needs the registered
    // meta-type to make it.
    ASSERT_TRUE(QMetaObject::invokeMethod(&receiver, "take", Qt::QueuedConnection, Q_ARG(TreeItemAddress, address)));
    // Nothing may arrive before events are processed; otherwise the call would have been direct
    // and the stored copy would go untested.
    EXPECT_TRUE(receiver.received.isEmpty());
    QCoreApplication::processEvents();
    ASSERT_EQ(receiver.received.size(), 1);
    EXPECT_EQ(receiver.received.first(), address);

    const QVariant v = QVariant::fromValue(address);
    EXPECT_STREQ(v.typeName(), "TreeItemAddress");
    EXPECT_EQ(v.value<TreeItemAddress>(), address);
}

#include "test_treeitemaddress.moc"
