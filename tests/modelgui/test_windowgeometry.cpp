/*
 * Checks that windows are sized, placed, saved and restored so that they end up usable on the
 * current screen. Two tables test the plain calculations on sizes and rectangles. The other tests
 * work with real windows: one is arranged, saved under the prefix "test" and destroyed, then an
 * equal one is restored and compared once it is on screen. QSettings is the only thing the two
 * windows share, and the fixture points it at a temporary home before the first use. Some tests
 * write odd settings directly instead of saving them.
 */
#include "modelgui/windowgeometry.h"

#include "support/environmentguard.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <memory>

namespace {

// One row of the size table; fitted is the expected result for the three inputs above it.
struct FitCase
{
    const char *name;
    QSize wanted;
    QSize minimum;
    QRect available;
    QSize fitted;
};

// The fitted size leaves 40 pixels of the area free in each direction, so 1600x1000 allows
// 1560x960. The minimum is applied last and wins: an area of 1050x700 would allow 1010x660, but
// the result is 1024x690, even where that is larger than the screen.
const FitCase fitCases[] = {
    {"room enough", QSize(1000, 700), QSize(800, 600), QRect(0, 0, 1600, 1000), QSize(1000, 700)},
    {"frame left on a screen of the wanted size", QSize(1600, 1000), QSize(800, 600), QRect(0, 0, 1600, 1000),
     QSize(1560, 960)},
    {"smaller screen", QSize(1560, 960), QSize(1024, 690), QRect(0, 0, 1280, 800), QSize(1240, 760)},
    {"never below the minimum", QSize(1560, 960), QSize(1024, 690), QRect(0, 0, 1050, 700), QSize(1024, 690)},
    {"a screen below the minimum", QSize(1560, 960), QSize(1024, 690), QRect(0, 0, 800, 600), QSize(1024, 690)},
    {"panels take room", QSize(1560, 960), QSize(1024, 690), QRect(0, 30, 1600, 940), QSize(1560, 900)},
};

TEST(WindowGeometry, FittedSizeKeepsTheWindowOnItsScreen)
{
    for (const FitCase &c : fitCases)
        EXPECT_EQ(WindowGeometry::fittedSize(c.wanted, c.minimum, c.available), c.fitted) << c.name;
}

// One row of the position table. The rectangles are given as x, y, width and height.
struct MoveCase
{
    const char *name;
    QRect frame;
    QRect available;
    QRect moved;
};

// Moving never changes the size. A frame at x 1400 and 400 wide would end at 1800 on a screen of
// 1600, so it goes to 1200. The left and top edges win when both sides cannot fit, as in the last
// row, so the title bar stays within reach. Areas need not start at 0: the second screen spans
// 1600 to 3200, hence 2800.
const MoveCase moveCases[] = {
    {"inside stays", QRect(100, 100, 400, 300), QRect(0, 0, 1600, 1000), QRect(100, 100, 400, 300)},
    {"past the right and bottom", QRect(1400, 900, 400, 300), QRect(0, 0, 1600, 1000), QRect(1200, 700, 400, 300)},
    {"past the left and top", QRect(-150, -40, 400, 300), QRect(0, 0, 1600, 1000), QRect(0, 0, 400, 300)},
    {"second screen", QRect(3100, 500, 400, 300), QRect(1600, 0, 1600, 1000), QRect(2800, 500, 400, 300)},
    {"below a top panel", QRect(10, 5, 400, 300), QRect(0, 30, 1600, 970), QRect(10, 30, 400, 300)},
    {"larger than the screen", QRect(-300, 200, 2000, 1200), QRect(0, 0, 1600, 1000), QRect(0, 0, 2000, 1200)},
};

TEST(WindowGeometry, MovedIntoBringsTheFrameOntoTheArea)
{
    for (const MoveCase &c : moveCases)
        EXPECT_EQ(WindowGeometry::movedInto(c.frame, c.available), c.moved) << c.name;
}

// A window with two named splitters and one without a name, in a home of its own.
class WindowGeometryRestoreTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Both variables are set before the first QSettings object is made, so that clear() and
        // everything after it work in the temporary directory.
        homeGuard = std::make_unique<EnvironmentGuard>("HOME", QFile::encodeName(home.path()));
        configGuard = std::make_unique<EnvironmentGuard>("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
        QSettings().clear();
    }
    // Runs before the members are destroyed, so the settings cleared are still those in the
    // temporary home.
    void TearDown() override { QSettings().clear(); }

public:
    // Public and static because a free function further down builds its windows with it as well.
    static std::unique_ptr<QMainWindow> makeWindow()
    {
        auto window = std::make_unique<QMainWindow>();
        window->setMinimumSize(300, 200);
        auto *outer = new QSplitter(Qt::Horizontal);
        // The object name becomes the last part of the settings key, such as
        // "testSplitterSizes/outer".
        outer->setObjectName(QStringLiteral("outer"));
        auto *inner = new QSplitter(Qt::Vertical);
        inner->setObjectName(QStringLiteral("inner"));
        auto *unnamed = new QSplitter(Qt::Vertical);
        for (QSplitter *splitter : {inner, unnamed}) {
            splitter->addWidget(new QLabel(QStringLiteral("a")));
            splitter->addWidget(new QLabel(QStringLiteral("b")));
        }
        outer->addWidget(inner);
        outer->addWidget(unnamed);
        window->setCentralWidget(outer);
        return window;
    }

protected:
    // Declared before the guards and so destroyed after them: the directory exists as long as the
    // variables point to it.
    QTemporaryDir home;
    std::unique_ptr<EnvironmentGuard> homeGuard;
    std::unique_ptr<EnvironmentGuard> configGuard;
};

