/*
 * Exercises a grid of crosspoints, RoutingMatrix, and the value type RoutingItem that each
 * crosspoint holds: on/off state, exclusion from delay, gain and delay. The first part pins down
 * when an item reports a change and when two items count as equal. The later parts set matrix
 * dimensions first, then write through setData or the single-field setters and watch entryChanged
 * with a QSignalSpy. Spies are created after the preparing writes, so their counts cover only the
 * step under test. The remaining tests cover resizing, tree addresses, reading by address, cloning
 * and copying state.
 */
#include "preset/routingmatrix.h"
#include "preset/tuvtags.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Takes the flags first and the numbers last, whereas RoutingMatrix::setData takes gain and delay
// before the flags. An expected item for setData(i, o, -6.0, 0.003, true, false) is therefore
// makeItem(true, false, -6.0, 0.003).
RoutingItem makeItem(bool on, bool exclude, double gain, double delay)
{
    RoutingItem item;
    item.setOnOffState(on);
    item.setExcludeFromDelay(exclude);
    item.setGain(gain);
    item.setDelay(delay);
    return item;
}

// Compares exactly and not with the fuzzy operator==, so a leftover gain of 1e-20 or a NaN would
// not pass as default.
bool isDefault(const RoutingItem &item)
{
    return !item.onOffState() && !item.excludeFromDelay() && item.gain() == 0.0 && item.delay() == 0.0;
}

// Slices the spy down to a plain list with one inner list of arguments per emission, in emission
// order. That lets EXPECT_EQ check count, order and arguments in one comparison.
QList<QList<QVariant>> entries(const QSignalSpy &spy)
{
    return QList<QList<QVariant>>(spy);
}

// Builds the argument list that one entryChanged emission is expected to carry, input before
// output.
QList<QVariant> entry(int input, int output)
{
    return {input, output};
}

// Valid inputs are 0 to 1 and valid outputs 0 to 2. The two counts differ so that a mix-up of
// input and output does not go unnoticed: (1, 2) exists, (2, 1) does not.
class RoutingMatrixFixture : public ::testing::Test
{
protected:
    RoutingMatrixFixture() { matrix.setDimensions(2, 3); }

    RoutingMatrix matrix;
};

} // namespace

// --- RoutingItem --------------------------------------------------------------------------------------------------

TEST(RoutingItem, DefaultIsOffNotExcludedAtZero)
{
    EXPECT_TRUE(isDefault(RoutingItem()));
}

// Each setter is tried first with the default, then with a new value, then with that value again,
// so only the middle call may return true.
TEST(RoutingItem, SettersTellWhetherTheValueChanged)
{
    RoutingItem item;
    EXPECT_FALSE(item.setGain(0.0));
    EXPECT_TRUE(item.setGain(-6.5));
    EXPECT_FALSE(item.setGain(-6.5));
    EXPECT_EQ(item.gain(), -6.5);
    EXPECT_FALSE(item.setDelay(0.0));
    EXPECT_TRUE(item.setDelay(0.002));
    EXPECT_FALSE(item.setDelay(0.002));
    EXPECT_EQ(item.delay(), 0.002);
    EXPECT_FALSE(item.setOnOffState(false));
    EXPECT_TRUE(item.setOnOffState(true));
    EXPECT_FALSE(item.setOnOffState(true));
    EXPECT_FALSE(item.setExcludeFromDelay(false));
    EXPECT_TRUE(item.setExcludeFromDelay(true));
    EXPECT_FALSE(item.setExcludeFromDelay(true));
    EXPECT_TRUE(item.onOffState());
    EXPECT_TRUE(item.excludeFromDelay());
}

// NaN compares unequal even to itself, so storing it twice reports a change twice. Code that
// reacts to a true result has to expect this repetition.
TEST(RoutingItem, NanAlwaysCountsAsAChange)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    RoutingItem item;
    EXPECT_TRUE(item.setGain(nan));
    EXPECT_TRUE(item.setGain(nan));
    EXPECT_TRUE(std::isnan(item.gain()));
    EXPECT_TRUE(item.setGain(1.0));
    EXPECT_TRUE(item.setDelay(nan));
    EXPECT_TRUE(item.setDelay(nan));
}

