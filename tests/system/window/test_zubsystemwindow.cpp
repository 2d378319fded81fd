/*
 * Drives the system window through its menus, tabs, tables and dialogs and checks what a user
 * would see, as well as what lands in the settings, the project database and the written PDF. The
 * fixtures supply an open project and its managers; a test first arranges data or settings, then
 * builds the window, then acts on it. Persistent settings are shared state, so the fixtures and
 * tests clear the keys they touch. Dialogs are answered by a helper object that has to exist
 * before the action that opens them. A derived fixture swaps in a library with loudspeaker types,
 * and a parameterised test on top of it makes the database refuse writes.
 */
#include "system/library/speakerlibrary.h"
#include "system/library/speakerlibrarymodel.h"
#include "system/model/deviceobject.h"
#include "system/model/devicesmodel.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/model/scenariodbmanager.h"
#include "system/prediction/spectrum.h"
#include "system/views/riggingpicture.h"
#include "system/views/riggingplot.h"
#include "system/views/sideviewwidget.h"
#include "system/views/topviewwidget.h"
#include "system/window/adddspdialog.h"
#include "system/window/addspeakersystemdialog.h"
#include "system/window/deviceeditor.h"
#include "system/window/listenerobjecteditor.h"
#include "system/window/objecteditorheader.h"
#include "system/window/scenarioreportgenerator.h"
#include "system/window/zubsystemwindow.h"

#include "listenerobjectfixture.h"
#include "modelgui/extendedbusyanimation.h"
#include "modelgui/qelgui.h"
#include "modelgui/windowgeometry.h"
#include "pdfpictures.h"
#include "speakerlibraryfolder.h"
#include "support/dialoganswerer.h"
#include "support/eventloop.h"
#include "support/showntext.h"
#include "system/library/speakerlibraryfixture.h"
#include "system/model/loudspeakerfixture.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <memory>

namespace {

// As in a first run: no stored geometry or splitter sizes of the window.
void forgetWindowPlace()
{
    // Settings outlive a window and a test, so the tests that compare stored places call this at
    // their start and again at their end. A size left by one of them would otherwise decide how a
    // window in a later test opens.
    QSettings settings;
    settings.remove(QStringLiteral("systemWindowGeometry"));
    settings.remove(QStringLiteral("systemWindowSplitterSizes"));
}

// The window is not built in SetUp: each test calls makeWindow() itself once the settings,
// listeners or devices that the window should find at construction are in place.
class ZubSystemWindowTest : public ListenerObjectFixture
{
protected:
    // A report folder remembered from an earlier run would change where the report dialog starts,
    // so the key goes before the test body runs.
    void SetUp() override
    {
        ListenerObjectFixture::SetUp();
        QSettings().remove(QStringLiteral("systemReportPath"));
    }
    // The window holds a plain pointer to the manager, which the base fixture owns. It therefore
    // has to be destroyed before the base TearDown takes the project apart.
    void TearDown() override
    {
        window.reset();
        QSettings().remove(QStringLiteral("systemReportPath"));
        ListenerObjectFixture::TearDown();
    }

    // The assignment builds the new window before it destroys the old one. A test that plays a
    // restart calls window.reset() first, so that two windows never share the manager and the
    // settings.
    void makeWindow() { window = std::make_unique<ZubSystemWindow>(manager.get(), nullptr, nullptr); }

    QTabWidget *editorTabs() const { return window->findChild<QTabWidget *>(QStringLiteral("editorTabs")); }
    QString currentTab() const { return editorTabs()->tabText(editorTabs()->currentIndex()); }
    // Changes the tab through the tab widget, which emits the same signal as a click on the tab.
    // An unknown title changes nothing and reports nothing, so a misspelt one shows only in the
    // checks that follow.
    void selectTab(const QString &title)
    {
        for (int i = 0; i < editorTabs()->count(); ++i) {
            if (editorTabs()->tabText(i) == title)
                editorTabs()->setCurrentIndex(i);
        }
    }
    // Looks the menu up by object name, not by its visible title; null if there is none, and
    // action() uses the result without a check.
    QMenu *menu(const char *name) const { return window->menuBar()->findChild<QMenu *>(QLatin1String(name)); }
    // Matches the full text exactly, trailing dots included, so "Save Project" does not find "Save
    // Project as...". Returns null when no entry matches, which the callers can assert on.
    QAction *action(const char *menuName, const QString &text) const
    {
        for (QAction *a : menu(menuName)->actions()) {
            if (a->text() == text)
                return a;
        }
        return nullptr;
    }

