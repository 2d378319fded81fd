#include "managerwindowfixture.h"

#include "communication/demodevicecontroller.h"
#include "communication/mockdevicedialog.h"
#include "modelgui/qelgui.h"
#include "modelgui/windowgeometry.h"
#include "support/eventloop.h"
#include "support/logcapture.h"
#include "support/showntext.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubdeveloper/project/projectsettings.h"
#include "zubdeveloper/window/zubdeveloperwindow.h"
#include "zubmanager/devtools.h"
#include "zubmanager/zubdeviceoverviewdelegate.h"
#include "zubmanager/zubdeviceoverviewmodel.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>

#include <algorithm>
#include <functional>

namespace {

// The application font of the test is set for the life of the guard.
class FontGuard
{
public:
    explicit FontGuard(double pointSize)
        : m_old(QApplication::font())
    {
        QFont font = m_old;
        font.setPointSizeF(pointSize);
        QApplication::setFont(font);
    }
    ~FontGuard() { QApplication::setFont(m_old); }

private:
    QFont m_old;
};

using MainWindowTest = ManagerWindowTest;

TEST_F(MainWindowTest, LargeApplicationFontsAreReducedToElevenPoints)
{
    const struct
    {
        double before;
        double after;
    } cases[] = {{13.0, 11.0}, {11.0, 11.0}, {10.0, 10.0}};
    for (const auto &c : cases) {
        FontGuard font(c.before);
        makeWindow();
        EXPECT_DOUBLE_EQ(QApplication::font().pointSizeF(), c.after) << c.before;
        window.reset();
    }
}

TEST_F(MainWindowTest, FixedSizesFollowTheScaleFactor)
{
    // scale = logical dpi / 96 x font points / 8.25: the font size that gives 1.25 at the screen's dpi.
    QWidget probe;
    FontGuard font(1.25 * 8.25 * 96.0 / probe.logicalDpiX());
    makeWindow();
    ASSERT_NEAR(QelGui::computeScalingFactor(window.get()), 1.25, 1e-9);
    // The designed 875 x 500, on a screen without room for them bounded by it.
    const QSize room = WindowGeometry::availableGeometry(window.get()).size()
        - QSize(WindowGeometry::FrameAllowance, WindowGeometry::FrameAllowance);
    const int width = std::min(875, room.width());
    EXPECT_EQ(window->width(), width);
    EXPECT_EQ(window->minimumWidth(), width);
    EXPECT_EQ(window->maximumWidth(), width);
    EXPECT_GE(window->minimumHeight(), std::min(500, room.height()));
    for (const char *name : {"leftStack", "rightStack"}) {
        auto *stack = window->findChild<QStackedWidget *>(QLatin1String(name));
        ASSERT_NE(stack, nullptr) << name;
        EXPECT_EQ(stack->height(), 150) << name;
        EXPECT_EQ(stack->maximumHeight(), 150) << name;
    }
}

// A laptop at 150 % (1366 x 768 shows 910 x 512) with a raised desktop font, like the test's screen, is narrower than the
// window's designed width: the window keeps to the screen, so its right half and the designer's button stay in reach.
TEST_F(MainWindowTest, ALargeFontOnASmallScreenKeepsTheWindowOnTheScreen)
{
    for (const double points : {10.0, 11.0, 14.0}) {
        SCOPED_TRACE(points);
        FontGuard font(points);
        makeWindow();
        const QRect available = WindowGeometry::availableGeometry(window.get());
        ASSERT_GT(int(700 * QelGui::computeScalingFactor(window.get())), available.width());
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        const QRect frame = window->frameGeometry();
        EXPECT_TRUE(available.contains(frame))
            << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
        // Both buttons on the screen, and wide enough for their labels.
        for (const char *name : {"openDeveloperButton", "openSystemButton"}) {
            auto *button = window->findChild<QPushButton *>(QLatin1String(name));
            ASSERT_NE(button, nullptr) << name;
            const QRect shown(button->mapToGlobal(QPoint(0, 0)), button->size());
            EXPECT_TRUE(available.contains(shown)) << name;
            EXPECT_GE(button->width(), button->minimumSizeHint().width()) << name;
        }
        window.reset();
    }
}

TEST_F(MainWindowTest, ShowsTheDeviceTableAndTheProjectSummary)
{
    makeWindow();
    EXPECT_EQ(window->windowTitle(), QCoreApplication::applicationName() + QStringLiteral(" Manager"));
    auto *table = window->findChild<QTableView *>(QStringLiteral("deviceTableView"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model(), window->deviceTableModel());
    EXPECT_NE(dynamic_cast<ZubDeviceOverviewDelegate *>(table->itemDelegate()), nullptr);
    EXPECT_TRUE(table->verticalHeader()->isHidden());
    EXPECT_EQ(table->selectionMode(), QAbstractItemView::NoSelection);

    auto *left = window->findChild<QStackedWidget *>(QStringLiteral("leftStack"));
    auto *right = window->findChild<QStackedWidget *>(QStringLiteral("rightStack"));
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->currentWidget()->objectName(), QStringLiteral("developerBox"));
    EXPECT_EQ(right->currentWidget()->objectName(), QStringLiteral("zubSystemBox"));

    auto *summary = window->findChild<QTextBrowser *>(QStringLiteral("developerSummary"));
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->toPlainText(),
              QStringLiteral("No %1 Designer project is opened so far.").arg(QCoreApplication::applicationName()));
}