// One row of the equality table. The expected result is checked in both directions and also
// through operator!=.
struct ItemEqualityCase
{
    const char *name;
    RoutingItem a;
    RoutingItem b;
    bool equal;
};

// googletest finds this overload by argument-dependent lookup, so it has to stay in the same
// namespace as the struct. Without it a failing row would be printed as raw bytes.
void PrintTo(const ItemEqualityCase &c, std::ostream *os)
{
    *os << c.name;
}

class RoutingItemEquality : public ::testing::TestWithParam<ItemEqualityCase>
{
};

TEST_P(RoutingItemEquality, IsFuzzyInGainAndDelay)
{
    const ItemEqualityCase &c = GetParam();
    EXPECT_EQ(c.a == c.b, c.equal);
    EXPECT_EQ(c.b == c.a, c.equal);
    EXPECT_EQ(c.a != c.b, !c.equal);
}

// The rows bracket the tolerance: at 1.0 a difference of 1e-13 is still equal, one of 1e-11 is
// not. Being relative, the tolerance shrinks to nothing at zero, so 0.0 differs from 1e-20 and
// from 1e-30. NaN makes an item unequal even to an identically built one.
const ItemEqualityCase kRoutingItemEqualityCases[] = {
    {"Defaults", {}, {}, true},
    {"GainWithinRelativeTolerance", makeItem(true, false, 1.0, 0.001), makeItem(true, false, 1.0 + 1e-13, 0.001), true},
    {"GainBeyondRelativeTolerance", makeItem(true, false, 1.0, 0.001), makeItem(true, false, 1.0 + 1e-11, 0.001),
     false},
    {"ZeroEqualsOnlyZero", makeItem(false, false, 0.0, 0.0), makeItem(false, false, 1e-20, 0.0), false},
    {"DelayWithinRelativeTolerance", makeItem(false, false, -3.0, 0.25),
     makeItem(false, false, -3.0, 0.25 * (1 + 1e-13)), true},
    {"DelayZeroAgainstTiny", makeItem(false, false, 0.0, 0.0), makeItem(false, false, 0.0, 1e-30), false},
    {"OnOffDiffers", makeItem(true, false, 0.0, 0.0), makeItem(false, false, 0.0, 0.0), false},
    {"ExcludeDiffers", makeItem(false, true, 0.0, 0.0), makeItem(false, false, 0.0, 0.0), false},
    {"NanNeverEqual", makeItem(false, false, std::nan(""), 0.0), makeItem(false, false, std::nan(""), 0.0), false},
};

// No name generator is passed, so the tests are numbered by row: suffix 3 is ZeroEqualsOnlyZero.
// Inserting a row shifts the numbers of those after it.
INSTANTIATE_TEST_SUITE_P(RoutingItem, RoutingItemEquality, ::testing::ValuesIn(kRoutingItemEqualityCases));

// --- RoutingMatrix ------------------------------------------------------------------------------------------------

TEST(RoutingMatrix, NewMatrixIsEmpty)
{
    RoutingMatrix matrix;
    QSignalSpy spy(&matrix, &RoutingMatrix::entryChanged);
    EXPECT_EQ(matrix.inputCount(), 0);
    EXPECT_EQ(matrix.outputCount(), 0);
    // With no inputs and outputs even (0, 0) lies outside. Writes are refused with false and
    // without a signal, while reading yields a default item instead of failing.
    EXPECT_FALSE(matrix.setData(0, 0, 1.0, 0.0, true, false));
    EXPECT_FALSE(matrix.setGain(0, 0, 1.0));
    EXPECT_TRUE(isDefault(matrix.routingItem(0, 0)));
    EXPECT_EQ(spy.count(), 0);
}