    // Owned here and empty until makeWindow(). Resetting it in the middle of a test stands for
    // leaving the program while the project stays open.
    std::unique_ptr<ZubSystemWindow> window;
};

// One row of the title table: the project's name, whether it has unsaved changes, and the title
// the user should read.
struct TitleCase
{
    const char *project;
    bool unsaved;
    const char *title;
};

// titleFor() needs no window, so this is a plain test without the fixture. A project without a
// name gets no star even with unsaved changes; otherwise the star follows the name directly, as in
// "Hall* - WEM".
TEST(ZubSystemWindowTitle, FollowsProjectTitleAndUnsavedChanges)
{
    const TitleCase cases[]
        = {{"", false, "WEM"},
           {"", true, "WEM"},
           {"Hall", false, "Hall - WEM"},
           {"Hall", true, "Hall* - WEM"},
           // A file's name may hold what the toolkit takes for the place of its unsaved-changes mark.
           {"Hall [*] 2", false, "Hall [*] 2 - WEM"},
           {"Hall [*] 2", true, "Hall [*] 2* - WEM"}};
    // The title is compared as it is shown, not as the raw string: Qt gives "[*]" in a window
    // title a meaning of its own, so the two can differ.
    for (const TitleCase &c : cases) {
        EXPECT_EQ(TestSupport::shownWindowTitle(ZubSystemWindow::titleFor(QLatin1String(c.project), c.unsaved)),
                  QLatin1String(c.title))
            << c.title;
    }
}

// The first run opens as large as the screen allows; a closed window comes back with its geometry and splitters.
TEST_F(ZubSystemWindowTest, OpensLargeOnItsScreenAndLaterAsItWasLeft)
{
    forgetWindowPlace();
    makeWindow();
    const QRect available = WindowGeometry::availableGeometry(window.get());
    // Checked before show(), so the size is the one the constructor chose and not one the window
    // system has changed.
    EXPECT_EQ(window->size(),
              WindowGeometry::fittedSize(WindowGeometry::plotWindowSize(QelGui::computeScalingFactor(window.get())),
                                         window->minimumSize(), available));
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Ten pixels right and twenty down from the corner of the free area, at 700 by 500 or the
    // minimum size if that is larger. The place differs from the corner, so a position that was
    // not restored is noticed.
    window->setGeometry(QRect(available.topLeft() + QPoint(10, 20), window->minimumSize().expandedTo(QSize(700, 500))));
    QHash<QString, QList<int>> sizes;
    for (const char *name : {"mainSplitter", "upperSplitter", "rightSplitter"}) {
        auto *splitter = window->findChild<QSplitter *>(QLatin1String(name));
        ASSERT_NE(splitter, nullptr) << name;
        // The second part grows: the first ones have room to give, the second ones minimum sizes to keep.
        QList<int> moved = splitter->sizes();
        // Moves 30 pixels from the first part to the second and keeps the sum: 200 and 300 become
        // 170 and 330. A first part of 60 pixels or less is left alone, so it never falls to 30 or
        // below through this step.
        if (moved[0] > 60) {
            moved[0] -= 30;
            moved[1] += 30;
        }
        splitter->setSizes(moved);
        // The splitter may correct the requested sizes to honour minimum widths. What it really
        // took is recorded, as that is what a later window can restore.
        sizes.insert(QLatin1String(name), splitter->sizes());
    }
    // Read before closing, while the geometry still is that of the window on the screen.
    const QRect left = window->geometry();
    window->close();
    window.reset();

    // The second window shares nothing with the first but the manager and the settings, so an
    // equal geometry can only have come through the settings.
    makeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->geometry(), left);
    for (auto it = sizes.cbegin(); it != sizes.cend(); ++it)
        EXPECT_EQ(window->findChild<QSplitter *>(it.key())->sizes(), it.value()) << qPrintable(it.key());
    forgetWindowPlace();
}

TEST_F(ZubSystemWindowTest, ProjectWithoutFileHasPlainTitleAndNoSave)
{
    makeWindow();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("WEM"));
    // Save needs a file to write to, which the fixture's fresh project does not have. Compare
    // TitleFollowsTheProjectFileAndItsChanges, where the entry is enabled once a file has been
    // chosen.
    QAction *save = action("fileMenu", QStringLiteral("Save Project"));
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(save->isEnabled());
}

TEST_F(ZubSystemWindowTest, MenusHoldTheirEntriesInOrder)
{
    // Separators are written as "|", so the comparison covers the grouping of the entries as well
    // as their texts and order.
    makeWindow();
    QStringList file;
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
    // Other tests find the tabs by these titles, so a renamed tab has to be changed there too.
    EXPECT_EQ(tabs, QStringList({"Scenario", "Audience", "Device", "Routing", "Auto EQ"}));
}

TEST_F(ZubSystemWindowTest, AddListenerActionsAddEachTypeAndShowIt)
{
    makeWindow();
    QPushButton *add = window->listenerObjectEditor()->findChild<QPushButton *>(QStringLiteral("addButton"));
    ASSERT_NE(add, nullptr);
    const QList<QAction *> actions = add->menu()->actions();
    // Entries 0 to 5 add an object whose type number equals the entry's position; entry 6 clones
    // the current object and is left out of the loop. RefusedCommands relies on the same
    // positions.
    ASSERT_EQ(actions.size(), 7);
    for (int type = 0; type < 6; ++type) {
        actions.at(type)->trigger();
        // A new object is appended, so after entry 3 there are four rows and the new object of
        // type 3 is in row 3.
        ASSERT_EQ(model->rowCount(), type + 1);
        EXPECT_EQ(model->listenerObject(type)->type(), type);
    }
    // Column 2 holds the object's name, which for a new object comes from its type.
    EXPECT_EQ(model->listenerObject(5)->getByColId(2).toString(), QStringLiteral("Annular Sector"));
}