TEST_F(MainWindowTest, DeveloperMenuAndItsShortcutsOnlyInDeveloperMode)
{
    for (const bool developerMode : {false, true}) {
        makeWindow(developerMode);
        QStringList menus;
        for (QAction *menu : window->menuBar()->actions())
            menus << menu->text();
        EXPECT_EQ(menus, developerMode ? QStringList({"&Help", "&Developer"}) : QStringList({"&Help"}));

        QAction *devTools = window->findChild<QAction *>(QStringLiteral("showDevToolsAction"));
        QAction *mockDevices = window->findChild<QAction *>(QStringLiteral("showMockDevicesAction"));
        EXPECT_EQ(devTools != nullptr, developerMode);
        EXPECT_EQ(mockDevices != nullptr, developerMode);
        if (developerMode) {
            EXPECT_EQ(devTools->shortcut(), QKeySequence(Qt::Key_F12));
            EXPECT_EQ(mockDevices->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F12));
            devTools->trigger();
            EXPECT_TRUE(window->devTools()->isVisible());
            EXPECT_TRUE(window->devTools()->isWindow());
            mockDevices->trigger();
            EXPECT_TRUE(window->mockDeviceDialog()->isVisible());
        }
        window.reset();
    }
}

// The developer menu's windows shown again after they were minimised come back from the task bar.
TEST_F(MainWindowTest, DeveloperWindowsShownAgainComeBackFromTheTaskBar)
{
    makeWindow(true);
    const struct
    {
        const char *action;
        QWidget *shown;
    } cases[] = {
        {"showDevToolsAction", window->devTools()},
        {"showMockDevicesAction", window->mockDeviceDialog()},
    };
    for (const auto &c : cases) {
        QAction *show = window->findChild<QAction *>(QLatin1String(c.action));
        ASSERT_NE(show, nullptr) << c.action;
        show->trigger();
        c.shown->showMinimized();
        show->trigger();
        EXPECT_TRUE(c.shown->isVisible()) << c.action;
        EXPECT_FALSE(c.shown->isMinimized()) << c.action;
    }
}

