/*
 * Drives the main window as a user would and checks its title, menus, editor tabs, busy overlay
 * and PDF report. Tests prepare the project first and then call makeWindow; the helpers find
 * widgets by object name, so they need that window to exist. The folder of the last report lives
 * in QSettings, outside the fixture's objects, and is removed before and after each test. Report
 * tests answer dialogs through a scoped DialogAnswerer and read the result back with the external
 * tool pdftotext.
 */
#include "system/deviceobject.h"
#include "system/devicesmodel.h"
#include "system/listenerobjecteditor.h"
#include "system/speakerlibrary.h"
#include "system/speakerlibrarymodel.h"
#include "system/zubsystemwindow.h"

#include "listenerobjectfixture.h"
#include "modelgui/extendedbusyanimation.h"
#include "support/dialoganswerer.h"

#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>

#include <memory>

namespace {

class ZubSystemWindowTest : public ListenerObjectFixture
{
protected:
    // A report folder left by an earlier run would break the checks that the setting is absent, so
    // it is removed before the test body.
    void SetUp() override
    {
        ListenerObjectFixture::SetUp();
        QSettings().remove(QStringLiteral("systemReportPath"));
    }
    // The window works on the fixture's manager and must be gone before the base fixture tears
    // down.
    void TearDown() override
    {
        window.reset();
        QSettings().remove(QStringLiteral("systemReportPath"));
        ListenerObjectFixture::TearDown();
    }

    void makeWindow() { window = std::make_unique<ZubSystemWindow>(manager.get(), nullptr, nullptr); }

    QTabWidget *editorTabs() const { return window->findChild<QTabWidget *>(QStringLiteral("editorTabs")); }
    QString currentTab() const { return editorTabs()->tabText(editorTabs()->currentIndex()); }
    // Goes by the visible title. An unknown title leaves the current tab as it was without a
    // failure, so callers check the outcome.
    void selectTab(const QString &title)
    {
        for (int i = 0; i < editorTabs()->count(); ++i) {
            if (editorTabs()->tabText(i) == title)
                editorTabs()->setCurrentIndex(i);
        }
    }
    QMenu *menu(const char *name) const { return window->menuBar()->findChild<QMenu *>(QLatin1String(name)); }
    // The text must match exactly, including trailing dots such as in "Generate Report...". Gives
    // nullptr if no entry matches, while the menu itself has to exist.
    QAction *action(const char *menuName, const QString &text) const
    {
        for (QAction *a : menu(menuName)->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }

    std::unique_ptr<ZubSystemWindow> window;
};

struct TitleCase
{
    const char *project;
    bool unsaved;
    const char *title;
};

TEST(ZubSystemWindowTitle, FollowsProjectTitleAndUnsavedChanges)
{
    // Without a project title the unsaved flag makes no difference and the result is plain "WEM".
    // With one, the asterisk follows the title directly: "Hall" unsaved becomes "Hall* - WEM".
    const TitleCase cases[]
        = {{"", false, "WEM"}, {"", true, "WEM"}, {"Hall", false, "Hall - WEM"}, {"Hall", true, "Hall* - WEM"}};
    for (const TitleCase &c : cases)
        EXPECT_EQ(ZubSystemWindow::titleFor(QLatin1String(c.project), c.unsaved), QLatin1String(c.title)) << c.title;
}

TEST_F(ZubSystemWindowTest, ProjectWithoutFileHasPlainTitleAndNoSave)
{
    makeWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("WEM"));
    QAction *save = action("fileMenu", QStringLiteral("Save Project"));
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled());
}