TEST(RoutingMatrix, InputsWithoutOutputs)
{
    RoutingMatrix matrix;
    // Inputs are kept even when each has no outputs, but the reverse does not hold.
    matrix.setDimensions(3, 0);
    EXPECT_EQ(matrix.inputCount(), 3);
    EXPECT_EQ(matrix.outputCount(), 0);
    // Without inputs there is nothing to carry an output count, so the requested 5 reads back as
    // 0.
    matrix.setDimensions(0, 5);
    EXPECT_EQ(matrix.inputCount(), 0);
    EXPECT_EQ(matrix.outputCount(), 0);
    // Negative dimensions end up as an empty matrix.
    matrix.setDimensions(-1, -1);
    EXPECT_EQ(matrix.inputCount(), 0);
}

// Wraps one field's setter and its check in a common signature, so the same tests run for all four
// fields. Both functions of a row must use the same value, and it must differ from the default, or
// the first set would report no change.
struct FieldSetterCase
{
    const char *name;
    std::function<bool(RoutingMatrix &, int, int)> set;
    std::function<bool(const RoutingMatrix &, int, int)> isSet;
};

void PrintTo(const FieldSetterCase &c, std::ostream *os)
{
    *os << c.name;
}

class RoutingMatrixFieldSetter : public ::testing::TestWithParam<FieldSetterCase>
{
protected:
    RoutingMatrixFieldSetter() { matrix.setDimensions(2, 3); }
    RoutingMatrix matrix;
};

TEST_P(RoutingMatrixFieldSetter, EmitsOnlyWhenTheItemChanges)
{
    QSignalSpy spy(&matrix, &RoutingMatrix::entryChanged);
    EXPECT_TRUE(GetParam().set(matrix, 1, 2));
    // Repeating the same value must return false and add no second entry to the spy.
    EXPECT_FALSE(GetParam().set(matrix, 1, 2));
    EXPECT_EQ(entries(spy), QList<QList<QVariant>> {entry(1, 2)});
    EXPECT_TRUE(GetParam().isSet(matrix, 1, 2));
    // The neighbours sharing the output or the input must stay untouched, which catches a write to
    // a whole row or column.
    EXPECT_FALSE(GetParam().isSet(matrix, 0, 2));
    EXPECT_FALSE(GetParam().isSet(matrix, 1, 1));
}

TEST_P(RoutingMatrixFieldSetter, IgnoresIndicesOutsideTheMatrix)
{
    QSignalSpy spy(&matrix, &RoutingMatrix::entryChanged);
    // Each pair crosses exactly one edge: below zero or one past the end, for input and for
    // output.
    for (const auto &[input, output] : {std::pair {-1, 0}, {0, -1}, {2, 0}, {0, 3}}) {
        EXPECT_FALSE(GetParam().set(matrix, input, output));
        EXPECT_FALSE(GetParam().isSet(matrix, input, output));
    }
    EXPECT_EQ(spy.count(), 0);
    // Every item is checked, because an unchecked index could land on a valid neighbour: in
    // row-by-row storage (0, 3) would hit (1, 0).
    for (int i = 0; i < 2; ++i) {
        for (int o = 0; o < 3; ++o)
            EXPECT_TRUE(isDefault(matrix.routingItem(i, o)));
    }
}

// The numbers are compared exactly, which works because the getter must return the stored double
// unaltered.
INSTANTIATE_TEST_SUITE_P(
    RoutingMatrix, RoutingMatrixFieldSetter,
    ::testing::Values(FieldSetterCase {"Gain", [](RoutingMatrix &m, int i, int o) { return m.setGain(i, o, -12.0); },
                                       [](const RoutingMatrix &m, int i, int o) { return m.gain(i, o) == -12.0; }},
                      FieldSetterCase {"Delay", [](RoutingMatrix &m, int i, int o) { return m.setDelay(i, o, 0.004); },
                                       [](const RoutingMatrix &m, int i, int o) { return m.delay(i, o) == 0.004; }},
                      FieldSetterCase {"OnOffState",
                                       [](RoutingMatrix &m, int i, int o) { return m.setOnOffState(i, o, true); },
                                       [](const RoutingMatrix &m, int i, int o) { return m.onOffState(i, o); }},
                      FieldSetterCase {"ExcludeFromDelay",
                                       [](RoutingMatrix &m, int i, int o) { return m.setExcludeFromDelay(i, o, true); },
                                       [](const RoutingMatrix &m, int i, int o) { return m.excludeFromDelay(i, o); }}));