TEST_F(WindowGeometryRestoreTest, WithoutStoredGeometryTheFirstSizeIsFittedAndCentred)
{
    auto window = makeWindow();
    // Far wider than a usual screen, so the width has to be cut, while the height mostly fits.
    const QSize first(5000, 400);
    EXPECT_FALSE(WindowGeometry::restore(window.get(), QStringLiteral("test"), first));
    const QRect available = WindowGeometry::availableGeometry(window.get());
    const QSize fitted = WindowGeometry::fittedSize(first, window->minimumSize(), available);
    EXPECT_EQ(window->size(), fitted);
    // Strictly smaller, because room must be left for the frame that the window system adds.
    EXPECT_LT(fitted.width(), available.width());
    EXPECT_EQ(window->geometry().center().x(), available.center().x());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // The frame is only known once the window is on screen, so this is checked after it is
    // exposed.
    EXPECT_TRUE(available.contains(window->frameGeometry())) << available.width() << "x" << available.height();
}

TEST_F(WindowGeometryRestoreTest, WithoutStoredGeometryAnInvalidFirstSizeLeavesTheWindow)
{
    auto window = makeWindow();
    window->resize(420, 330);
    // A default QSize is invalid and means that there is no first size to apply.
    EXPECT_FALSE(WindowGeometry::restore(window.get(), QStringLiteral("test"), QSize()));
    EXPECT_EQ(window->size(), QSize(420, 330));
}

TEST_F(WindowGeometryRestoreTest, StoredGeometryAndSplitterSizesComeBackUnderTheirKeys)
{
    auto window = makeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->setGeometry(40, 50, 520, 380);
    auto *outer = window->findChild<QSplitter *>(QStringLiteral("outer"));
    auto *inner = window->findChild<QSplitter *>(QStringLiteral("inner"));
    outer->setSizes({150, 360});
    inner->setSizes({250, 100});
    // A splitter fits the requested sizes to the room it has, so the real ones are read back for
    // the comparison.
    const QList<int> outerSizes = outer->sizes();
    const QList<int> innerSizes = inner->sizes();
    WindowGeometry::save(window.get(), QStringLiteral("test"));
    const QRect geometry = window->geometry();
    // The first window is gone before the second is made, so what comes back can only be from the
    // settings.
    window.reset();

    QSettings settings;
    EXPECT_TRUE(settings.contains(QStringLiteral("testGeometry")));
    EXPECT_TRUE(settings.contains(QStringLiteral("testSplitterSizes/outer")));
    EXPECT_TRUE(settings.contains(QStringLiteral("testSplitterSizes/inner")));
    // At the top level there is one key, testGeometry, and one group, testSplitterSizes.
    EXPECT_EQ(settings.childKeys().size() + settings.childGroups().size(), 2);

    auto again = makeWindow();
    // The first size of 900x700 must be ignored, since a stored geometry exists.
    EXPECT_TRUE(WindowGeometry::restore(again.get(), QStringLiteral("test"), QSize(900, 700)));
    again->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(again.get()));
    EXPECT_EQ(again->geometry(), geometry);
    EXPECT_EQ(again->findChild<QSplitter *>(QStringLiteral("outer"))->sizes(), outerSizes);
    EXPECT_EQ(again->findChild<QSplitter *>(QStringLiteral("inner"))->sizes(), innerSizes);
}