TEST_F(ZubSystemWindowTest, MenusHoldTheirEntriesInOrder)
{
    makeWindow();
    QStringList file;
    // Separators enter the list as "|", so the comparison fixes the grouping as well as the order:
    // ten entries, two of them separators.
    for (QAction *a : menu("fileMenu")->actions())
        file << (a->isSeparator() ? QStringLiteral("|") : a->text());
    EXPECT_EQ(
        file,
        QStringList({"New Project", "Open Project...", "Save Project", "Save Project as...", "Recent Projects", "|",
                     "Generate Report...", "|", "Install Speaker Definition...", "Manage Speaker Definitions..."}));
    EXPECT_EQ(action("fileMenu", QStringLiteral("New Project"))->shortcut(), QKeySequence(QKeySequence::New));
    EXPECT_FALSE(action("fileMenu", QStringLiteral("Generate Report..."))->icon().isNull());
    ASSERT_NE(action("scenarioMenu", QStringLiteral("Properties")), nullptr);
    QStringList tabs;
    for (int i = 0; i < editorTabs()->count(); ++i)
        tabs << editorTabs()->tabText(i);
    EXPECT_EQ(tabs, QStringList({"Scenario", "Audience", "Device", "Routing", "Auto EQ"}));
}

TEST_F(ZubSystemWindowTest, AddListenerActionsAddEachTypeAndShowIt)
{
    makeWindow();
    QPushButton *add = window->listenerObjectEditor()->findChild<QPushButton *>(QStringLiteral("addButton"));
    ASSERT_NE(add, nullptr);
    const QList<QAction *> actions = add->menu()->actions();
    // The menu has seven entries, but the loop triggers the first six, whose position equals the
    // object type they add.
    ASSERT_EQ(actions.size(), 7);
    for (int type = 0; type < 6; ++type) {
        actions.at(type)->trigger();
        // Each trigger must add exactly one row. As the model starts empty, the object of type 3,
        // for example, lands in row 3, so the type can serve as the row below.
        ASSERT_EQ(model->rowCount(), type + 1);
        EXPECT_EQ(model->listenerObject(type)->type(), type);
    }
    EXPECT_EQ(model->listenerObject(5)->getByColId(2).toString(), QStringLiteral("Annular Sector"));
}

TEST_F(ZubSystemWindowTest, ShowingAnObjectSelectsItAndBringsItsTabForward)
{
    ListenerObject *first = add(0);
    ListenerObject *second = add(2);
    makeWindow();
    ASSERT_EQ(currentTab(), QStringLiteral("Scenario"));
    EXPECT_EQ(window->currentObject(), nullptr);
    window->showListener(second);
    EXPECT_EQ(currentTab(), QStringLiteral("Audience"));
    EXPECT_EQ(window->listenerObjectEditor()->currentObject(), second);
    EXPECT_EQ(window->currentObject(), second);
    // The Audience tab is already in front here, so this call shows that the selection moves even
    // without a change of tab.
    window->showListener(first);
    EXPECT_EQ(window->currentObject(), first);

    DeviceObject *matrix = manager->devicesModel()->deviceObject(0);
    ASSERT_NE(matrix, nullptr);
    window->showDevice(matrix);
    EXPECT_EQ(currentTab(), QStringLiteral("Device"));
    EXPECT_EQ(window->currentObject(), matrix);
}

TEST_F(ZubSystemWindowTest, RoutingTabClearsTheCurrentObject)
{
    add(1);
    makeWindow();
    selectTab(QStringLiteral("Audience"));
    // Nothing was selected by hand: opening the tab is enough to give a current object. This has
    // to hold first, or the null after the Routing tab would prove nothing.
    ASSERT_NE(window->currentObject(), nullptr);
    selectTab(QStringLiteral("Routing"));
    EXPECT_EQ(window->currentObject(), nullptr);
}

TEST_F(ZubSystemWindowTest, RiggingPlotOnlyOnDeviceTabWithLoudspeakerSystem)
{
    makeWindow();
    window->show();
    QWidget *rigging = window->findChild<QWidget *>(QStringLiteral("riggingPlot"));
    ASSERT_NE(rigging, nullptr);
    // isVisibleTo asks whether the plot would show along with the window. It is checked first on
    // the opening tab and then on the Device tab with the matrix, and is hidden in both.
    EXPECT_FALSE(rigging->isVisibleTo(window.get()));
    // The virtual matrix is no loudspeaker system.
    window->showDevice(manager->devicesModel()->deviceObject(0));
    EXPECT_FALSE(rigging->isVisibleTo(window.get()));
}