// Here true means that the indices were valid, not that something changed. Unlike the single-field
// setters, setData emits for each accepted call, so two identical calls give two entries.
TEST_F(RoutingMatrixFixture, SetDataSetsAllFieldsAndEmitsOnceEvenWithoutChange)
{
    QSignalSpy spy(&matrix, &RoutingMatrix::entryChanged);
    EXPECT_TRUE(matrix.setData(1, 2, -3.5, 0.001, true, true));
    EXPECT_EQ(matrix.routingItem(1, 2), makeItem(true, true, -3.5, 0.001));
    EXPECT_TRUE(matrix.setData(1, 2, -3.5, 0.001, true, true));
    EXPECT_EQ(entries(spy), (QList<QList<QVariant>> {entry(1, 2), entry(1, 2)}));
    EXPECT_TRUE(matrix.setData(1, 2, 0.0, 0.0, false, false));
    EXPECT_TRUE(isDefault(matrix.routingItem(1, 2)));
}

TEST_F(RoutingMatrixFixture, SetDataRefusesIndicesOutsideTheMatrix)
{
    QSignalSpy spy(&matrix, &RoutingMatrix::entryChanged);
    // The last pair is outside in both directions at once.
    for (const auto &[input, output] : {std::pair {-1, 0}, {0, -1}, {2, 0}, {0, 3}, {2, 3}})
        EXPECT_FALSE(matrix.setData(input, output, 1.0, 0.5, true, true)) << input << "," << output;
    EXPECT_EQ(spy.count(), 0);
    for (int i = 0; i < 2; ++i) {
        for (int o = 0; o < 3; ++o)
            EXPECT_TRUE(isDefault(matrix.routingItem(i, o)));
    }
}

// Gains of i * 10 + o make each item recognisable after a resize: (1, 2) holds gain 12 and delay
// 0.003, and only output 1 is excluded from delay.
TEST_F(RoutingMatrixFixture, ResizeKeepsTheCommonItemsAndAddsDefaults)
{
    for (int i = 0; i < 2; ++i) {
        for (int o = 0; o < 3; ++o)
            matrix.setData(i, o, i * 10 + o, 0.001 * (o + 1), true, o == 1);
    }
    // Created after filling, so the six emissions of setData above are not counted.
    QSignalSpy spy(&matrix, &RoutingMatrix::entryChanged);

    matrix.setDimensions(3, 4);
    EXPECT_EQ(matrix.inputCount(), 3);
    EXPECT_EQ(matrix.outputCount(), 4);
    for (int i = 0; i < 3; ++i) {
        for (int o = 0; o < 4; ++o) {
            // The old 2 by 3 block keeps its place by input and output index, while the new input
            // 2 and output 3 hold defaults.
            if (i < 2 && o < 3)
                EXPECT_EQ(matrix.routingItem(i, o), makeItem(true, o == 1, i * 10 + o, 0.001 * (o + 1)));
            else
                EXPECT_TRUE(isDefault(matrix.routingItem(i, o))) << i << "," << o;
        }
    }

    matrix.setDimensions(1, 2);
    EXPECT_EQ(matrix.inputCount(), 1);
    EXPECT_EQ(matrix.outputCount(), 2);
    // Item (0, 1) was filled with gain 0 * 10 + 1 = 1 and delay 0.001 * 2 = 0.002.
    EXPECT_EQ(matrix.routingItem(0, 1), makeItem(true, true, 1, 0.002));

    // Growing again brings back defaults, not the dropped items.
    matrix.setDimensions(2, 3);
    // Item (1, 1) was lost with its input and (0, 2) with its output, so both directions of
    // shrinking are covered.
    EXPECT_TRUE(isDefault(matrix.routingItem(1, 1)));
    EXPECT_TRUE(isDefault(matrix.routingItem(0, 2)));
    // None of the three resizes emits entryChanged, so a listener cannot learn about new
    // dimensions from this signal.
    EXPECT_EQ(spy.count(), 0);
}

