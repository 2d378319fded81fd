/*
 * Checks three list models behind selection boxes. The filter order and input selector models read
 * a DevicePreset: the tests write values into the preset and expect rows, texts and enabled flags
 * to follow without telling the model. The crossover type model depends only on whether the device
 * has IIR filters. Each preset is a fixture member, so it outlives the models that point to it.
 */
#include "modelgui/editinputselectormodel.h"
#include "modelgui/filterordermodel.h"
#include "modelgui/xovertypelistmodel.h"
#include "preset/devicepreset.h"
#include "preset/embeddedpresetdescriptions.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace {

// Index 0 is the lower filter of the output and index 1 the upper one.
TreeItemAddress characteristic(int output, int index)
{
    return TreeItemAddress {"device", "output", output, "crossover-fir", "characteristic", index};
}

class FilterOrderTest : public testing::Test
{
protected:
    FilterOrderTest()
        : preset(&EmbeddedPresetDescriptions::amplifier())
    {
        // The crossover point below refers to output 1, so two outputs must exist.
        preset.setNOutputs(2);
        // The upper filter of output 0 and the lower filter of output 1 meet at one crossover point.
        crossoverPoint << characteristic(0, 1) << characteristic(1, 0);
    }

    // Works out the order from the row, not from its text: row 0 stands for 6 dB/Oct and row 15
    // for 96.
    QList<int> enabledOrders(const FilterOrderModel &model) const
    {
        QList<int> orders;
        for (int row = 0; row < model.rowCount(); ++row)
            if (model.flags(model.index(row)) & Qt::ItemIsEnabled)
                orders << 6 * (row + 1);
        return orders;
    }

    DevicePreset preset;
    TreeItemBatchAddress crossoverPoint;
};

TEST_F(FilterOrderTest, ListsSixteenOrders)
{
    FilterOrderModel model(&preset, crossoverPoint);
    ASSERT_EQ(model.rowCount(), 16);
    EXPECT_EQ(model.data(model.index(0)).toString(), QStringLiteral("6 dB/Oct"));
    EXPECT_EQ(model.data(model.index(15)).toString(), QStringLiteral("96 dB/Oct"));
    EXPECT_FALSE(model.data(model.index(0), Qt::UserRole).isValid());
}

TEST_F(FilterOrderTest, CharacteristicsGreyOutOrders)
{
    const QList<int> all = {6, 12, 18, 24, 30, 36, 42, 48, 54, 60, 66, 72, 78, 84, 90, 96};
    const struct
    {
        int upper, lower; // characteristics: 0 Critical, 1 Bessel, 2 Butterworth, 3 Linkwitz-Riley
        // An order must suit both filters. Linkwitz-Riley leaves multiples of 12 and Bessel ends
        // at 60, so the two together leave 12, 24, 36, 48 and 60.
        QList<int> enabled;
    } cases[] = {
        {0, 2, all},
        {2, 2, all},
        {3, 2, {12, 24, 36, 48, 60, 72, 84, 96}},
        {1, 0, {6, 12, 18, 24, 30, 36, 42, 48, 54, 60}},
        {3, 1, {12, 24, 36, 48, 60}},
    };
    // Built once, before the writes, so the flags have to come from the preset's current values
    // and not from those at construction.
    FilterOrderModel model(&preset, crossoverPoint);
    for (const auto &c : cases) {
        preset.writeValue(characteristic(0, 1), c.upper);
        preset.writeValue(characteristic(1, 0), c.lower);
        EXPECT_EQ(enabledOrders(model), c.enabled) << c.upper << " " << c.lower;
    }
    // Values outside the batch address do not count.
    preset.writeValue(characteristic(0, 1), 0);
    preset.writeValue(characteristic(1, 0), 0);
    // This is the lower filter of output 0, which is not part of the crossover point. If it
    // counted, its Linkwitz-Riley would grey out 6, 18 and the other odd multiples of 6.
    preset.writeValue(characteristic(0, 0), 3);
    EXPECT_EQ(enabledOrders(model), all);
}

TEST_F(FilterOrderTest, EmptyExpansionEnablesEveryOrder)
{
    // The preset has two outputs, so output 7 matches nothing; with no characteristic to restrict
    // them, all orders stay enabled.
    FilterOrderModel model(&preset, TreeItemBatchAddress {"device", "output", 7, "crossover-fir", "characteristic", 0});
    EXPECT_EQ(enabledOrders(model).size(), 16);
}