TEST_F(ZubSystemWindowTest, ShowingAnObjectSelectsItAndBringsItsTabForward)
{
    ListenerObject *first = add(0);
    ListenerObject *second = add(2);
    makeWindow();
    // Two listeners exist, yet nothing is current at the start: an object becomes current only
    // with the tab that edits its kind.
    ASSERT_EQ(currentTab(), QStringLiteral("Scenario"));
    EXPECT_EQ(window->currentObject(), nullptr);
    window->showListener(second);
    EXPECT_EQ(currentTab(), QStringLiteral("Audience"));
    EXPECT_EQ(window->listenerObjectEditor()->currentObject(), second);
    EXPECT_EQ(window->currentObject(), second);
    // The Audience tab is already in front here, so this call covers a change of selection without
    // a change of tab.
    window->showListener(first);
    EXPECT_EQ(window->currentObject(), first);

    // Row 0 of the devices holds the virtual matrix, which is there without the test adding a
    // device.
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
    // Choosing the tab is enough to make a listener current, provided that one exists; hence the
    // add() before the window is built.
    selectTab(QStringLiteral("Audience"));
    ASSERT_NE(window->currentObject(), nullptr);
    auto *top = window->findChild<TopViewWidget *>(QStringLiteral("topView"));
    auto *side = window->findChild<SideViewWidget *>(QStringLiteral("sideView"));
    ASSERT_TRUE(top && side);
    // Both views have to follow the window's current object, or they would highlight something
    // other than what is being edited.
    EXPECT_EQ(top->currentObject(), window->currentObject());
    EXPECT_EQ(side->currentObject(), window->currentObject());
    // The routing tab edits no single object, so the old selection must be dropped in the window
    // and in both views, not just hidden.
    selectTab(QStringLiteral("Routing"));
    EXPECT_EQ(window->currentObject(), nullptr);
    EXPECT_EQ(top->currentObject(), nullptr);
    EXPECT_EQ(side->currentObject(), nullptr);
}

TEST_F(ZubSystemWindowTest, RiggingPlotOnlyOnDeviceTabWithLoudspeakerSystem)
{
    makeWindow();
    window->show();
    QWidget *rigging = window->findChild<QWidget *>(QStringLiteral("riggingPlot"));
    ASSERT_NE(rigging, nullptr);
    // isVisibleTo() tells whether the plot would be seen if the window were, so these checks do
    // not depend on the window being exposed.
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
    EXPECT_FALSE(busy->isVisibleTo(window.get()));
    SpeakerLibrary *speakers = library->speakerLibrary();
    ASSERT_NE(speakers, nullptr);
    // The signals are emitted by hand, so no measurement is needed. The checks follow without an
    // event loop in between, so the overlay has to react before emit returns.
    emit speakers->startedLoadingSpeakers();
    EXPECT_TRUE(busy->isVisibleTo(window.get()));
    emit speakers->finishedLoadingSpeakers();
    EXPECT_FALSE(busy->isVisibleTo(window.get()));
}

