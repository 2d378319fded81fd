#include "modelgui/pagescrollarea.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QMainWindow>
#include <QPushButton>
#include <QScrollBar>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/QTest>

#include <functional>

namespace test_pagescrollarea {

namespace {

enum class Size { Tall, Wide, Fits };

// A window whose page holds a slider, a spin box and a combo box, each with a value that a wheel step changes, beside
// a spacer that makes the page taller or wider than the window, or neither.
struct Page
{
    explicit Page(Size size)
    {
        auto *content = new QWidget;
        auto *layout = new QVBoxLayout(content);
        focusHolder = new QPushButton(QStringLiteral("holds the focus"));
        slider = new QSlider(Qt::Horizontal);
        slider->setRange(0, 100);
        slider->setValue(50);
        spin = new QDoubleSpinBox;
        spin->setValue(5.0);
        combo = new QComboBox;
        combo->addItems({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
        combo->setCurrentIndex(1);
        for (QWidget *w : std::initializer_list<QWidget *> {focusHolder, slider, spin, combo}) {
            w->setMaximumWidth(200);
            layout->addWidget(w);
        }
        layout->addSpacing(size == Size::Tall ? 3000 : 0);
        layout->addStretch();
        content->setMinimumWidth(size == Size::Wide ? 3000 : 0);
        scroll = new PageScrollArea;
        scroll->setWidget(content);
        window.setCentralWidget(scroll);
        window.resize(300, 400);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        focusHolder->setFocus();
    }

    // A wheel step down, as the window system gives it: to the window, over the control. Sent from here, it does not go
    // up from a spin box's line edit to the box, so it is given where the box is under the pointer itself (its
    // buttons).
    void wheelOver(QWidget *control)
    {
        const QPoint at = control->mapTo(&window, QPoint(control->width() - 4, control->height() / 2));
        EXPECT_EQ(window.childAt(at), control);
        QWheelEvent event(at, window.mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(window.windowHandle(), &event);
    }

    QMainWindow window;
    PageScrollArea *scroll = nullptr;
    QPushButton *focusHolder = nullptr;
    QSlider *slider = nullptr;
    QDoubleSpinBox *spin = nullptr;
    QComboBox *combo = nullptr;
};

struct Control
{
    const char *name;
    std::function<QWidget *(Page &)> widget;
    std::function<double(Page &)> value;
};

const Control controls[] = {
    {"slider", [](Page &p) { return p.slider; }, [](Page &p) { return double(p.slider->value()); }},
    {"spin box", [](Page &p) { return p.spin; }, [](Page &p) { return p.spin->value(); }},
    {"combo box", [](Page &p) { return p.combo; }, [](Page &p) { return double(p.combo->currentIndex()); }},
};

} // namespace

TEST(PageScrollArea, WhileThePageScrollsTheWheelOverAControlWithoutFocusScrollsThePage)
{
    for (const Control &c : controls) {
        SCOPED_TRACE(c.name);
        Page page(Size::Tall);
        ASSERT_TRUE(page.scroll->scrolls());
        const double before = c.value(page);
        page.wheelOver(c.widget(page));
        EXPECT_EQ(c.value(page), before);
        EXPECT_GT(page.scroll->verticalScrollBar()->value(), 0);
        EXPECT_FALSE(c.widget(page)->hasFocus());
    }
}

TEST(PageScrollArea, AFocusedControlOrAPageThatCannotMoveTheWheelsWayKeepsTheWheel)
{
    const struct
    {
        const char *name;
        Size size;
        bool focused;
    } cases[] = {
        {"focused", Size::Tall, true}, {"page fits", Size::Fits, false}, {"only the width scrolls", Size::Wide, false}};
    for (const Control &c : controls) {
        for (const auto &k : cases) {
            SCOPED_TRACE(std::string(c.name) + ", " + k.name);
            Page page(k.size);
            ASSERT_EQ(page.scroll->scrolls(), k.size != Size::Fits);
            if (k.focused)
                c.widget(page)->setFocus();
            const double before = c.value(page);
            page.wheelOver(c.widget(page));
            EXPECT_NE(c.value(page), before);
            EXPECT_EQ(page.scroll->verticalScrollBar()->value(), 0);
        }
    }
}

} // namespace test_pagescrollarea
