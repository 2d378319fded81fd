/*
 * Checks the numbering of the hardware input types and the two mappings between output types and
 * input types. The enumerators serve as indexes into the value list of the amplifier description,
 * so both orders have to agree. One mapping gives the inputs an output needs, the other the
 * outputs an input feeds; they are tested by tables and then against each other. Display names and
 * transport in a QVariant complete the checks.
 */
#include "applicationrepository.h"

#include "preset/presetdescription.h"
#include "preset/treeitemdescription.h"
#include "presetlogic/zubhardwareinput.h"

#include <QVariant>

#include <gtest/gtest.h>

namespace {

using namespace Zub;

// Takes plain numbers so that the tables below stay short. Numbers without an enumerator, such as
// 99 or -3, are cast as well, which lets the tables cover unknown types.
QSet<HardwareInput> set(std::initializer_list<int> values)
{
    QSet<HardwareInput> result;
    for (int v : values)
        result.insert(HardwareInput(v));
    return result;
}

bool isSum(int t)
{
    // A sum is recognised by what it needs: type 2 needs the two inputs 0 and 1, a single input
    // needs just itself and Off needs nothing.
    return inputItypesRequiredByOutputItype(HardwareInput(t)).size() == 2;
}

TEST(ZubHardwareInput, NumbersTheInputTypeListOfTheAmplifierDescription)
{
    const PresetDescription *description = ApplicationRepository::repository().configByPresetTypeId(6500);
    const QStringList names = description->itemDescriptionByXmlTag(QStringLiteral("inputtype"))->valueList();
    // Fatal, because at() below must not be called with an index beyond the list.
    ASSERT_EQ(names.size(), 26);
    EXPECT_EQ(names.at(User1), QStringLiteral("User1"));
    EXPECT_EQ(names.at(AnalogDrc), QStringLiteral("AnalogDrc"));
    EXPECT_EQ(names.at(UltimoSum12), QStringLiteral("UltimoSum12"));
    EXPECT_EQ(names.at(Off), QStringLiteral("Off"));
    EXPECT_EQ(names.at(User3), QStringLiteral("User3"));
    EXPECT_EQ(names.at(AesSum34), QStringLiteral("AesSum34"));
}

TEST(ZubHardwareInput, OutputsNeedThePartsOfTheirSumNothingWhenOffElseThemselves)
{
    // 2 needs its parts 0 and 1 and not itself, and 16, which is Off, needs nothing. 26 and -3 lie
    // outside the list and fall back to needing themselves.
    const struct
    {
        int output;
        QSet<HardwareInput> needed;
    } cases[] = {
        {2, set({0, 1})},    {19, set({17, 18})}, {5, set({3, 4})},    {22, set({20, 21})}, {9, set({7, 8})},
        {25, set({23, 24})}, {14, set({10, 11})}, {15, set({12, 13})}, {16, set({})},       {6, set({6})},
        {0, set({0})},       {13, set({13})},     {24, set({24})},     {26, set({26})},     {-3, set({-3})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(inputItypesRequiredByOutputItype(HardwareInput(c.output)), c.needed) << c.output;
}

TEST(ZubHardwareInput, InputsFeedThemselvesAndTheSumTheyArePartOf)
{
    // The sum is not at a fixed distance from its parts: 10 and 11 lead to 14, but 12 and 13 to
    // 15. 6 belongs to no sum. 16 feeds itself here although, as an output type, it needs nothing.
    const struct
    {
        int input;
        QSet<HardwareInput> fed;
    } cases[] = {
        {0, set({0, 2})},    {1, set({1, 2})},    {3, set({3, 5})},    {4, set({4, 5})},    {7, set({7, 9})},
        {8, set({8, 9})},    {10, set({10, 14})}, {11, set({11, 14})}, {12, set({12, 15})}, {13, set({13, 15})},
        {17, set({17, 19})}, {18, set({18, 19})}, {20, set({20, 22})}, {21, set({21, 22})}, {23, set({23, 25})},
        {24, set({24, 25})}, {6, set({6})},       {16, set({16})},     {2, set({2})},       {99, set({99})},
    };
    for (const auto &c : cases)
        EXPECT_EQ(outputItypesRequiringInputItype(HardwareInput(c.input)), c.fed) << c.input;
}

TEST(ZubHardwareInput, TheTwoTablesAreInverseForEverySingleInput)
{
    for (int input = 0; input <= 25; ++input) {
        // For sums and Off the tables are not inverse: input 2 feeds output 2, while output 2
        // needs 0 and 1 instead.
        if (isSum(input) || input == Off)
            continue;
        for (int output = 0; output <= 25; ++output) {
            // Both directions are asked for each pair: for input 0 and output 2 both are true, for
            // input 0 and output 1 both are false.
            const bool feeds = outputItypesRequiringInputItype(HardwareInput(input)).contains(HardwareInput(output));
            const bool needs = inputItypesRequiredByOutputItype(HardwareInput(output)).contains(HardwareInput(input));
            EXPECT_EQ(feeds, needs) << input << " -> " << output;
        }
    }
}

TEST(ZubHardwareInput, NamesEveryTypeAndNothingElse)
{
    // Together with the loop this leaves no room for other entries: 26 names, one for each number
    // from 0 to 25.
    EXPECT_EQ(hardwareInputNames.size(), 26);
    for (int t = 0; t <= 25; ++t)
        EXPECT_FALSE(hardwareInputNames.value(HardwareInput(t)).isEmpty()) << t;
    EXPECT_EQ(hardwareInputNames.value(UltimoSum12), QStringLiteral("Dante 1+2"));
    EXPECT_EQ(hardwareInputNames.value(Off), QStringLiteral("Off"));
    EXPECT_EQ(hardwareInputNames.value(AnalogDrc), QStringLiteral("Analog DRC"));
    EXPECT_EQ(hardwareInputNames.value(UserSum34), QStringLiteral("Device Setting 3+4"));
    EXPECT_EQ(hardwareInputNames.value(AesSum34), QStringLiteral("AES 3+4"));
    // value() gives an empty string for a key that is not in the map.
    EXPECT_TRUE(hardwareInputNames.value(HardwareInput(26)).isEmpty());
}

TEST(ZubHardwareInput, ListsTravelInVariantsUnderTheirRegisteredName)
{
    const QList<HardwareInput> inputs {Analog1, Off};
    const QVariant value = QVariant::fromValue(inputs);
    // The type name includes the namespace, and the comparison is by text, not by pointer.
    EXPECT_STREQ(value.typeName(), "QList<Zub::HardwareInput>");
    EXPECT_EQ(value.value<QList<HardwareInput>>(), inputs);
}

} // namespace