// A geometry stored with a screen that has gone since (a monitor unplugged, a laptop undocked) or on a larger one:
// the window comes back whole on the screen it is mostly on, not with its controls off every screen. A window left
// maximized keeps the geometry it had before, which must come back on the screen too, or un-maximizing the window
// puts its edges and corners off every screen.
TEST_F(WindowGeometryRestoreTest, StoredGeometryPartlyOffTheScreensComesBackOnTheScreen)
{
    // The cases are built from the real area, so they hold on a screen of any size. QRect::right()
    // is the last column inside, so starting at right() - 99 leaves 100 of the 400 columns
    // visible.
    const QRect available = WindowGeometry::availableGeometry(nullptr);
    const struct
    {
        const char *name;
        QRect stored;
        bool maximized;
        // False where the stored size exceeds the area, since the window then has to shrink and
        // not just move.
        bool keepsItsSize;
    } cases[] = {
        {"past the right edge", QRect(available.right() - 99, available.top() + 100, 400, 300), false, true},
        {"past the bottom edge", QRect(available.left() + 50, available.bottom() - 99, 400, 300), false, true},
        {"past the left edge", QRect(available.left() - 300, available.top() + 100, 400, 300), false, true},
        {"larger than the screen",
         QRect(available.left(), available.top() + 30, available.width() + 200, available.height() + 150), false,
         false},
        {"maximized, past the bottom right corner",
         QRect(available.right() - 199, available.bottom() - 149, 400, 300), true, true},
        {"maximized, larger than the screen",
         QRect(available.left(), available.top() + 30, available.width() + 600, available.height() + 400), true,
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto window = makeWindow();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->setGeometry(c.stored);
        // The window system may refuse a place partly off the screen; without this check the case
        // could pass without testing anything.
        ASSERT_EQ(window->geometry(), c.stored);
        if (c.maximized) {
            // Maximizing keeps the rectangle set above as the normal geometry, and save() has to
            // store both.
            window->showMaximized();
            ASSERT_TRUE(QTest::qWaitFor([&window] { return window->isMaximized(); }));
        }
        WindowGeometry::save(window.get(), QStringLiteral("test"));
        window.reset();

        auto again = makeWindow();
        EXPECT_TRUE(WindowGeometry::restore(again.get(), QStringLiteral("test"), QSize(900, 700)));
        again->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(again.get()));
        if (c.maximized) {
            ASSERT_TRUE(QTest::qWaitFor([&again] { return again->isMaximized(); }));
            const QRect maximized = again->geometry();
            again->showNormal();
            // Leaving the maximized state takes effect later, so the test waits for the geometry
            // to change before looking at the normal one.
            ASSERT_TRUE(QTest::qWaitFor([&again, maximized] { return again->geometry() != maximized; }));
        }
        EXPECT_TRUE(available.contains(again->geometry()))
            << again->geometry().x() << "," << again->geometry().y() << " " << again->width() << "x" << again->height();
        // Moved only, when it fits.
        if (c.keepsItsSize) {
            EXPECT_EQ(again->size(), c.stored.size());
        }
    }
}

TEST_F(WindowGeometryRestoreTest, SplitterSizesOfAnotherLayoutAreIgnored)
{
    QSettings settings;
    // Three sizes for a splitter with two panes, as another layout would have left them.
    settings.setValue(QStringLiteral("testSplitterSizes/inner"), QVariantList {10, 20, 30});
    settings.setValue(QStringLiteral("testGeometry"), QByteArray("not a geometry"));
    auto window = makeWindow();
    window->resize(600, 400);
    auto *inner = window->findChild<QSplitter *>(QStringLiteral("inner"));
    inner->setSizes({120, 80});
    const QList<int> before = inner->sizes();
    // The stored bytes cannot be restored, so the answer is false as if nothing were stored, and
    // without a valid first size the window stays at 600x400.
    EXPECT_FALSE(WindowGeometry::restore(window.get(), QStringLiteral("test"), QSize()));
    EXPECT_EQ(inner->sizes(), before);
    EXPECT_EQ(window->size(), QSize(600, 400));
}

