/*
 * Checks how a TreeItemBatchAddress collects address patterns and decides whether an address
 * matches one of them. Patterns are compared through their text form, in which a wildcard index
 * shows as -1 and an omitted one as 0. The tests build batches from initializer lists and with the
 * append operator, and a table of batch, address and answer then drives contains().
 */
#include "preset/treeitembatchaddress.h"
#include "preset/tuvtags.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// The list keeps the stored order and duplicates, so one comparison checks both.
QStringList patternTexts(const TreeItemBatchAddress &batch)
{
    QStringList texts;
    for (const TreeItemAddress &pattern : batch.patterns())
        texts << pattern.toString();
    return texts;
}

// Has to precede the namespace-scope batches that use it, because dynamic initialisation inside
// one translation unit follows the order of definition.
const TreeItemBatchAddress::Wildcard any;

} // namespace

TEST(TreeItemBatchAddress, DefaultHoldsNoPatterns)
{
    const TreeItemBatchAddress batch;
    EXPECT_TRUE(batch.isEmpty());
    // Without a pattern even the empty address is not contained; it takes an empty pattern to
    // match it.
    EXPECT_FALSE(batch.contains(TreeItemAddress()));
    EXPECT_FALSE(batch.contains(TreeItemAddress {"device"}));
}

TEST(TreeItemBatchAddress, InitializerListBuildsOnePatternWithWildcards)
{
    const TreeItemAddress device {"device", 1};
    // Read left to right into one pattern: an address brings its own levels, a tag opens a level
    // with index 0, and a marker sets the preceding level's index to -1.
    const TreeItemBatchAddress batch {device, TuvTags::Output, any, QStringLiteral("eq"), any, "active"};
    EXPECT_EQ(patternTexts(batch), QStringList {QStringLiteral("/device[1]/output[-1]/eq[-1]/active[0]")});

    const TreeItemBatchAddress numbered {"device", "output", 2, "eq", any};
    EXPECT_EQ(patternTexts(numbered), QStringList {QStringLiteral("/device[0]/output[2]/eq[-1]")});

    // A marker after an address turns its last level into a wildcard.
    const TreeItemBatchAddress afterAddress {TreeItemAddress {"device", "input", 3}, any};
    EXPECT_EQ(patternTexts(afterAddress), QStringList {QStringLiteral("/device[0]/input[-1]")});
}

TEST(TreeItemBatchAddress, AppendingKeepsOrderAndDuplicates)
{
    const TreeItemAddress gain {"device", "output", 0, "gain"};
    const TreeItemAddress mute {"device", "output", 1, "mute"};
    TreeItemBatchAddress other {"device", "input", any};
    other << gain;

    TreeItemBatchAddress batch;
    // Appending a batch adds its two patterns at the end, so gain occurs three times among five.
    TreeItemBatchAddress &chained = batch << gain << mute << gain << other;
    EXPECT_EQ(&chained, &batch);
    EXPECT_EQ(
        patternTexts(batch),
        (QStringList {QStringLiteral("/device[0]/output[0]/gain[0]"), QStringLiteral("/device[0]/output[1]/mute[0]"),
                      QStringLiteral("/device[0]/output[0]/gain[0]"), QStringLiteral("/device[0]/input[-1]"),
                      QStringLiteral("/device[0]/output[0]/gain[0]")}));
    // The appended batch keeps its own patterns.
    EXPECT_EQ(other.patterns().size(), 2);
}

TEST(TreeItemBatchAddress, CopiesAreIndependent)
{
    TreeItemBatchAddress a {"device"};
    const TreeItemBatchAddress b = a;
    a << TreeItemAddress {"x"};
    EXPECT_EQ(a.patterns().size(), 2);
    EXPECT_EQ(patternTexts(b), QStringList {QStringLiteral("/device[0]")});
}

struct ContainsCase
{
    const char *name;
    TreeItemBatchAddress batch;
    TreeItemAddress address;
    bool contained;
};

// GoogleTest finds this by argument-dependent lookup, so it has to share the namespace of
// ContainsCase.
void PrintTo(const ContainsCase &c, std::ostream *os)
{
    *os << c.name;
}

class TreeItemBatchAddressContains : public ::testing::TestWithParam<ContainsCase>
{
};

TEST_P(TreeItemBatchAddressContains, MatchesLevelByLevel)
{
    EXPECT_EQ(GetParam().batch.contains(GetParam().address), GetParam().contained);
}

const TreeItemBatchAddress kEveryOutput {"device", "output", any};

// A match needs the same number of levels and the same tags, and one matching pattern is enough.
// Index -1 in a pattern accepts 7, 0 and -5, whereas -2 accepts only -2. In the last case but one,
// device/output[1] differs from the first pattern in tag and from the second in length.
const ContainsCase kTreeItemBatchAddressContainsCases[] = {
    {"WildcardMatchesAnyIndex", kEveryOutput, {"device", "output", 7}, true},
    {"WildcardMatchesIndexZero", kEveryOutput, {"device", "output"}, true},
    {"WildcardMatchesNegativeIndex", kEveryOutput, {"device", "output", -5}, true},
    {"ShorterAddress", kEveryOutput, {"device"}, false},
    {"LongerAddress", kEveryOutput, {"device", "output", 7, "gain"}, false},
    {"OtherTagUnderWildcard", kEveryOutput, {"device", "input", 7}, false},
    {"OtherTagAboveWildcard", kEveryOutput, {"devices", "output", 7}, false},
    {"ConcreteIndexMustBeEqual", {"device", "output", 2}, {"device", "output", 3}, false},
    {"ConcreteIndexEqual", {"device", "output", 2}, {"device", "output", 2}, true},
    {"OnlyMinusOneIsAWildcard", {"device", "output", -2}, {"device", "output", 3}, false},
    {"NegativeIndexMatchesItself", {"device", "output", -2}, {"device", "output", -2}, true},
    {"WildcardInTheMiddle", {"device", "output", any, "eq", 3, "gain"}, {"device", "output", 4, "eq", 3, "gain"}, true},
    {"WildcardInTheMiddleOtherEq",
     {"device", "output", any, "eq", 3, "gain"},
     {"device", "output", 4, "eq", 2, "gain"},
     false},
    {"SecondPatternMatches",
     TreeItemBatchAddress {"device", "input", any} << TreeItemAddress {"device", "output", 1, "gain"},
     {"device", "output", 1, "gain"},
     true},
    {"NoPatternOfThatLength",
     TreeItemBatchAddress {"device", "input", any} << TreeItemAddress {"device", "output", 1, "gain"},
     {"device", "output", 1},
     false},
    {"EmptyPatternMatchesEmptyAddress", TreeItemBatchAddress {TreeItemAddress()}, {}, true},
};

INSTANTIATE_TEST_SUITE_P(TreeItemBatchAddress, TreeItemBatchAddressContains,
                         ::testing::ValuesIn(kTreeItemBatchAddressContainsCases));