TEST(RoutingMatrix, AddressForItemNamesTheCrosspoint)
{
    const TreeItemAddress address = RoutingMatrix::addressForItem(1, 2);
    EXPECT_EQ(address.toString(), QStringLiteral("/matrix[0]/input[1]/output[2]/matrix[0]"));
    EXPECT_EQ(address.firstTag(), RoutingMatrix::Tag);
    // Positions count levels from 0, the leading matrix level being 0. The second matrix level at
    // the end is the fourth.
    EXPECT_EQ(address.positionOf(TuvTags::Input), 1);
    EXPECT_EQ(address.positionOf(TuvTags::Output), 2);
}

// Pairs the matrix dimensions with an address and tells whether that address is expected to name
// an existing crosspoint.
struct HasAddressCase
{
    const char *name;
    int inputs;
    int outputs;
    TreeItemAddress address;
    bool has;
};

void PrintTo(const HasAddressCase &c, std::ostream *os)
{
    *os << c.name;
}

class RoutingMatrixHasAddress : public ::testing::TestWithParam<HasAddressCase>
{
};

TEST_P(RoutingMatrixHasAddress, NeedsFourLevelsInsideTheMatrix)
{
    RoutingMatrix matrix;
    matrix.setDimensions(GetParam().inputs, GetParam().outputs);
    EXPECT_EQ(matrix.hasAddress(GetParam().address), GetParam().has);
}

// In the brace lists a number is the index of the tag before it. Input and output may come in
// either order and are found by tag, while the indices on the matrix levels play no part.
// addressForItem does not check ranges, so addresses outside the matrix can be built and must be
// refused here.
const HasAddressCase kRoutingMatrixHasAddressCases[] = {
    {"Inside", 2, 3, RoutingMatrix::addressForItem(1, 2), true},
    {"FirstCrosspoint", 1, 1, RoutingMatrix::addressForItem(0, 0), true},
    {"OutputBeyond", 2, 2, RoutingMatrix::addressForItem(1, 2), false},
    {"InputBeyond", 2, 3, RoutingMatrix::addressForItem(2, 0), false},
    {"NegativeInput", 2, 3, RoutingMatrix::addressForItem(-1, 0), false},
    {"EmptyMatrix", 0, 0, RoutingMatrix::addressForItem(0, 0), false},
    {"WithoutTrailingMatrix", 2, 3, {"matrix", "input", 1, "output", 2}, false},
    {"FifthLevel", 2, 3, {RoutingMatrix::addressForItem(1, 2), "matrix"}, false},
    {"OtherFirstTag", 2, 3, {"context", "input", 1, "output", 2, "matrix"}, false},
    {"NoOutputLevel", 2, 3, {"matrix", "input", 1, "gain", 2, "matrix"}, false},
    {"NoInputLevel", 2, 3, {"matrix", "gain", 1, "output", 2, "matrix"}, false},
    {"LevelsSwapped", 2, 3, {"matrix", "output", 2, "input", 1, "matrix"}, true},
    {"IndexOfTheMatrixLevelsIgnored", 2, 3, {"matrix", 4, "input", 1, "output", 2, "matrix", 7}, true},
};

INSTANTIATE_TEST_SUITE_P(RoutingMatrix, RoutingMatrixHasAddress, ::testing::ValuesIn(kRoutingMatrixHasAddressCases));

