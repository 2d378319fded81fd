#include "modelgui/palette.h"
#include "modelgui/qelgui.h"

#include "support/colourcontrast.h"
#include "support/desktoppalette.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabBar>
#include <QTableView>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <tuple>

// Texts in the application style, rendered and measured: each reaches the contrast WCAG asks of normal text (4.5:1)
// against its own background, enabled or not. A disabled control looks disabled by its greys, not by fading out.

namespace {

using TestSupport::contrastRatio;
using TestSupport::textContrast;

constexpr double NormalTextContrast = 4.5;

// The widget to render, and the part of it that shows the text (borders and indicators left out), taken once it
// is laid out; an empty rectangle measures the whole widget.
struct Rendered
{
    QWidget *widget;
    std::function<QRect()> textArea;
};

struct TextCase
{
    const char *name;
    std::function<Rendered(QWidget *parent)> build;
};

std::function<QRect()> whole()
{
    return [] { return QRect(); };
}

std::function<QRect()> inner(QWidget *widget, int margin, int right = 0)
{
    return [=] { return widget->rect().adjusted(margin, margin, -margin - right, -margin); };
}

// A tab bar of two tabs, the first current, measured on the tab.
std::function<Rendered(QWidget *)> tabBar(int tab)
{
    return [tab](QWidget *p) {
        auto *w = new QTabBar(p);
        w->addTab(QStringLiteral("Main"));
        w->addTab(QStringLiteral("Out 6"));
        return Rendered {w, [w, tab] { return w->tabRect(tab).adjusted(3, 3, -3, -3); }};
    };
}

const TextCase textCases[] = {
    {"label",
     [](QWidget *p) {
         auto *w = new QLabel(QStringLiteral("Gain In 1"), p);
         return Rendered {w, whole()};
     }},
    {"push button",
     [](QWidget *p) {
         auto *w = new QPushButton(QStringLiteral("Recall Preset"), p);
         return Rendered {w, inner(w, 4)};
     }},
    {"combo box",
     [](QWidget *p) {
         auto *w = new QComboBox(p);
         w->addItem(QStringLiteral("Stage (2 way)"));
         return Rendered {w, inner(w, 4, 20)};
     }},
    {"line edit",
     [](QWidget *p) {
         auto *w = new QLineEdit(QStringLiteral("Main Left"), p);
         return Rendered {w, inner(w, 3)};
     }},
    {"spin box",
     [](QWidget *p) {
         auto *w = new QDoubleSpinBox(p);
         w->setValue(12.5);
         return Rendered {w, inner(w, 3, 16)};
     }},
    {"group box title",
     [](QWidget *p) {
         auto *w = new QGroupBox(QStringLiteral("Output Routing"), p);
         w->setMinimumSize(200, 60);
         return Rendered {w, [w] { return QRect(12, 0, 90, w->fontMetrics().height()); }};
     }},
    {"current tab", tabBar(0)},
    {"other tab", tabBar(1)},
    {"table header",
     [](QWidget *p) {
         auto *model = new QStandardItemModel(1, 2, p);
         model->setHorizontalHeaderLabels({QStringLiteral("Output"), QStringLiteral("Input")});
         auto *w = new QTableView(p);
         w->setModel(model);
         w->setMinimumSize(250, 80);
         return Rendered {w->horizontalHeader(), whole()};
     }},
};

void PrintTo(const TextCase &c, std::ostream *os)
{
    *os << c.name;
}

class StyleLegibilityTest : public testing::TestWithParam<std::tuple<TextCase, bool>>
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->setStyleSheet(Palette::buildApplicationStylesheet());
        new QVBoxLayout(window.get());
    }

    void show(QWidget *widget)
    {
        window->layout()->addWidget(widget);
        window->resize(300, 150);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    std::unique_ptr<QWidget> window;
};

TEST_P(StyleLegibilityTest, TextReachesNormalTextContrast)
{
    const TextCase &c = std::get<0>(GetParam());
    const bool enabled = std::get<1>(GetParam());
    const Rendered rendered = c.build(window.get());
    QWidget *top = rendered.widget;
    while (top->parentWidget() != window.get())
        top = top->parentWidget();
    top->setEnabled(enabled);
    show(top);
    const QImage picture = rendered.widget->grab().toImage();
    EXPECT_GE(textContrast(picture, rendered.textArea()), NormalTextContrast);
    // Disabled, the control keeps to greys: the theme's colours mark what can be used.
    if (!enabled) {
        EXPECT_EQ(TestSupport::colouredPixels(picture), 0);
    }
}

std::string caseName(const testing::TestParamInfo<std::tuple<TextCase, bool>> &info)
{
    std::string name = std::string(std::get<1>(info.param) ? "Enabled" : "Disabled") + std::get<0>(info.param).name;
    name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
    return name;
}

INSTANTIATE_TEST_SUITE_P(Widgets, StyleLegibilityTest, testing::Combine(testing::ValuesIn(textCases), testing::Bool()),
                         caseName);

// The entries of an opened drop-down list, the current one and the others, are legible on the list's background.
TEST(StyleLegibility, DropDownListEntriesReachNormalTextContrast)
{
    QWidget window;
    window.setStyleSheet(Palette::buildApplicationStylesheet());
    auto *layout = new QVBoxLayout(&window);
    auto *box = new QComboBox(&window);
    box->addItems({QStringLiteral("Stage (2 way)"), QStringLiteral("Fullrange"), QStringLiteral("Install (3 way)")});
    box->setCurrentIndex(1);
    layout->addWidget(box);
    window.resize(300, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    box->showPopup();
    QAbstractItemView *list = box->view();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window()));
    list->setCurrentIndex(list->model()->index(1, 0));
    const QImage picture = list->viewport()->grab().toImage();
    for (int row = 0; row < box->count(); ++row) {
        const QRect item = list->visualRect(list->model()->index(row, 0));
        ASSERT_FALSE(item.isEmpty()) << row;
        EXPECT_GE(textContrast(picture, item.adjusted(2, 2, -2, -2)), NormalTextContrast)
            << qPrintable(box->itemText(row));
    }
    box->hidePopup();
}

// The developer window keeps the desktop's palette; a spin box marked as out of its recommended range gets a fixed
// yellow background there, and its number must still read when the desktop's text is light.
TEST(StyleLegibility, RangeViolatedSpinBoxReadsOnADarkDesktop)
{
    const TestSupport::DarkDesktop darkDesktop;

    QWidget window;
    window.setStyleSheet(Palette::ZubDeveloperStyleSheet);
    auto *layout = new QVBoxLayout(&window);
    auto *box = new QDoubleSpinBox(&window);
    box->setValue(12.5);
    layout->addWidget(box);
    window.resize(200, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QelGui::setStyleProperty(box, "isRangeViolated", true);
    const QImage picture = box->grab().toImage();
    // The number, without the frame the style draws round the box.
    const QRect text(6, 5, box->fontMetrics().horizontalAdvance(box->text()), box->height() - 10);
    EXPECT_GE(textContrast(picture, text), NormalTextContrast);
}

TEST(StyleLegibility, LinkColoursReachNormalTextContrastOnTheWindowsBackground)
{
    const QPalette palette = Palette::withLinkColours(QPalette());
    const QColor background(Qt::black);
    for (QPalette::ColorRole role : {QPalette::Link, QPalette::LinkVisited})
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
            EXPECT_GE(contrastRatio(palette.color(group, role), background), NormalTextContrast) << role << group;
}

} // namespace