// Extracts the text with the external program pdftotext; the "-" sends it to standard output. If
// the program does not start or takes longer than 60 seconds the result is empty, so a search for
// text in it fails.
QString pdfText(const QString &path)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
    if (!process.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

TEST_F(ZubSystemWindowTest, ReportProposesAFileNameThatStaysInTheReportFolder)
{
    // The blank and the umlaut check that the remembered folder survives the settings and the
    // dialog unchanged.
    const QString folder = path(QStringLiteral("Berichte Süd"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QSettings().setValue(QStringLiteral("systemReportPath"), folder);
    // The slash would make "Halle A" a subfolder of the report folder; it becomes an underscore.
    // The dot in "2.0" must not pass for a file ending, so ".pdf" still follows: "Halle A_B
    // 2.0.pdf". The reload() is needed because the statement goes past the scenario object.
    exec(QStringLiteral("UPDATE scenario SET name='Halle A/B 2.0'"));
    manager->scenario()->reload();
    makeWindow();
    // No file is queued, so the dialog ends without a choice; only the name it proposed matters
    // here.
    DialogAnswerer answerer;
    window->generateReport();
    ASSERT_EQ(answerer.fileDialogProposals.size(), 1);
    EXPECT_EQ(answerer.fileDialogProposals.at(0).toStdString(),
              QDir(folder).filePath(QStringLiteral("Halle A_B 2.0.pdf")).toStdString());
}

// Only absolute folders are remembered: an empty or relative one (a settings file edited by hand or damaged) would
// start the report's dialog in the program's working folder.
TEST_F(ZubSystemWindowTest, ReportStartsInTheDocumentsFolderWhenTheRememberedFolderIsNotAnAbsolutePath)
{
    makeWindow();
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // If the working folder were the documents folder, a dialog started at "." would look right
    // and the test could not tell the two apart.
    ASSERT_NE(QDir::currentPath(), documents);
    for (const char *stored : {"", ".", "reports"}) {
        SCOPED_TRACE(stored);
        // Stored after the window was built: the folder has to be read each time a report is
        // generated, not once at construction.
        QSettings().setValue(QStringLiteral("systemReportPath"), QLatin1String(stored));
        DialogAnswerer answerer;
        window->generateReport();
        ASSERT_EQ(answerer.fileDialogStarts.size(), 1);
        EXPECT_EQ(answerer.fileDialogStarts.at(0).toStdString(), documents.toStdString());
    }
}

// A file name typed without its ending gets the PDF filter's, as every other file the application saves.
TEST_F(ZubSystemWindowTest, ReportTypedWithoutEndingIsWrittenAsPdf)
{
    makeWindow();
    const QString folder = path(QStringLiteral("reports"));
    ASSERT_TRUE(QDir().mkpath(folder));
    DialogAnswerer answerer;
    answerer.files << QDir(folder).filePath(QStringLiteral("stage"));
    window->generateReport();
    // Only the file dialog appeared. Success is silent, so a second entry would be a failure
    // message.
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_TRUE(QFileInfo(QDir(folder).filePath(QStringLiteral("stage.pdf"))).isFile());
    // The ending has to be added before writing; a file under the typed name would mean that the
    // report went to the wrong place first.
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(QStringLiteral("stage"))));
}

TEST_F(ZubSystemWindowTest, ReportCancelledFailedAndWritten)
{
    exec(QStringLiteral("UPDATE scenario SET name='Open Air Stage'"));
    manager->scenario()->reload();
    makeWindow();
    const QString folder = path(QStringLiteral("reports"));
    ASSERT_TRUE(QDir().mkpath(folder));

    {
        DialogAnswerer answerer;
        window->generateReport();
        ASSERT_EQ(answerer.titles(), QStringList({"Generate Report"}));
    }
    // A cancelled dialog must leave the remembered folder as it was, here absent.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("systemReportPath")));

    // Below a regular file nothing can be written. The path is shown as it is, also where it reads as markup.
    QFile blocker(path(QStringLiteral("blocker <A>")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    {
        // The label exists only while the message box is open, so its visible text is collected
        // before the box is answered. If the label read the path as markup, "<A>" would vanish
        // from the display although the box's text property still contained it.
        DialogAnswerer answerer;
        QStringList shown;
        answerer.beforeAnswer = [&shown](QMessageBox *box) {
            shown << TestSupport::shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
        };
        const QString unwritable = path(QStringLiteral("blocker <A>/report.pdf"));
        answerer.files << unwritable;
        window->generateReport();
        // The file dialog comes first and the failure message second, while the hook has run for
        // the message box alone, so its list has one entry.
        ASSERT_EQ(answerer.shown.size(), 2);
        EXPECT_EQ(answerer.shown.at(1).title, QStringLiteral("Failed Generating Report"));
        EXPECT_TRUE(answerer.shown.at(1).text.contains(unwritable));
        EXPECT_EQ(answerer.shown.at(1).icon, QMessageBox::Critical);
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown.first().contains(unwritable)) << shown.first().toStdString();
    }
    // The folder is remembered only after a report was written. Otherwise the next dialog would
    // start at a place that has just proved useless.
    EXPECT_FALSE(QSettings().contains(QStringLiteral("systemReportPath")));

    const QString target = QDir(folder).filePath(QStringLiteral("stage.pdf"));
    {
        DialogAnswerer answerer;
        answerer.files << target;
        window->generateReport();
        ASSERT_EQ(answerer.shown.size(), 1);
    }
    // Searching the text of the finished file shows that the report is a readable PDF with this
    // scenario's name, not merely that some file exists.
    EXPECT_TRUE(pdfText(target).contains(QStringLiteral("Open Air Stage")));
    // The folder is stored without the file name and as an absolute path, the only form that is
    // accepted when it is read back.
    EXPECT_EQ(QSettings().value(QStringLiteral("systemReportPath")).toString(), QDir(folder).absolutePath());

    // The next report is proposed in the remembered folder under the scenario's name.
    {
        DialogAnswerer answerer;
        window->generateReport();
        ASSERT_EQ(answerer.fileDialogStarts.size(), 1);
        EXPECT_EQ(answerer.fileDialogStarts.at(0), QDir(folder).absolutePath());
    }
}

// The same window over a project whose speaker library holds the loudspeaker tests' systems.
class ZubSystemWindowSpeakerTest : public ZubSystemWindowTest
{
protected:
    // Gives access to the loudspeaker fixture's definition document without running its tests. The
    // using-declaration makes document() public, and TestBody() is defined because the test base
    // class leaves it pure virtual. No object is made: document() is called on the type.
    struct SpeakerTypes : LoudspeakerFixture
    {
        using LoudspeakerFixture::document;
        void TestBody() override {}
    };

    // Replaces the project and library that the base set-up made. An ASSERT only leaves the
    // function it stands in, so a fatal failure in the base has to be checked for before going on.
    void SetUp() override
    {
        ZubSystemWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        // The old project goes before the library it was opened with, and the deferred deletes are
        // run at once so that no leftover object outlives that library.
        manager.reset();
        TestSupport::drainDeferredDeletes();
        ASSERT_TRUE(installSpeakerDefinition(path(QStringLiteral("library")), SpeakerTypes::document()));
        library = std::make_unique<SpeakerLibraryModel>(QDir(path(QStringLiteral("library"))));
        ASSERT_GT(library->rowCount(), 0);
        openNewProject();
        // The base's pointer belonged to the project destroyed above; add() and the tests need the
        // new project's model.
        model = manager->listenerObjectsModel();
    }
    // The window goes first, then background tasks are waited for, so that none still runs while
    // the base takes the project and library apart. The base resets the window again, which does
    // nothing on an empty pointer.
    void TearDown() override
    {
        window.reset();
        QThreadPool::globalInstance()->waitForDone();
        ZubSystemWindowTest::TearDown();
    }

    // The model returns an id, negative on failure, but hands out objects by row, hence the step
    // through rowById(). The result is null if the device is no loudspeaker system; a failed add
    // is recorded without ending the test.
    LoudspeakerSystemObject *addSystem(const QString &type, const QString &name)
    {
        DevicesModel *devices = manager->devicesModel();
        const int id = devices->addSpeakerSystem(type, name);
        EXPECT_GE(id, 0) << qPrintable(type);
        return qobject_cast<LoudspeakerSystemObject *>(devices->deviceObject(devices->rowById(id)));
    }
    DeviceObject *matrix() const { return manager->devicesModel()->deviceObject(0); }
    RiggingPlot *riggingPlot() const { return window->findChild<RiggingPlot *>(QStringLiteral("riggingPlot")); }
    // Asks about visibility within the window, so a plot on a hidden pane counts as hidden. The
    // plot must exist, as its pointer is not checked here.
    bool riggingShown() const { return riggingPlot()->isVisibleTo(window.get()); }
    // Asks the spectrum itself rather than the window, so the check shows that the window's
    // decision reached the plot.
    bool eqLayerShown() const
    {
        return window->findChild<Spectrum *>(QStringLiteral("spectrum"))->isEqGuiVisible();
    }

    // A double click, as the window system delivers it, on the row of the scenario pane's table that names `name`.
    bool doubleClickRow(const char *table, const QString &name)
    {
        // Returns false if the table or the name is not found, so that the caller's ASSERT names
        // the step that failed.
        auto *view = window->findChild<QTableView *>(QLatin1String(table));
        if (!view)
            return false;
        for (int row = 0; row < view->model()->rowCount(); ++row) {
            // Column 2 is the name column in both the listener and the device table.
            const QModelIndex index = view->model()->index(row, 2);
            if (index.data().toString() != name)
                continue;
            // The rectangle is in viewport coordinates, and item views get their mouse events on
            // the viewport, so the clicks go there and not to the view. The row has to be scrolled
            // into view.
            const QPoint at = view->visualRect(index).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
            return true;
        }
        return false;
    }
};

TEST_F(ZubSystemWindowSpeakerTest, RiggingPlotShowsTheDeviceEditorsLoudspeakerSystemOnTheDeviceTabOnly)
{
    // Two systems are needed to tell a plot that follows the device editor from one that keeps the
    // first system it was given.
    LoudspeakerSystemObject *left = addSystem(QStringLiteral("line"), QStringLiteral("Left hang"));
    LoudspeakerSystemObject *centre = addSystem(QStringLiteral("cluster"), QStringLiteral("Centre"));
    ASSERT_TRUE(left && centre);
    makeWindow();
    window->show();
    ASSERT_NE(riggingPlot(), nullptr);
    EXPECT_FALSE(riggingShown());

    window->showDevice(left);
    EXPECT_TRUE(riggingShown());
    EXPECT_EQ(riggingPlot()->speakerObject(), left);
    window->showDevice(centre);
    EXPECT_TRUE(riggingShown());
    EXPECT_EQ(riggingPlot()->speakerObject(), centre);

    // Another tab hides the plot; it keeps the device editor's system and shows it again on the way back.
    for (const char *tab : {"Scenario", "Audience", "Routing", "Auto EQ"}) {
        selectTab(QLatin1String(tab));
        EXPECT_FALSE(riggingShown()) << tab;
        EXPECT_EQ(riggingPlot()->speakerObject(), centre) << tab;
    }
    selectTab(QStringLiteral("Device"));
    EXPECT_TRUE(riggingShown());

    // Here the tab stays and the device changes. Unlike a change of tab, this also takes the
    // system away from the plot.
    window->showDevice(matrix());
    EXPECT_FALSE(riggingShown());
    EXPECT_EQ(riggingPlot()->speakerObject(), nullptr);
}

// The rigging plot is hidden on every tab but the device one, so a window closed there saved it without width; the
// next run must still give it room when a loudspeaker system is chosen.
TEST_F(ZubSystemWindowSpeakerTest, RiggingPlotHiddenWhenTheWindowClosedHasRoomInTheNextRun)
{
    forgetWindowPlace();
    LoudspeakerSystemObject *left = addSystem(QStringLiteral("line"), QStringLiteral("Left hang"));
    ASSERT_NE(left, nullptr);
    makeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Guards the point of the test: if the plot were visible now, its width would be stored as
    // usual and the case below would not arise.
    ASSERT_FALSE(riggingShown());
    window->close();
    window.reset();

    makeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    window->showDevice(left);
    ASSERT_TRUE(riggingShown());
    // A collapsed pane keeps its width, out of sight: the splitter tells the room it has.
    auto *row = window->findChild<QSplitter *>(QStringLiteral("upperSplitter"));
    ASSERT_NE(row, nullptr);
    // Gives -1 if the plot were not a direct part of this splitter. value() then returns 0 instead
    // of reading out of range, and the wait below fails cleanly.
    const int index = row->indexOf(riggingPlot());
    // The splitter may hand out the room only when pending layout events run, so the width is
    // polled while events are processed, not read once.
    EXPECT_TRUE(QTest::qWaitFor([row, index] { return row->sizes().value(index) > 0; })) << row->sizes().value(index);
    forgetWindowPlace();
}

TEST_F(ZubSystemWindowSpeakerTest, EqLayerOnlyWhileTheVirtualMatrixIsCurrent)
{
    LoudspeakerSystemObject *left = addSystem(QStringLiteral("line"), QStringLiteral("Left hang"));
    ListenerObject *seat = add(0);
    makeWindow();
    EXPECT_FALSE(eqLayerShown());
    // The steps run in order and each starts from the state the last one left. "matrix again" only
    // selects the Device tab: the layer comes back because the device editor still holds the
    // matrix.
    const struct
    {
        const char *what;
        std::function<void()> step;
        bool shown;
    } steps[] = {
        {"virtual matrix", [&] { window->showDevice(matrix()); }, true},
        {"scenario tab", [&] { selectTab(QStringLiteral("Scenario")); }, false},
        {"matrix again", [&] { selectTab(QStringLiteral("Device")); }, true},
        {"loudspeaker system", [&] { window->showDevice(left); }, false},
        {"back to the matrix", [&] { window->showDevice(matrix()); }, true},
        {"listener position", [&] { window->showListener(seat); }, false},
    };
    for (const auto &step : steps) {
        step.step();
        EXPECT_EQ(eqLayerShown(), step.shown) << step.what;
    }
}

TEST_F(ZubSystemWindowSpeakerTest, EachAddDeviceDialogIsOneKeptInstance)
{
    makeWindow();
    window->show();
    // Searches the actions of the whole window, since these entries are identified by their text
    // alone. The first match is triggered; false means that there was none.
    const auto trigger = [&](const QString &text) {
        for (QAction *a : window->findChildren<QAction *>()) {
            if (a->text() == text) {
                a->trigger();
                return true;
            }
        }
        return false;
    };
    for (const char *text : {"... Speaker System", "... DSP Amplifier"}) {
        // The second use finds the dialog already open and must reuse it; a dialog made per use
        // would give counts of two below.
        for (int use = 0; use < 2; ++use) {
            ASSERT_TRUE(trigger(QLatin1String(text))) << text;
        }
    }
    const QList<AddSpeakerSystemDialog *> speakers = window->findChildren<AddSpeakerSystemDialog *>();
    const QList<AddDspDialog *> dsps = window->findChildren<AddDspDialog *>();
    ASSERT_EQ(speakers.size(), 1);
    ASSERT_EQ(dsps.size(), 1);
    EXPECT_TRUE(speakers.first()->isVisible());
    EXPECT_TRUE(dsps.first()->isVisible());

    // Cancel hides the dialog; the next use shows the same one with the row chosen before.
    AddSpeakerSystemDialog *dialog = speakers.first();
    QListView *list = dialog->list();
    // Row 2 is selected below, which needs at least three entries.
    ASSERT_GT(list->model()->rowCount(), 2);
    list->selectionModel()->select(list->model()->index(2, 0), QItemSelectionModel::ClearAndSelect);
    dialog->reject();
    EXPECT_FALSE(dialog->isVisible());
    // Had reject() scheduled the dialog for deletion, it would be gone after this. Without the
    // call such a dialog could still be found and the next check would pass by luck.
    TestSupport::drainDeferredDeletes();
    ASSERT_TRUE(trigger(QStringLiteral("... Speaker System")));
    // The lists hold pointers, so equality means the same instance. Asserting it first keeps the
    // lines below from using a deleted dialog.
    ASSERT_EQ(window->findChildren<AddSpeakerSystemDialog *>(), speakers);
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_EQ(list->selectionModel()->selectedRows().size(), 1);
    EXPECT_EQ(list->selectionModel()->selectedRows().first().row(), 2);
}

TEST_F(ZubSystemWindowSpeakerTest, DoubleClicksSelectTheObjectAndBringItsTabForward)
{
    LoudspeakerSystemObject *left = addSystem(QStringLiteral("line"), QStringLiteral("Left hang"));
    ListenerObject *seat = add(0);
    // With a second listener present, a double click that just took any listener would not pass
    // reliably.
    add(1);
    // A place away from the origin, used again below to find the pin in the top view.
    seat->set(QStringLiteral("pos_x"), 12.0);
    seat->set(QStringLiteral("pos_y"), -6.0);
    makeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QString seatName = seat->getByColId(2).toString();

    ASSERT_TRUE(doubleClickRow("listenerTable", seatName));
    EXPECT_EQ(currentTab(), QStringLiteral("Audience"));
    EXPECT_EQ(window->listenerObjectEditor()->currentObject(), seat);
    EXPECT_EQ(window->currentObject(), seat);

    // The tables are part of the Scenario tab, which the first double click left; a row can be
    // clicked only while its table is shown.
    selectTab(QStringLiteral("Scenario"));
    ASSERT_TRUE(doubleClickRow("devicesTable", QStringLiteral("Left hang")));
    EXPECT_EQ(currentTab(), QStringLiteral("Device"));
    EXPECT_EQ(window->currentObject(), left);
    EXPECT_TRUE(riggingShown());

    // The top view: the position's pin, from the device tab back to the audience tab.
    auto *top = window->findChild<TopViewWidget *>(QStringLiteral("topView"));
    ASSERT_NE(top, nullptr);
    // Brings the plot's scales up to date before positions are converted into pixels with them.
    top->replot();
    const QPoint canvasPixel(qRound(top->transform(QwtPlot::xBottom, 12.0)),
                             qRound(top->transform(QwtPlot::yLeft, -6.0)));
    // transform() counts from the canvas, but the events are sent to the whole plot widget, whose
    // scales shift the canvas. Without the mapping the click would miss the pin by that offset.
    const QPoint at = top->canvas()->mapTo(top, canvasPixel);
    ASSERT_TRUE(top->rect().contains(at)) << at.x() << "," << at.y();
    // The move comes first, without a button, as a real mouse would arrive at the pin before
    // pressing. Only the double click carries the left button.
    for (const QEvent::Type type : {QEvent::MouseMove, QEvent::MouseButtonDblClick}) {
        QMouseEvent event(type, at, top->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(top, &event);
    }
    EXPECT_EQ(currentTab(), QStringLiteral("Audience"));
    EXPECT_EQ(window->currentObject(), seat);
    EXPECT_FALSE(riggingShown());
}

TEST_F(ZubSystemWindowSpeakerTest, TitleFollowsTheProjectFileAndItsChanges)
{
    makeWindow();
    QAction *save = action("fileMenu", QStringLiteral("Save Project"));
    QAction *saveAs = action("fileMenu", QStringLiteral("Save Project as..."));
    ASSERT_TRUE(save && saveAs);
    // The title drops folder and ending: "hall.wem" is shown as "hall".
    const QString file = path(QStringLiteral("hall.wem"));
    {
        // The answerer lives for the save dialog only. The plain save further down has a file
        // already and must not ask for one.
        DialogAnswerer answerer;
        answerer.files << file;
        saveAs->trigger();
    }
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("hall - WEM"));
    EXPECT_TRUE(save->isEnabled());

    manager->scenario()->set(QStringLiteral("name"), QStringLiteral("Main Hall"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("hall* - WEM"));
    // The entry depends on there being a file, not on unsaved changes: it is enabled both before
    // and after this change.
    EXPECT_TRUE(save->isEnabled());
    save->trigger();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("hall - WEM"));
}

TEST_F(ZubSystemWindowSpeakerTest, BusyOverlayOnAtConstructionWhileMeasurementsLoad)
{
    SpeakerLibrary *speakers = library->speakerLibrary();
    ASSERT_NE(speakers, nullptr);
    const QString pipe = path(QStringLiteral("slow.wox"));
    // Holds the load open until release() is called, so the test decides how long the measurement
    // stays pending instead of racing a fast read.
    BlockingArchive slow(pipe);
    ASSERT_TRUE(slow.isValid());
    speakers->addMeasurementsFromJson(
        QJsonObject {{"measurements", QJsonArray {WoxArchiveWriter::perAngleMeasurement("slow", "bal", "quarter")}}},
        pipe);
    const QFuture<SpeakerLibrary::MeasurementPtr> pending = speakers->measurement(QStringLiteral("slow"), false);
    // The load has begun before the window exists, so the window cannot rely on a start signal and
    // has to ask the library for its state while it is being built.
    ASSERT_TRUE(speakers->hasPendingMeasurements());

    makeWindow();
    auto *busy = window->findChild<ExtendedBusyAnimation *>(QStringLiteral("busyOverlay"));
    ASSERT_NE(busy, nullptr);
    EXPECT_TRUE(busy->isVisibleTo(window.get()));
    ASSERT_TRUE(slow.release());
    // The load ends in the background and the overlay hears of it later, so the test waits for the
    // change instead of checking at once.
    EXPECT_TRUE(TestSupport::waitUntil([&] { return !busy->isVisibleTo(window.get()); }, TestSupport::WillHappenMs));
    EXPECT_FALSE(speakers->hasPendingMeasurements());
}

TEST_F(ZubSystemWindowSpeakerTest, ReportPicturesAreTheRiggingPlots)
{
    LoudspeakerSystemObject *left = addSystem(QStringLiteral("line"), QStringLiteral("Left hang"));
    LoudspeakerSystemObject *centre = addSystem(QStringLiteral("cluster"), QStringLiteral("Centre"));
    ASSERT_TRUE(left && centre);
    makeWindow();
    const QString target = path(QStringLiteral("stage.pdf"));
    {
        DialogAnswerer answerer;
        answerer.files << target;
        window->generateReport();
        ASSERT_EQ(answerer.titles(), QStringList({"Generate Report"}));
    }
    const QVector<QImage> pictures = embeddedPictures(target, path(QStringLiteral("pictures")));
    // One picture for each loudspeaker system, in the order they were added; the virtual matrix
    // gets none.
    ASSERT_EQ(pictures.size(), 2);
    const QSize size(ScenarioReportGenerator::PictureWidth, ScenarioReportGenerator::PictureHeight);
    LoudspeakerSystemObject *const systems[] = {left, centre};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        // Compared at the generator's own picture size, so that pixels line up. A small mean
        // difference is accepted, and the second check uses the same limit the other way round: a
        // report with bare cabinets could not pass both.
        EXPECT_LT(meanDifference(pictures.at(i), RiggingPicture::draw(systems[i], size)), 2.0);
        // Not the cabinets drawn by themselves: the plot's scales and, for the line array, its pin mounting.
        EXPECT_GT(meanDifference(pictures.at(i), ScenarioReportGenerator::drawCabinets(systems[i], size)), 2.0);
    }
}

// Declared ahead because the two types need each other: the table's functions take a pointer to
// the test class, and that class has RefusedCommand as its parameter type.
class RefusedCommandTest;

// A command of an object editor whose write the project refuses: what it needs first, the table the refusal is on,
// and the editor whose message tells of it.
struct RefusedCommand
{
    // Becomes part of the test's name, so it has to be unique in the table and made of letters,
    // digits or underscores.
    const char *name;
    const char *table;
    // The SQL word for the write to refuse, put into the trigger as it stands: "INSERT" or
    // "DELETE".
    const char *event;
    const char *title;
    // Runs before the trigger exists, so what it adds is really written.
    std::function<void(ZubSystemWindow *, RefusedCommandTest *)> prepare;
    // Runs with the trigger in place and should cause exactly one refused write to the table.
    std::function<void(ZubSystemWindow *)> run;
};

// GoogleTest finds this by argument type and uses it in its messages; without it a parameter would
// be printed as raw bytes.
void PrintTo(const RefusedCommand &c, std::ostream *os)
{
    *os << c.name;
}

// A button of the editor's header.
QPushButton *button(const QWidget *editor, const char *name)
{
    // The search goes through the header, so a button of the same name elsewhere in the editor is
    // not picked up. A missing button is recorded as a failure and returned as null; ASSERT cannot
    // be used in a function that returns a value.
    auto *header = editor->findChild<ObjectEditorHeader *>();
    auto *b = header ? header->findChild<QPushButton *>(QLatin1String(name)) : nullptr;
    EXPECT_NE(b, nullptr) << name;
    return b;
}
QWidget *editor(const ZubSystemWindow *window, const char *name)
{
    return window->findChild<QWidget *>(QLatin1String(name));
}
// Triggers the entry at this position of the add menu. A failed ASSERT leaves only this function,
// so the calling test goes on and then fails for lack of a message.
void triggerAdd(const QWidget *editor, int index)
{
    QPushButton *add = button(editor, "addButton");
    ASSERT_TRUE(add && add->menu() && add->menu()->actions().size() > index);
    add->menu()->actions().at(index)->trigger();
}

// The helpers are public because the functions in the command table call them through a pointer
// from outside the class.
class RefusedCommandTest : public ZubSystemWindowSpeakerTest, public testing::WithParamInterface<RefusedCommand>
{
public:
    ListenerObject *addListener() { return add(1); }
    LoudspeakerSystemObject *addSpeaker() { return addSystem(QStringLiteral("line"), QStringLiteral("Main")); }
    // A table name cannot be bound as a query parameter, so it is put into the text; it comes only
    // from the command table. An empty result counts as 0.
    int rows(const QString &table) const
    {
        return values(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).value(0).toInt();
    }
};

TEST_P(RefusedCommandTest, IsReportedAndChangesNothing)
{
    const RefusedCommand &c = GetParam();
    makeWindow();
    c.prepare(window.get(), this);
    const QString table = QLatin1String(c.table);
    // Counted after prepare(), so its rows are included. The trigger that follows makes SQLite
    // abort the statement and undo it; for CloneDevice it reads "BEFORE INSERT ON device".
    const int before = rows(table);
    // A refused write, as from a full disk.
    ASSERT_TRUE(QSqlQuery(manager->database())
                    .exec(QStringLiteral("CREATE TRIGGER refuse BEFORE %1 ON %2 BEGIN SELECT RAISE(ABORT, 'disk is "
                                         "full'); END")
                              .arg(QLatin1String(c.event), table)));
    DialogAnswerer answerer;
    c.run(window.get());
    // Exactly one message: none would hide the failure from the user, and two would mean that it
    // is reported at more than one level.
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown[0].title, QLatin1String(c.title));
    EXPECT_EQ(answerer.shown[0].icon, QMessageBox::Critical);
    // The list may not lose or gain a row either way, so the same check serves the refused inserts
    // and the refused deletes.
    EXPECT_EQ(rows(table), before);
}

