/*
 * Fills an InputSelectorModel through setAvailableInputs() and reads it back as a view would: the
 * row gives the position in the offered list, the display role the name and the user role the
 * numeric input type. A signal spy also checks that the model resets only for a list that differs
 * from the current one.
 */
#include "modelgui/inputselectormodel.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include <iterator>

namespace {

using Inputs = QVector<Zub::UserInputType>;

TEST(InputSelectorModel, ListsTheOfferedInputsInOrderWithNameAndValue)
{
    InputSelectorModel model;
    EXPECT_EQ(model.rowCount(), 0);
    model.setAvailableInputs({Zub::UserInputDante34, Zub::UserInputOff, Zub::UserInputAes});

    ASSERT_EQ(model.rowCount(), 3);
    const QStringList names = {"Dante 3+4", "Off", "AES"};
    // The values follow the offered order, not their size: row 0 holds 4, row 1 holds 0 and row 2
    // holds 2.
    const QList<int> values = {4, 0, 2};
    for (int row = 0; row < 3; ++row) {
        const QModelIndex index = model.index(row);
        EXPECT_EQ(index.data(Qt::DisplayRole).toString(), names.at(row)) << row;
        EXPECT_EQ(index.data(Qt::UserRole).toInt(), values.at(row)) << row;
        EXPECT_FALSE(index.data(Qt::ToolTipRole).isValid()) << row;
    }
    // The list is flat, so a row has no children.
    EXPECT_EQ(model.rowCount(model.index(0)), 0);
    // Row 3 is one past the end; index() returns an invalid index for it, and data() must answer
    // that with an invalid variant.
    EXPECT_FALSE(model.data(model.index(3, 0, {})).isValid());
}

TEST(InputSelectorModel, NamesEveryInputTypeAndAnUnknownOneAsQuestionMark)
{
    const struct
    {
        quint8 value;
        const char *name;
    } cases[] = {{0, "Off"}, {1, "Analog"}, {2, "AES"}, {3, "Dante 1+2"}, {4, "Dante 3+4"}, {5, "?"}, {255, "?"}};
    InputSelectorModel model;
    Inputs inputs;
    // The cast also makes values that have no name, 5 and 255.
    for (const auto &c : cases)
        inputs << Zub::UserInputType(c.value);
    model.setAvailableInputs(inputs);
    for (int row = 0; row < int(std::size(cases)); ++row) {
        EXPECT_EQ(InputSelectorModel::nameForInputType(Zub::UserInputType(cases[row].value)), cases[row].name);
        EXPECT_EQ(model.index(row).data().toString(), cases[row].name) << int(cases[row].value);
        // An unnamed type still keeps its number: row 6 shows "?" but yields 255.
        EXPECT_EQ(model.index(row).data(Qt::UserRole).toInt(), int(cases[row].value));
    }
}

TEST(InputSelectorModel, ResetsOnlyWhenTheInputsChange)
{
    InputSelectorModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const Inputs analogAes = {Zub::UserInputAnalog, Zub::UserInputAes};

    model.setAvailableInputs(analogAes);
    EXPECT_EQ(resets.count(), 1);
    // Same shared data, then an equal copy of its own.
    model.setAvailableInputs(analogAes);
    // Built element by element, it shares no data with the first list, so only a comparison of
    // contents can find them equal.
    Inputs copy;
    copy << Zub::UserInputAnalog << Zub::UserInputAes;
    model.setAvailableInputs(copy);
    EXPECT_EQ(resets.count(), 1);

    // Same elements in another order, then none at all.
    model.setAvailableInputs({Zub::UserInputAes, Zub::UserInputAnalog});
    EXPECT_EQ(resets.count(), 2);
    // Order counts as a change: AES, value 2, is now in row 0.
    EXPECT_EQ(model.index(0).data(Qt::UserRole).toInt(), 2);
    model.setAvailableInputs({});
    EXPECT_EQ(resets.count(), 3);
    EXPECT_EQ(model.rowCount(), 0);
    model.setAvailableInputs({});
    EXPECT_EQ(resets.count(), 3);
}

} // namespace