TEST_F(MainWindowTest, AboutBoxNamesTheVersionsAndTheLibraries)
{
    makeWindow();
    QAction *about = window->findChild<QAction *>(QStringLiteral("aboutAction"));
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->text(), QStringLiteral("About ZENK %1...").arg(QCoreApplication::applicationName()));
    const QString version = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(QStringLiteral("7.8.9"));
    about->trigger();
    QCoreApplication::setApplicationVersion(version);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown.at(0).title, QStringLiteral("About ZENK %1").arg(QCoreApplication::applicationName()));
    const QString text = dialogs.shown.at(0).text;
    EXPECT_TRUE(text.contains(QStringLiteral("Version: 7.8.9"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Qt</a> ") + QLatin1String(qVersion())));
    for (const char *library : {"Qwt", "QuaZip", "FFTW", "Boost", "Armadillo", "SQLite", "zlib", "AsyncFuture"})
        EXPECT_TRUE(text.contains(QLatin1String(library))) << library;
    EXPECT_FALSE(text.contains(QStringLiteral("%1")));
    EXPECT_FALSE(text.contains(QStringLiteral("%2")));
}

TEST_F(MainWindowTest, ApplicationMessages)
{
    const struct
    {
        QByteArray message;
        const char *boxText; // empty: no box
    } cases[] = {
        {QByteArrayLiteral("raise"), ""},
        {QByteArrayLiteral("raise and more"), ""},
        {QByteArrayLiteral("open:/some/where/project.zubp"), "Sorry, I don't know what to do with ZUBP-files."},
        // The path ends at the first NUL byte.
        {QByteArrayLiteral("open:relative/take.Wav\0.zubp"), "Sorry, I don't know what to do with WAV-files."},
        {QByteArrayLiteral("open:"), "Sorry, I don't know what to do with -files."},
        // A suffix that looks like markup is shown as it is.
        {QByteArrayLiteral("open:/some/where/take.<b>&amp"), "Sorry, I don't know what to do with <B>&AMP-files."},
        {QByteArrayLiteral("hello"), ""},
    };
    makeWindow();
    QStringList seen;
    dialogs.beforeAnswer = [&seen](QMessageBox *box) {
        seen << TestSupport::shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
    };
    for (const auto &c : cases) {
        dialogs.shown.clear();
        seen.clear();
        window->processApplicationMessage(c.message);
        if (*c.boxText) {
            ASSERT_EQ(dialogs.shown.size(), 1) << c.message.constData();
            EXPECT_EQ(dialogs.shown.at(0).title, QStringLiteral("Unknown Filetype"));
            EXPECT_EQ(seen.value(0).toStdString(), c.boxText);
        } else {
            EXPECT_TRUE(dialogs.shown.isEmpty()) << c.message.constData();
        }
    }
}

// A second start is the way back to a main window that was closed while the designer stayed open, or minimised.
TEST_F(MainWindowTest, RaiseBringsBackAClosedOrMinimisedWindow)
{
    const struct
    {
        const char *name;
        std::function<void(QWidget *)> putAway;
    } cases[] = {
        {"closed", [](QWidget *w) { w->close(); }},
        {"minimised", [](QWidget *w) { w->showMinimized(); }},
    };
    makeWindow();
    for (const auto &c : cases) {
        window->show();
        c.putAway(window.get());
        window->processApplicationMessage(QByteArrayLiteral("raise"));
        EXPECT_TRUE(window->isVisible()) << c.name;
        EXPECT_FALSE(window->isMinimized()) << c.name;
    }
}

TEST_F(MainWindowTest, OpeningTheDesignerProjectTwiceKeepsOneWindow)
{
    makeWindow(true);
    auto *button = window->findChild<QPushButton *>(QStringLiteral("openDeveloperButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Open Designer Project"));
    EXPECT_FALSE(button->icon().isNull());
    button->click();
    QPointer<ZubDeveloperWindow> first = window->developerWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(first->isDeveloperMode());
    // Its marker goes once the plot view has computed every shown curve.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !QFile::exists(marker(QStringLiteral("dev"))); }, TestSupport::WillHappenMs));

    first->showMinimized();
    button->click();
    EXPECT_EQ(window->developerWindow(), first);
    EXPECT_FALSE(first->isMinimized());
    first->hide();
    button->click();
    EXPECT_TRUE(first->isVisible());
    window.reset();
    EXPECT_TRUE(first.isNull());
}

TEST_F(MainWindowTest, QuittingWhileTheDesignerComputesItsCurvesAsksNothingAtTheNextStart)
{
    makeWindow();
    window->findChild<QPushButton *>(QStringLiteral("openDeveloperButton"))->click();
    ASSERT_NE(window->developerWindow(), nullptr);
    // Its curves are still being computed, so the marker of its opening is still there when the user quits.
    ASSERT_TRUE(QFile::exists(marker(QStringLiteral("dev"))));
    window.reset();
    EXPECT_FALSE(QFile::exists(marker(QStringLiteral("dev"))));

    makeWindow();
    EXPECT_TRUE(dialogs.shown.isEmpty()) << dialogs.titles().join(QLatin1Char(',')).toStdString();
}

TEST_F(MainWindowTest, StartLeavesNoMarkerAndCreatesTheProjectDatabase)
{
    // A fresh profile: nothing has made the data folder, yet the start is guarded from its first step.
    ASSERT_FALSE(QDir(dataDir()).exists());
    LogCapture log;
    makeWindow();
    EXPECT_FALSE(log.contains(QtWarningMsg, QStringLiteral("Cannot create the start-up marker")))
        << log.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_FALSE(QFile::exists(marker(QStringLiteral("dev"))));
    EXPECT_FALSE(QFile::exists(marker(QStringLiteral("sce"))));
    EXPECT_EQ(window->dbManager()->fileState(), DbManager::FileState::Ok);
    EXPECT_GT(QFileInfo(projectFile()).size(), 0);
}

// The designer's marker belongs to the opening of the designer: a start neither asks about it nor clears it.
TEST_F(MainWindowTest, StartLeavesTheDesignerMarkerAlone)
{
    ASSERT_TRUE(touch(marker(QStringLiteral("sce"))));
    makeWindow();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    EXPECT_TRUE(QFile::exists(marker(QStringLiteral("sce"))));
    EXPECT_FALSE(QFile::exists(marker(QStringLiteral("dev"))));
}

QTextBrowser *projectSummary(const ZubManagerWindow *window)
{
    return window->findChild<QTextBrowser *>(QStringLiteral("developerSummary"));
}

// The heading is the project's model name, as the developer window edits it; of the project settings only that
// name touches the summary.
TEST_F(MainWindowTest, SummaryHeadingShowsAndFollowsTheModelName)
{
    makeWindow();
    QTextBrowser *summary = projectSummary(window.get());
    ASSERT_NE(summary, nullptr);
    window->presetManager()->setCurrentDeviceTypeId(130);
    ProjectSettings *settings = window->dbManager()->projectSettings();
    ASSERT_TRUE(settings && settings->hasModelColumns);

    const auto heading = [summary] {
        const QTextBlock first = summary->document()->firstBlock();
        return first.blockFormat().headingLevel() == 3 ? first.text() : QStringLiteral("(no heading)");
    };
    for (const QString &name : {QStringLiteral("Stage Amp 2"), QStringLiteral("<b>Tour</b> & Co")}) {
        ASSERT_TRUE(settings->set(QStringLiteral("model_name"), name));
        EXPECT_EQ(heading(), name);
        EXPECT_TRUE(summary->toPlainText().endsWith(
            QStringLiteral("based on: %1").arg(ApplicationRepository::repository().deviceNameByTypeId(130))))
            << summary->toPlainText().toStdString();
    }

    ASSERT_TRUE(settings->set(QStringLiteral("model_name"), QStringLiteral("Stage Amp 2")));
    QSignalSpy rewritten(summary, &QTextEdit::textChanged);
    ASSERT_TRUE(settings->set(QStringLiteral("model_id"), 77));
    EXPECT_TRUE(rewritten.isEmpty());
    EXPECT_EQ(heading(), QStringLiteral("Stage Amp 2"));
}

} // namespace

// A demo project file that is there but gives no device says so the first time demo devices are switched on; only
// its log line told before.
TEST_F(MainWindowTest, ABrokenDemoProjectIsReportedWhenDemoDevicesAreFirstSwitchedOn)
{
    // Nothing next to the test program: the demo project is looked up in the data folder of the test's home.
    const QString demo = QDir(dataDir()).filePath(DemoDeviceController::demoProjectList().first());
    ASSERT_TRUE(touch(demo, "no database"));
    makeWindow();
    QAction *action = window->findChild<QAction *>(QStringLiteral("demoDevicesAction"));
    ASSERT_NE(action, nullptr);
    EXPECT_TRUE(dialogs.shown.isEmpty());

    action->trigger();
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown.first().title, QStringLiteral("Demo Devices"));
    EXPECT_EQ(dialogs.shown.first().icon, QMessageBox::Warning);
    EXPECT_TRUE(dialogs.shown.first().text.contains(QDir::toNativeSeparators(QDir::cleanPath(demo))))
        << dialogs.shown.first().text.toStdString();
    EXPECT_TRUE(dialogs.shown.first().text.contains(QStringLiteral("cannot be read as a device definition")));

    // Said once: switching off and on again shows nothing more.
    action->trigger();
    action->trigger();
    EXPECT_EQ(dialogs.shown.size(), 1);
}