// A clone or a removal needs a current object, so those rows first add one and show it.
// RemoveAutoEq adds its object through the menu, which works because the trigger comes later. The
// title follows the kind of object refused: AutoEqForListenerObject starts in the listener editor
// but is reported under "Auto EQ".
const RefusedCommand RefusedCommands[] = {
    {"AddListenerObject", "listener_object", "INSERT", "Audience", [](ZubSystemWindow *, RefusedCommandTest *) {},
     [](ZubSystemWindow *w) { triggerAdd(w->listenerObjectEditor(), 0); }},
    {"CloneListenerObject", "listener_object", "INSERT", "Audience",
     [](ZubSystemWindow *w, RefusedCommandTest *t) { w->showListener(t->addListener()); },
     [](ZubSystemWindow *w) { triggerAdd(w->listenerObjectEditor(), 6); }},
    {"RemoveListenerObject", "listener_object", "DELETE", "Audience",
     [](ZubSystemWindow *w, RefusedCommandTest *t) { w->showListener(t->addListener()); },
     [](ZubSystemWindow *w) { button(w->listenerObjectEditor(), "removeButton")->click(); }},
    {"AutoEqForListenerObject", "auto_eq", "INSERT", "Auto EQ",
     [](ZubSystemWindow *w, RefusedCommandTest *t) { w->showListener(t->addListener()); },
     [](ZubSystemWindow *w) {
         // This button is looked up in the editor itself and not through button(), which searches
         // only the header.
         w->listenerObjectEditor()->findChild<QPushButton *>(QStringLiteral("createAutoEqButton"))->click();
     }},
    {"AddAutoEq", "auto_eq", "INSERT", "Auto EQ", [](ZubSystemWindow *, RefusedCommandTest *) {},
     [](ZubSystemWindow *w) { triggerAdd(editor(w, "autoEqEditor"), 0); }},
    {"RemoveAutoEq", "auto_eq", "DELETE", "Auto EQ",
     [](ZubSystemWindow *w, RefusedCommandTest *) { triggerAdd(editor(w, "autoEqEditor"), 0); },
     [](ZubSystemWindow *w) { button(editor(w, "autoEqEditor"), "removeButton")->click(); }},
    {"CloneDevice", "device", "INSERT", "Device",
     [](ZubSystemWindow *w, RefusedCommandTest *t) { w->showDevice(t->addSpeaker()); },
     [](ZubSystemWindow *w) { w->findChild<DeviceEditor *>()->cloneAction()->trigger(); }},
    {"RemoveDevice", "device", "DELETE", "Device",
     [](ZubSystemWindow *w, RefusedCommandTest *t) { w->showDevice(t->addSpeaker()); },
     [](ZubSystemWindow *w) { button(editor(w, "deviceEditor"), "removeButton")->click(); }},
};

// Names the cases after the table instead of numbering them, so one can be run alone, for example
// as Commands/RefusedCommandTest.IsReportedAndChangesNothing/CloneDevice.
INSTANTIATE_TEST_SUITE_P(Commands, RefusedCommandTest, testing::ValuesIn(RefusedCommands),
                         [](const testing::TestParamInfo<RefusedCommand> &info) { return info.param.name; });

} // namespace