TEST_F(ZubSystemWindowTest, BusyOverlayFollowsTheMeasurementLoads)
{
    makeWindow();
    auto *busy = window->findChild<ExtendedBusyAnimation *>(QStringLiteral("busyOverlay"));
    ASSERT_NE(busy, nullptr);
    EXPECT_EQ(busy->explanation(), QStringLiteral("Loading Measurements..."));
    // The window is never shown in this test, so isVisible would be false throughout. isVisibleTo
    // tells whether the overlay itself has been hidden.
    EXPECT_FALSE(busy->isVisibleTo(window.get()));
    SpeakerLibrary *speakers = library->speakerLibrary();
    ASSERT_NE(speakers, nullptr);
    // Emits the library's signals by hand, so the overlay is tested without loading a single
    // measurement.
    emit speakers->startedLoadingSpeakers();
    EXPECT_TRUE(busy->isVisibleTo(window.get()));
    emit speakers->finishedLoadingSpeakers();
    EXPECT_FALSE(busy->isVisibleTo(window.get()));
}

// The "-" sends the text to standard output. If the tool is not installed or takes longer than 60
// seconds the result is empty, which fails the caller's search for text.
QString pdfText(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!process.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST_F(ZubSystemWindowTest, ReportCancelledFailedAndWritten)
{
    exec(QStringLiteral("UPDATE scenario SET name='Open Air Stage'"));
    // The name was changed behind the object's back in the database; the reload brings it into the
    // scenario before the window and the report use it.
    manager->scenario()->reload();
    makeWindow();
    const QString folder = path(QStringLiteral("reports"));
    ASSERT_TRUE(QDir().mkpath(folder));

    {
        // No file is queued, so the file dialog counts as cancelled: no second dialog appears and
        // no folder is remembered. Each answerer has its own block, so its record of dialogs
        // starts empty.
        DialogAnswerer answerer;
        window->generateReport();
        ASSERT_EQ(answerer.titles(), QStringList({"Generate Report"}));
    }
    EXPECT_FALSE(QSettings().contains(QStringLiteral("systemReportPath")));

    // Below a regular file nothing can be written.
    QFile blocker(path(QStringLiteral("blocker")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    {
        DialogAnswerer answerer;
        answerer.files << path(QStringLiteral("blocker/report.pdf"));
        window->generateReport();
        // Entry 0 is the file dialog and entry 1 the error message, which must name the path that
        // could not be written.
        ASSERT_EQ(answerer.shown.size(), 2);
        EXPECT_EQ(answerer.shown.at(1).title, QStringLiteral("Failed Generating Report"));
        EXPECT_TRUE(answerer.shown.at(1).text.contains(path(QStringLiteral("blocker/report.pdf"))));
        EXPECT_EQ(answerer.shown.at(1).icon, QMessageBox::Critical);
    }
    // A failed report must not change the remembered folder either; only the successful one below
    // sets it.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("systemReportPath")));

    const QString target = QDir(folder).filePath(QStringLiteral("stage.pdf"));
    {
        DialogAnswerer answerer;
        answerer.files << target;
        window->generateReport();
        // Success is silent: the file dialog is the single one shown.
        ASSERT_EQ(answerer.shown.size(), 1);
    }
    EXPECT_TRUE(pdfText(target).contains(QStringLiteral("Open Air Stage")));
    // What is remembered is the folder, not the file: writing stage.pdf into reports stores the
    // absolute path of reports.
    EXPECT_EQ(QSettings().value(QStringLiteral("systemReportPath")).toString(), QDir(folder).absolutePath());

    // The next report is proposed in the remembered folder under the scenario's name.
    {
        DialogAnswerer answerer;
        // With no file queued this run is cancelled again; it serves only to record where the file
        // dialog starts.
        window->generateReport();
        ASSERT_EQ(answerer.fileDialogStarts.size(), 1);
        EXPECT_EQ(answerer.fileDialogStarts.at(0), QDir(folder).absolutePath());
    }
}

} // namespace