TEST(XoverTypes, DeviceWithoutIirFiltersRunsOnlyFirTypes)
{
    XoverTypeListModel model;
    ASSERT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.data(model.index(2)).toString(), QStringLiteral("FIR (with speaker compensation)"));
    EXPECT_TRUE(model.deviceHasIirFilters());
    for (int row = 0; row < 5; ++row) {
        EXPECT_TRUE(model.flags(model.index(row)) & Qt::ItemIsEnabled);
        EXPECT_TRUE(model.isXoverTypeAllowed(row));
    }
    // The fallback has to be a type the device can run. Type 4 is allowed here but not without IIR
    // filters, where the fallback becomes 1.
    EXPECT_EQ(model.fallbackXoverType(), 4);

    model.setDeviceHasIirFilters(false);
    const bool enabled[] = {false, true, true, false, false};
    for (int row = 0; row < 5; ++row) {
        EXPECT_EQ(bool(model.flags(model.index(row)) & Qt::ItemIsEnabled), enabled[row]) << row;
        // The flag a view sees and the direct query must agree for each row.
        EXPECT_EQ(model.isXoverTypeAllowed(row), enabled[row]) << row;
    }
    EXPECT_EQ(model.fallbackXoverType(), 1);
}

class EditInputSelectorTest : public testing::Test
{
protected:
    EditInputSelectorTest()
        : preset(&EmbeddedPresetDescriptions::amplifier())
    {
        preset.setNChildren(deviceAddress(), QStringLiteral("input"), 2);
        preset.writeValue(inputType(0), 3);
        preset.writeValue(inputType(1), 3);
    }
    static TreeItemAddress inputType(int n) { return TreeItemAddress {"device", "input", n, "inputtype"}; }
    // Collects the input types in row order, so a comparison checks order as well as content.
    static QList<int> ids(const EditInputSelectorModel &model)
    {
        QList<int> result;
        for (int row = 0; row < model.rowCount(); ++row)
            result << model.data(model.index(row), Qt::UserRole).toInt();
        return result;
    }

    DevicePreset preset;
};

TEST_F(EditInputSelectorTest, DistinctInputTypesRowByRow)
{
    EditInputSelectorModel model(&preset);
    // Both inputs have type 3, which gives one row, not two.
    EXPECT_EQ(ids(model), QList<int> {3});
    EXPECT_EQ(model.data(model.index(0)).toString(), QStringLiteral("Analog 1"));

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    preset.writeValue(inputType(0), 7);
    EXPECT_EQ(ids(model), (QList<int> {3, 7}));
    EXPECT_EQ(model.data(model.index(1)).toString(), QStringLiteral("AES 1"));
    ASSERT_EQ(inserted.count(), 1);
    // Argument 1 of the signal is the first row inserted. Type 3 is still used by the other input
    // and keeps row 0, so 7 goes in behind it.
    EXPECT_EQ(inserted.at(0).at(1).toInt(), 1);

    preset.writeValue(inputType(1), 7);
    EXPECT_EQ(ids(model), QList<int> {7});
    ASSERT_EQ(removed.count(), 1);
    // No input has type 3 any more, so its row 0 goes, while 7 is already listed and gets no
    // second row.
    EXPECT_EQ(removed.at(0).at(1).toInt(), 0);
    // Changes are announced row by row; a reset would make views drop their selection and current
    // index.
    EXPECT_EQ(reset.count(), 0);

    preset.writeValue(inputType(1), 10);
    EXPECT_EQ(model.data(model.index(1)).toString(), QStringLiteral("Dante 1"));
    EXPECT_EQ(model.data(model.index(1), Qt::UserRole).toInt(), 10);
    EXPECT_FALSE(model.data(model.index(1), Qt::ToolTipRole).isValid());
}

TEST_F(EditInputSelectorTest, FollowsAddedInputsAndWholePresetChanges)
{
    EditInputSelectorModel model(&preset);
    preset.setNChildren(deviceAddress(), QStringLiteral("input"), 3);
    // The type a new input starts with is read, not assumed.
    const int added = preset.readValue(inputType(2)).toInt();
    QList<int> expected {3};
    if (added != 3)
        expected.insert(added < 3 ? 0 : 1, added);
    EXPECT_EQ(ids(model), expected);

    DevicePreset other(&EmbeddedPresetDescriptions::amplifier());
    other.setNChildren(deviceAddress(), QStringLiteral("input"), 1);
    other.writeValue(inputType(0), 20);
    // Replaces the whole state, including the number of inputs, so the types of the three former
    // inputs must all disappear.
    preset.copyStateFrom(other);
    EXPECT_EQ(ids(model), QList<int> {20});
}

} // namespace