// Sizes of the inner splitter after the window with them stored first shows.
QList<int> innerSizesShownWith(const QVariantList &stored)
{
    QSettings settings;
    // Clears what an earlier call stored. With an empty list nothing is written back, so the
    // result shows the sizes the splitter takes by itself.
    settings.remove(QStringLiteral("testSplitterSizes"));
    if (!stored.isEmpty())
        settings.setValue(QStringLiteral("testSplitterSizes/inner"), stored);
    auto window = WindowGeometryRestoreTest::makeWindow();
    // The same size in every call, so that results of different calls can be compared.
    window->resize(600, 400);
    WindowGeometry::restore(window.get(), QStringLiteral("test"), QSize());
    window->show();
    if (!QTest::qWaitForWindowExposed(window.get()))
        return {};
    // Read after the window is shown, when the layout has given the panes their final sizes. A
    // window that never shows gives an empty list, which cannot equal two sizes.
    return window->findChild<QSplitter *>(QStringLiteral("inner"))->sizes();
}

// A damaged settings file, or one saved while the splitter had no room, must not open the window with a blank area
// where every pane of a splitter is collapsed; such sizes are ignored and the splitter keeps its own.
TEST_F(WindowGeometryRestoreTest, SplitterSizesThatLeaveNoPaneOrAreNoSizesAreIgnored)
{
    // The reference for all cases below. Both panes must have room here, or a match would prove
    // nothing.
    const QList<int> own = innerSizesShownWith({});
    ASSERT_EQ(own.size(), 2);
    ASSERT_GT(own[0], 0);
    ASSERT_GT(own[1], 0);
    const struct
    {
        const char *name;
        QVariantList stored;
    } cases[] = {
        {"all zero", {0, 0}},
        {"words", {QStringLiteral("wide"), QStringLiteral("narrow")}},
        {"one a word", {150, QStringLiteral("x")}},
        {"a negative size", {-5, 300}},
        {"a fraction", {QStringLiteral("150.5"), 200}},
    };
    // One bad entry rejects the whole list: with 150 and "x" the first pane does not get its 150
    // either.
    for (const auto &c : cases)
        EXPECT_EQ(innerSizesShownWith(c.stored), own) << c.name;

    // A pane the user collapsed stays collapsed.
    const QList<int> collapsed = innerSizesShownWith({0, 300});
    ASSERT_EQ(collapsed.size(), 2);
    EXPECT_EQ(collapsed[0], 0);
    EXPECT_GT(collapsed[1], 0);
}

// A pane hidden when the window closed (a view shown only for some selections) reads 0 then; that 0 is no size the user
// chose, and the pane must get room when it shows again in a later run.
TEST_F(WindowGeometryRestoreTest, APaneHiddenWhenTheSizesWereSavedGetsRoomWhenItShows)
{
    // Both windows hide the first pane before they are shown, like a form whose view is not needed
    // at the start.
    const auto makeWithFirstPaneHidden = [] {
        auto window = makeWindow();
        window->resize(600, 400);
        window->findChild<QSplitter *>(QStringLiteral("inner"))->widget(0)->hide();
        return window;
    };
    {
        auto window = makeWithFirstPaneHidden();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // The hidden pane reports 0 at this point, the same number a pane collapsed by the user
        // would give.
        WindowGeometry::save(window.get(), QStringLiteral("test"));
    }
    auto window = makeWithFirstPaneHidden();
    auto *inner = window->findChild<QSplitter *>(QStringLiteral("inner"));
    WindowGeometry::restore(window.get(), QStringLiteral("test"), QSize());
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    inner->widget(0)->show();
    // The layout gives the pane its room some time after show(), so the test waits for it.
    // value(0) gives 0 for a missing entry instead of failing an assertion.
    EXPECT_TRUE(QTest::qWaitFor([inner] { return inner->sizes().value(0) > 0; })) << inner->sizes().value(0);
    EXPECT_GT(inner->sizes().value(1), 0);
}

} // namespace