TEST_F(RoutingMatrixFixture, ReadValueGivesACopyOfTheItem)
{
    matrix.setData(1, 2, -6.0, 0.003, true, false);
    const QVariant value = matrix.readValue(RoutingMatrix::addressForItem(1, 2));
    ASSERT_TRUE(value.isValid());
    EXPECT_STREQ(value.typeName(), "RoutingItem");
    // The type must be registered with Qt's meta-type system under exactly this name, as code may
    // look it up by text.
    EXPECT_EQ(value.userType(), QMetaType::type("RoutingItem"));
    EXPECT_EQ(value.value<RoutingItem>(), makeItem(true, false, -6.0, 0.003));

    // The variant taken before this change must keep its gain of -6.0, which proves it holds a
    // copy and no reference.
    matrix.setGain(1, 2, 0.0);
    EXPECT_EQ(value.value<RoutingItem>().gain(), -6.0);
    // An address outside the matrix, or one that stops above the crosspoints, gives an invalid
    // variant.
    EXPECT_FALSE(matrix.readValue(RoutingMatrix::addressForItem(2, 0)).isValid());
    EXPECT_FALSE(matrix.readValue(TreeItemAddress {"matrix"}).isValid());
}

TEST_F(RoutingMatrixFixture, CloneHasTheParentAndTheItemsAndIsIndependent)
{
    matrix.setData(0, 1, 2.0, 0.01, true, false);
    QObject parent;
    // The clone belongs to the given parent and is destroyed with it at the end of the test, so it
    // needs no delete.
    RoutingMatrix *copy = matrix.clone(&parent);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->parent(), &parent);
    EXPECT_EQ(copy->inputCount(), 2);
    EXPECT_EQ(copy->outputCount(), 3);
    EXPECT_EQ(copy->routingItem(0, 1), matrix.routingItem(0, 1));

    QSignalSpy originalSpy(&matrix, &RoutingMatrix::entryChanged);
    copy->setGain(0, 1, 5.0);
    copy->setDimensions(4, 4);
    EXPECT_EQ(matrix.gain(0, 1), 2.0);
    EXPECT_EQ(matrix.inputCount(), 2);
    EXPECT_EQ(originalSpy.count(), 0);
}

TEST_F(RoutingMatrixFixture, CopyStateFromTakesTheItemsSilently)
{
    RoutingMatrix other;
    other.setDimensions(3, 1);
    other.setData(2, 0, -1.0, 0.0, true, true);
    QSignalSpy spy(&matrix, &RoutingMatrix::entryChanged);

    // Dimensions are taken over along with the items: the 2 by 3 matrix becomes 3 by 1, still
    // without a signal.
    matrix.copyStateFrom(other);
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(matrix.inputCount(), 3);
    EXPECT_EQ(matrix.outputCount(), 1);
    EXPECT_EQ(matrix.routingItem(2, 0), makeItem(true, true, -1.0, 0.0));

    // Shared storage detaches on the first change of either side.
    matrix.setGain(2, 0, 3.0);
    // Now the source is written to, since sharing has to end whichever side changes first.
    other.setDelay(0, 0, 0.5);
    EXPECT_EQ(other.gain(2, 0), -1.0);
    EXPECT_EQ(matrix.delay(0, 0), 0.0);
    // A resize must leave the other matrix alone just as a write does.
    matrix.setDimensions(3, 2);
    EXPECT_EQ(other.outputCount(), 1);
}

TEST(RoutingMatrix, DimensionsSlotCanBeConnected)
{
    RoutingMatrix matrix;
    // setDimensions is a slot, so it is reachable by name.
    ASSERT_TRUE(QMetaObject::invokeMethod(&matrix, "setDimensions", Q_ARG(int, 4), Q_ARG(int, 6)));
    // The object lives in the calling thread, so the invocation is direct and the result can be
    // read at once.
    EXPECT_EQ(matrix.inputCount(), 4);
    EXPECT_EQ(matrix.outputCount(), 6);
}
