// The EQ table view places its cell widgets in the layout that new rows schedule rather than at once: by the first
// paint after rows arrive, wherever they arrive, every cell widget sits in its own cell.

#include "editorwidgets/eqtableview.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QStandardItemModel>

#include <functional>
#include <vector>

namespace test_eqtableview {

namespace {

struct Arrival
{
    const char *name;
    std::function<void(QStandardItemModel &)> insert;
};

void PrintTo(const Arrival &arrival, std::ostream *os)
{
    *os << arrival.name;
}

QList<QStandardItem *> row(const QString &text)
{
    return {new QStandardItem(text), new QStandardItem};
}

class EqTableViewTest : public ::testing::TestWithParam<Arrival>
{
};

TEST_P(EqTableViewTest, EveryCellWidgetSitsInItsOwnCellAtTheFirstPaint)
{
    QStandardItemModel model(0, 2);
    for (int r = 0; r < 3; ++r)
        model.appendRow(row(QStringLiteral("kept %1").arg(r)));
    EqTableView view;
    view.setModel(&model);
    view.resize(300, 400);
    view.show();
    const auto placeButtons = [&] {
        for (int r = 0; r < model.rowCount(); ++r) {
            const QModelIndex cell = model.index(r, 1);
            if (!view.indexWidget(cell))
                view.setIndexWidget(cell, new QPushButton(model.index(r, 0).data().toString()));
        }
    };
    placeButtons();
    view.grab();

    GetParam().insert(model);
    placeButtons();
    view.grab();

    // Where the paint left the widgets, read before anything asks the view to lay itself out.
    QVector<QRect> placed;
    for (int r = 0; r < model.rowCount(); ++r) {
        const QWidget *button = view.indexWidget(model.index(r, 1));
        placed << (button ? button->geometry() : QRect());
    }
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex cell = model.index(r, 1);
        const auto *button = qobject_cast<const QPushButton *>(view.indexWidget(cell));
        ASSERT_NE(button, nullptr) << "row " << r;
        EXPECT_EQ(button->text(), model.index(r, 0).data().toString()) << "row " << r;
        EXPECT_TRUE(view.visualRect(cell).contains(placed.at(r))) << "row " << r;
    }
}

INSTANTIATE_TEST_SUITE_P(Arrivals, EqTableViewTest,
                         ::testing::ValuesIn(std::vector<Arrival> {
                             {"AtTheEnd", [](QStandardItemModel &m) { m.appendRow(row(QStringLiteral("new"))); }},
                             {"AtTheTop", [](QStandardItemModel &m) { m.insertRow(0, row(QStringLiteral("new"))); }},
                             {"InTheMiddle",
                              [](QStandardItemModel &m) {
                                  m.insertRow(1, row(QStringLiteral("new 1")));
                                  m.insertRow(2, row(QStringLiteral("new 2")));
                              }},
                         }),
                         [](const ::testing::TestParamInfo<Arrival> &info) { return std::string(info.param.name); });

} // namespace

} // namespace test_eqtableview
