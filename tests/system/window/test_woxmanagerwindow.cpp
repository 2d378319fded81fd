#include "modelgui/extendedbusyanimation.h"
#include "system/model/deviceobject.h"
#include "system/model/devicesmodel.h"
#include "system/model/loudspeakercomponentobject.h"
#include "system/model/loudspeakersystemobject.h"
#include "system/window/woxmanagerwindow.h"

#include "support/dialoganswerer.h"
#include "support/eventloop.h"
#include "support/logcapture.h"
#include "support/settingsfolderguard.h"
#include "support/showntext.h"
#include "system/model/woxinstallfixture.h"

#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTableView>
#include <QTest>

#include <functional>
#include <vector>

namespace {

class WoxManagerWindowTest : public WoxInstallFixture
{
protected:
    void SetUp() override
    {
        WoxInstallFixture::SetUp();
        settingsFolder.emplace(path("settings"));
        QSettings().clear();
        window = std::make_unique<WoxManagerWindow>(manager.get());
    }
    void TearDown() override
    {
        window.reset();
        WoxInstallFixture::TearDown();
    }

    // A definition file outside the library.
    QString source(const QString &woxId, int version)
    {
        const QString file = path(QStringLiteral("%1-%2.wox").arg(woxId).arg(version));
        EXPECT_TRUE(Def::archive(Def::definition(woxId, version)).write(file));
        return file;
    }
    int installedVersion(const QString &woxId) const
    {
        return library->speakerLibrary()->woxDescription(woxId).version;
    }
    // Chooses the file in the file dialog and runs until the installation has ended (its overlay is gone).
    void chooseAndWait(const QString &file)
    {
        answerer.files << file;
        window->runWoxImport(window.get());
        waitForInstallation();
    }
    void waitForInstallation()
    {
        ASSERT_TRUE(TestSupport::waitUntil(
            [&] { return window->findChildren<ExtendedBusyAnimation *>().isEmpty(); }, TestSupport::WillHappenMs));
    }
    QStringList messageTexts() const
    {
        QStringList texts;
        for (const auto &s : answerer.shown) {
            if (s.kind == "QMessageBox")
                texts << s.title + ": " + s.text;
        }
        return texts;
    }
    // The one box shown is the warning that the project uses what the installation changes, naming the id.
    void expectInUseWarningNaming(const QString &id) const
    {
        ASSERT_EQ(messageTexts().size(), 1) << messageTexts().join('\n').toStdString();
        EXPECT_EQ(answerer.shown.last().title, "Speaker Definition in Use");
        EXPECT_EQ(answerer.shown.last().icon, QMessageBox::Warning);
        EXPECT_TRUE(answerer.shown.last().text.contains(id)) << answerer.shown.last().text.toStdString();
    }
    // Installs version 2 of "a" from the file over version 1 and the project that `arrange` sets up. Without a question
    // it goes in at once; with one, naming the id, the test runs twice: Cancel keeps version 1, OK installs version 2.
    void expectReplacementAsked(const QString &file, bool asked, const QString &named,
                                const std::function<void()> &arrange)
    {
        const std::vector<const char *> answers
            = asked ? std::vector<const char *> {"Cancel", "OK"} : std::vector<const char *> {nullptr};
        for (const char *answer : answers) {
            SCOPED_TRACE(answer ? answer : "no question");
            arrange();
            if (::testing::Test::HasFatalFailure())
                return;
            answerer.shown.clear();
            if (answer)
                answerer.buttons << answer;
            window->tryImportWox(file, window.get());
            waitForInstallation();
            if (!answer) {
                EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join('\n').toStdString();
                EXPECT_EQ(installedVersion("a"), 2);
            } else {
                ASSERT_NO_FATAL_FAILURE(expectInUseWarningNaming(named));
                EXPECT_EQ(installedVersion("a"), QLatin1String(answer) == QLatin1String("OK") ? 2 : 1);
            }
            manager->clearProject();
        }
    }

    DialogAnswerer answerer;
    std::optional<SettingsFolderGuard> settingsFolder;
    std::unique_ptr<WoxManagerWindow> window;
};

TEST_F(WoxManagerWindowTest, TheWindowShowsTheInstalledTable)
{
    EXPECT_EQ(window->windowTitle(), "Speaker Definition Manager");
    EXPECT_EQ(window->installButton()->text(), "Install Speaker Definition ...");
    EXPECT_EQ(window->table()->model(), manager->woxFilesModel());
}

TEST_F(WoxManagerWindowTest, ACancelledFileChoiceChangesNothing)
{
    window->runWoxImport(window.get());
    ASSERT_EQ(answerer.kinds(), QStringList {"QFileDialog"});
    EXPECT_EQ(answerer.shown[0].title, "Install Speaker Definition ...");
    EXPECT_FALSE(QSettings().contains(WoxManagerWindow::ImportPathKey));
    EXPECT_TRUE(library->speakerLibrary()->woxIds().isEmpty());
}

TEST_F(WoxManagerWindowTest, TheFileChoiceStartsInTheDocumentsFolderWhenTheLastOnesFolderHasGone)
{
    // The last definition came from a drive that has been taken away since.
    QSettings().setValue(WoxManagerWindow::ImportPathKey, path(QStringLiteral("Gone Drive/Speakers/k2.wox")));
    window->runWoxImport(window.get());
    ASSERT_EQ(answerer.kinds(), QStringList {"QFileDialog"});
    EXPECT_EQ(answerer.fileDialogStarts.at(0).toStdString(),
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
}

TEST_F(WoxManagerWindowTest, ANewDefinitionIsValidatedThenImportedWithoutAQuestion)
{
    const QString file = source("a", 1);
    QStringList explanations;
    QObject::connect(library.get(), &QAbstractItemModel::modelAboutToBeReset, [&] {
        for (auto *overlay : window->findChildren<ExtendedBusyAnimation *>())
            explanations << overlay->explanation();
    });
    answerer.files << file;
    window->runWoxImport(window.get());
    const QList<ExtendedBusyAnimation *> overlays = window->findChildren<ExtendedBusyAnimation *>();
    ASSERT_EQ(overlays.size(), 1);
    EXPECT_EQ(overlays[0]->explanation(), "Validating WOX...");
    waitForInstallation();
    EXPECT_EQ(explanations, QStringList {"Importing WOX..."});
    EXPECT_EQ(installedVersion("a"), 1);
    EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join('\n').toStdString();
    EXPECT_EQ(QSettings().value(WoxManagerWindow::ImportPathKey).toString(), file);
    EXPECT_EQ(window->table()->model()->rowCount(), 1);
}

struct ReplaceCase
{
    const char *label;
    int installed;
    int chosen;
    const char *answer; // the button pressed in the question; null: no question is expected
    int after;
    const char *question;
};

const ReplaceCase replaceCases[] = {
    {"NewerFileReplacesAtOnce", 1, 2, nullptr, 2, nullptr},
    {"SameVersionCancelled", 2, 2, "Cancel", 2, "This speaker definition seems to be readily installed."},
    {"SameVersionConfirmed", 2, 2, "OK", 2, "This speaker definition seems to be readily installed."},
    {"OlderFileCancelled", 3, 1, "Cancel", 3, "A newer version of this speaker definition is readily installed."},
    {"OlderFileConfirmed", 3, 1, "OK", 1, "A newer version of this speaker definition is readily installed."},
};

class ReplaceTest : public WoxManagerWindowTest, public ::testing::WithParamInterface<ReplaceCase>
{
};

TEST_P(ReplaceTest, AskingFollowsTheInstalledVersion)
{
    const ReplaceCase &c = GetParam();
    install(Def::definition("a", c.installed));
    const QString file = source("a", c.chosen);
    if (c.answer)
        answerer.buttons << c.answer;
    chooseAndWait(file);
    EXPECT_EQ(installedVersion("a"), c.after);
    // The path is remembered whatever the answer.
    EXPECT_EQ(QSettings().value(WoxManagerWindow::ImportPathKey).toString(), file);
    if (!c.question) {
        EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join('\n').toStdString();
        return;
    }
    ASSERT_EQ(messageTexts().size(), 1) << messageTexts().join('\n').toStdString();
    const auto &shown = answerer.shown.last();
    EXPECT_EQ(shown.title, "Replace Installed Speaker Definition?");
    EXPECT_TRUE(shown.text.startsWith(c.question)) << shown.text.toStdString();
    EXPECT_TRUE(shown.text.contains(file));
    EXPECT_EQ(shown.icon, QMessageBox::Question);
}

INSTANTIATE_TEST_SUITE_P(Versions, ReplaceTest, ::testing::ValuesIn(replaceCases),
                         [](const auto &info) { return std::string(info.param.label); });

// Another file whose verification ends while the question about an earlier one is open waits for the answer: the
// answer is given for the library as the question describes it, and the later file is then judged against what the
// answer installed.
TEST_F(WoxManagerWindowTest, AVerificationEndingDuringTheQuestionOfAnotherWaitsForItsAnswer)
{
    install(Def::definition("a", 2));
    const QString same = source("a", 2);
    const QString newer = source("a", 3);
    LogCapture log;
    const auto verified = [&] { return log.texts().filter("WOX verification successful").size(); };
    int pollsSinceVerified = -1;
    answerer.buttons << "OK";
    answerer.beforeBoxAnswer = [&](QMessageBox *) {
        // The newer file's verification is started, and ends, while the question about the same version is open.
        if (pollsSinceVerified < 0 && verified() == 1) {
            pollsSinceVerified = 0;
            window->tryImportWox(newer, window.get());
            return false;
        }
        if (verified() < 2)
            return false;
        return installedVersion("a") == 3 || ++pollsSinceVerified > 20;
    };
    window->tryImportWox(same, window.get());
    waitForInstallation();
    ASSERT_EQ(verified(), 2);
    const QStringList texts = messageTexts();
    ASSERT_EQ(texts.size(), 1) << texts.join('\n').toStdString();
    EXPECT_TRUE(answerer.shown.last().text.startsWith("This speaker definition seems to be readily installed."));
    EXPECT_EQ(installedVersion("a"), 3);
    EXPECT_TRUE(contentOf(library->speakerLibrary()->fnamForWoxId("a")) == contentOf(newer));
}

TEST_F(WoxManagerWindowTest, AnUnreadableFileIsReportedAndInstallsNothing)
{
    const QString file = path("broken.wox");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not an archive");
    f.close();
    chooseAndWait(file);
    EXPECT_EQ(messageTexts(), QStringList {"Error Installing Speaker Definition: Sorry, but I cannot read this WOX file."});
    EXPECT_TRUE(library->speakerLibrary()->woxIds().isEmpty());
    EXPECT_EQ(QSettings().value(WoxManagerWindow::ImportPathKey).toString(), file);
}

TEST_F(WoxManagerWindowTest, AFailedCopyIsReported)
{
    const QString file = source("a", 1);
    window->tryImportWox(file, window.get());
    // Verified already; by the time it would be installed, its place in the library is taken by a folder.
    ASSERT_TRUE(library->speakerLibrary()->libraryFolder().mkpath("a"));
    waitForInstallation();
    ASSERT_EQ(messageTexts().size(), 1);
    EXPECT_TRUE(messageTexts()[0].startsWith("Error Installing Speaker Definition: ")) << messageTexts()[0].toStdString();
    EXPECT_EQ(answerer.shown.last().icon, QMessageBox::Critical);
    EXPECT_TRUE(library->speakerLibrary()->woxIds().isEmpty());
}

// The library folder was deleted while the application ran: the next installation makes it again.
TEST_F(WoxManagerWindowTest, AnInstallationRemakesALibraryFolderDeletedBehindItsBack)
{
    install(Def::definition("a", 1));
    QDir folder = library->speakerLibrary()->libraryFolder();
    ASSERT_TRUE(folder.removeRecursively());
    chooseAndWait(source("b", 1));
    EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join('\n').toStdString();
    EXPECT_EQ(library->speakerLibrary()->woxIds(), QStringList {"b"});
    EXPECT_EQ(installedVersion("b"), 1);
    EXPECT_EQ(window->table()->model()->rowCount(), 1);
}

TEST_F(WoxManagerWindowTest, UninstallOnlyOnConfirmation)
{
    install(Def::definition("a", 1));
    const QString name = library->speakerLibrary()->woxDescription("a").displayName();
    answerer.buttons << "Cancel";
    window->performUninstall("a");
    EXPECT_EQ(installedVersion("a"), 1);
    ASSERT_EQ(answerer.shown.size(), 1);
    EXPECT_EQ(answerer.shown[0].title, "Uninstall Speaker Definition");
    EXPECT_EQ(answerer.shown[0].boxButtons.size(), 2);
    EXPECT_TRUE(answerer.shown[0].boxButtons.contains("Uninstall " + name));

    answerer.buttons << "Uninstall " + name;
    window->performUninstall("a");
    EXPECT_TRUE(library->speakerLibrary()->woxIds().isEmpty());
    EXPECT_EQ(window->table()->model()->rowCount(), 0);
    EXPECT_EQ(answerer.shown.size(), 2);
}

// The removal cannot be undone: Return in the question keeps the definition.
TEST_F(WoxManagerWindowTest, ReturnInTheUninstallQuestionKeepsTheDefinition)
{
    install(Def::definition("a", 1));
    answerer.beforeAnswer = [](QMessageBox *box) { QTest::keyClick(box, Qt::Key_Return); };
    window->performUninstall("a");
    ASSERT_EQ(answerer.titles(), QStringList {"Uninstall Speaker Definition"});
    EXPECT_EQ(library->speakerLibrary()->woxIds(), QStringList {"a"});
    EXPECT_EQ(window->table()->model()->rowCount(), 1);
}

// The library takes any file put into its folder by hand; a copy there of an installed definition goes with it.
TEST_F(WoxManagerWindowTest, UninstallRemovesACopyPutIntoTheFolderByHand)
{
    install(Def::definition("a", 1));
    const QDir folder = library->speakerLibrary()->libraryFolder();
    ASSERT_TRUE(Def::archive(Def::definition("a", 2)).write(folder.absoluteFilePath("a.wox")));
    // Read with the next installation.
    install(Def::definition("b", 1));
    ASSERT_EQ(installedVersion("a"), 2);
    answerer.buttons << "Uninstall " + library->speakerLibrary()->woxDescription("a").displayName();
    window->performUninstall("a");
    EXPECT_EQ(messageTexts().size(), 1) << messageTexts().join('\n').toStdString();
    EXPECT_EQ(library->speakerLibrary()->woxIds(), QStringList {"b"});
    EXPECT_EQ(folder.entryList(QDir::Files), QStringList {"b"});
    EXPECT_EQ(window->table()->model()->rowCount(), 1);
}

TEST_F(WoxManagerWindowTest, AFailedRemovalIsReported)
{
    install(Def::definition("a", 1));
    const QString name = library->speakerLibrary()->woxDescription("a").displayName();
    // A folder took the file's place behind the library's back.
    ASSERT_TRUE(QFile::remove(library->speakerLibrary()->libraryFolder().absoluteFilePath("a")));
    ASSERT_TRUE(library->speakerLibrary()->libraryFolder().mkdir("a"));
    answerer.buttons << "Uninstall " + name;
    window->performUninstall("a");
    ASSERT_EQ(answerer.shown.size(), 2);
    EXPECT_EQ(answerer.shown[1].title, "Error Uninstalling Speaker Definition");
    EXPECT_EQ(answerer.shown[1].icon, QMessageBox::Critical);
}

// The file went behind the library's back: the definition is no longer installed, which the list then shows.
TEST_F(WoxManagerWindowTest, UninstallingADefinitionWhoseFileIsGoneDropsItsRow)
{
    install(Def::definition("a", 1));
    install(Def::definition("b", 1));
    const QString name = library->speakerLibrary()->woxDescription("a").displayName();
    ASSERT_TRUE(QFile::remove(library->speakerLibrary()->libraryFolder().absoluteFilePath("a")));
    answerer.buttons << "Uninstall " + name;
    window->performUninstall("a");
    EXPECT_EQ(messageTexts().size(), 1) << messageTexts().join('\n').toStdString();
    EXPECT_EQ(library->speakerLibrary()->woxIds(), QStringList {"b"});
    ASSERT_EQ(window->table()->model()->rowCount(), 1);
    EXPECT_EQ(window->table()->model()->index(0, 0).data(WoxFilesModel::WoxIdRole).toString(), "b");
}

// A definition's name comes from its file: one that reads as markup is shown as it is.
TEST_F(WoxManagerWindowTest, UninstallNamesTheDefinitionAsItIs)
{
    const QString name = QStringLiteral("<b>Amp</b> <A>");
    QJsonObject definition = Def::definition("a", 1);
    definition.insert("name", name);
    install(definition);
    ASSERT_EQ(library->speakerLibrary()->woxDescription("a").displayName(), name);
    ASSERT_TRUE(QFile::remove(library->speakerLibrary()->libraryFolder().absoluteFilePath("a")));
    ASSERT_TRUE(library->speakerLibrary()->libraryFolder().mkdir("a"));
    QStringList shown;
    answerer.beforeAnswer = [&shown](QMessageBox *box) {
        shown << TestSupport::shownText(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
    };
    answerer.buttons << "Uninstall " + name;
    window->performUninstall("a");
    EXPECT_EQ(shown,
              QStringList({"Click \"Uninstall\" in order to irrevocably remove the speaker definition " + name
                               + " from your system.",
                           "The speaker definition " + name + " could not be removed."}))
        << shown.join(" | ").toStdString();
}

// The button names the definition as it is: an "&" in its name is no shortcut mark.
TEST_F(WoxManagerWindowTest, TheUninstallButtonShowsAnAmpersandOfTheName)
{
    const QString name = QStringLiteral("Bass & Mid");
    QJsonObject definition = Def::definition("a", 1);
    definition.insert("name", name);
    install(definition);
    ASSERT_EQ(library->speakerLibrary()->woxDescription("a").displayName(), name);
    answerer.buttons << "Cancel";
    window->performUninstall("a");
    ASSERT_EQ(answerer.shown.size(), 1);
    QStringList buttons;
    for (const QString &text : answerer.shown[0].boxButtons)
        buttons << TestSupport::shownMnemonicText(text);
    EXPECT_TRUE(buttons.contains("Uninstall Bass & Mid")) << buttons.join(" | ").toStdString();
    EXPECT_EQ(installedVersion("a"), 1);
}

TEST_F(WoxManagerWindowTest, TheVerifiedBytesAreInstalledNotTheFileAsItIsLater)
{
    const QString file = source("a", 2);
    const QByteArray verified = contentOf(file);
    window->tryImportWox(file, window.get());
    // Replaced while its verification runs.
    ASSERT_TRUE(Def::archive(Def::definition("a", 7)).write(file));
    ASSERT_NE(contentOf(file), verified);
    waitForInstallation();
    EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join('\n').toStdString();
    EXPECT_EQ(installedVersion("a"), 2);
    EXPECT_EQ(contentOf(library->speakerLibrary()->fnamForWoxId("a")), verified);
}

TEST_F(WoxManagerWindowTest, AReplacementThatDropsWhatTheProjectUsesAsksFirst)
{
    // Version 2 defines its system under another id: the project's system would lose its definition.
    QJsonObject renamed = Def::definition("a", 2);
    QJsonArray systems = renamed.value("speaker_systems").toArray();
    QJsonObject system = systems.at(0).toObject();
    system.insert("speaker_system_id", "a.S2");
    systems[0] = system;
    renamed.insert("speaker_systems", systems);
    const QString file = path("a-renamed.wox");
    ASSERT_TRUE(Def::archive(renamed).write(file));
    const struct
    {
        const char *answer;
        int after;
    } cases[] = {{"Cancel", 1}, {"OK", 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.answer);
        install(Def::definition("a", 1));
        ASSERT_GT(manager->devicesModel()->addSpeakerSystem("a.S", "Main"), 0);
        answerer.shown.clear();
        answerer.buttons << c.answer;
        window->tryImportWox(file, window.get());
        waitForInstallation();
        ASSERT_NO_FATAL_FAILURE(expectInUseWarningNaming("a.S"));
        EXPECT_EQ(installedVersion("a"), c.after);
        manager->clearProject();
    }
    // Nothing of the definition in use: no question.
    install(Def::definition("a", 1));
    answerer.shown.clear();
    window->tryImportWox(file, window.get());
    waitForInstallation();
    EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join('\n').toStdString();
    EXPECT_EQ(installedVersion("a"), 2);
}

// Another definition file that defines again a system or component the project takes from an installed definition:
// the library holds one of the two, so installing it would change the project's loudspeakers or leave the file's
// own definition unused.
TEST_F(WoxManagerWindowTest, ADefinitionRedefiningWhatTheProjectUsesAsksFirst)
{
    const struct
    {
        const char *redefined; // the id of a's that d defines as well
        const char *arrayName; // "speaker_systems" or "speaker_components"
        const char *idKey;
        const char *answer;
        bool installed;
    } cases[] = {
        {"a.S", "speaker_systems", "speaker_system_id", "Cancel", false},
        {"a.S", "speaker_systems", "speaker_system_id", "OK", true},
        {"a.C", "speaker_components", "component_id", "Cancel", false},
        {"a.C", "speaker_components", "component_id", "OK", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.redefined) + " " + c.answer);
        QJsonObject other = Def::definition("d");
        QJsonArray array = other.value(c.arrayName).toArray();
        QJsonObject copy = array.at(0).toObject();
        copy.insert(c.idKey, c.redefined);
        array.append(copy);
        other.insert(c.arrayName, array);
        const QString file = path("d.wox");
        ASSERT_TRUE(Def::archive(other).write(file));

        install(Def::definition("a"));
        const int id = manager->devicesModel()->addSpeakerSystem("a.S", "Main");
        ASSERT_GT(id, 0);
        answerer.shown.clear();
        answerer.buttons << c.answer;
        window->tryImportWox(file, window.get());
        waitForInstallation();
        ASSERT_NO_FATAL_FAILURE(expectInUseWarningNaming(c.redefined));
        EXPECT_EQ(library->speakerLibrary()->woxIds().contains("d"), c.installed);
        manager->clearProject();
        if (c.installed) {
            ASSERT_TRUE(library->uninstallWox("d"));
        }
    }
    // Nothing of a's in use: no question.
    QJsonObject other = Def::definition("d");
    QJsonArray systems = other.value("speaker_systems").toArray();
    QJsonObject copy = systems.at(0).toObject();
    copy.insert("speaker_system_id", "a.S");
    systems.append(copy);
    other.insert("speaker_systems", systems);
    const QString file = path("d.wox");
    ASSERT_TRUE(Def::archive(other).write(file));
    answerer.shown.clear();
    window->tryImportWox(file, window.get());
    waitForInstallation();
    EXPECT_TRUE(messageTexts().isEmpty()) << messageTexts().join('\n').toStdString();
    EXPECT_TRUE(library->speakerLibrary()->woxIds().contains("d"));
}

// A cluster of the project is placed by the setup it was built from; a version whose setup holds other speakers
// would leave its components placed by another setup's elements, and the project would no longer open.
struct ClusterSetupCase
{
    const char *label;
    QStringList elements; // the components of setup "X" in the chosen version; empty: the version has no setup "X"
    bool asked;
};

const ClusterSetupCase clusterSetupCases[] = {
    {"SameSetup", {"a.C", "a.C"}, false},
    {"FewerSpeakers", {"a.C"}, true},
    {"MoreSpeakers", {"a.C", "a.C", "a.C"}, true},
    {"OtherSpeaker", {"a.C", "a.D"}, true},
    {"SetupGone", {}, true},
};

class ClusterSetupReplaceTest : public WoxManagerWindowTest, public ::testing::WithParamInterface<ClusterSetupCase>
{
protected:
    // The fixture's definition with a second component "a.D" and the cluster "a.K" whose only setup "X" holds the
    // components given.
    static QJsonObject withCluster(int version, const QStringList &elements)
    {
        QJsonObject document = Def::definition("a", version);
        QJsonArray components = document.value("speaker_components").toArray();
        QJsonObject second = components.at(0).toObject();
        second.insert("component_id", "a.D");
        components.append(second);
        document.insert("speaker_components", components);
        // Without elements the version's only setup is "Y" of one speaker.
        const QStringList ids = elements.isEmpty() ? QStringList {"a.C"} : elements;
        QJsonArray placed;
        for (int i = 0; i < ids.size(); ++i) {
            placed.append(QJsonObject {{"component_id", ids.at(i)},
                                       {"position", QJsonArray {0.0, 0.0, -0.5 * i}},
                                       {"direction", QJsonArray {0.0, 0.0, 0.0}}});
        }
        const QJsonObject setup {
            {"setup_id", elements.isEmpty() ? "Y" : "X"}, {"name", "Setup"}, {"elements", placed}};
        QJsonArray systems = document.value("speaker_systems").toArray();
        systems.append(QJsonObject {{"speaker_system_id", "a.K"},
                                    {"name", "Cluster"},
                                    {"manufacturer", "Maker"},
                                    {"system_category", 1},
                                    {"setups", QJsonArray {setup}}});
        document.insert("speaker_systems", systems);
        return document;
    }
};

TEST_P(ClusterSetupReplaceTest, AReplacementThatChangesTheSetupOfAClusterInUseAsksFirst)
{
    const ClusterSetupCase &c = GetParam();
    const QString file = path("a-2.wox");
    ASSERT_TRUE(Def::archive(withCluster(2, c.elements)).write(file));
    expectReplacementAsked(file, c.asked, "a.K", [&] {
        install(withCluster(1, {"a.C", "a.C"}));
        DevicesModel *devices = manager->devicesModel();
        const int id = devices->addSpeakerSystem("a.K", "Cluster");
        ASSERT_GT(id, 0);
        ASSERT_EQ(devices->deviceObject(devices->rowById(id))->get("ls.cluster_setup").toString(), "X");
    });
}

INSTANTIATE_TEST_SUITE_P(Setups, ClusterSetupReplaceTest, ::testing::ValuesIn(clusterSetupCases),
                         [](const auto &info) { return std::string(info.param.label); });

// A line array of the project is rigged and predicted by its category's rules: a version that makes its system a
// cluster left the project unopenable once saved ("do not match its cluster setup"), one that makes it a single
// speaker placed its frame and cabinets by a single speaker's rules.
struct SystemCategoryCase
{
    const char *label;
    int category; // of the system "a.S" in the chosen version
    bool asked;
};

const SystemCategoryCase systemCategoryCases[] = {
    {"SameCategory", 0, false},
    {"LineArrayBecameCluster", 1, true},
    {"LineArrayBecameSingleSpeaker", 2, true},
};

class SystemCategoryReplaceTest : public WoxManagerWindowTest,
                                  public ::testing::WithParamInterface<SystemCategoryCase>
{
protected:
    // The fixture's definition whose line array "a.S" is of the given category (a cluster gets a setup of one "a.C").
    static QJsonObject withCategory(int version, int category)
    {
        QJsonObject document = Def::definition("a", version);
        QJsonArray systems = document.value("speaker_systems").toArray();
        QJsonObject system = systems.at(0).toObject();
        system.insert("system_category", category);
        if (category == 1) {
            const QJsonObject element {{"component_id", "a.C"},
                                       {"position", QJsonArray {0.0, 0.0, 0.0}},
                                       {"direction", QJsonArray {0.0, 0.0, 0.0}}};
            system.insert("setups", QJsonArray {QJsonObject {
                                        {"setup_id", "X"}, {"name", "Setup"}, {"elements", QJsonArray {element}}}});
        }
        systems[0] = system;
        document.insert("speaker_systems", systems);
        return document;
    }
};

TEST_P(SystemCategoryReplaceTest, AReplacementThatChangesTheCategoryOfASystemInUseAsksFirst)
{
    const SystemCategoryCase &c = GetParam();
    const QString file = path("a-2.wox");
    ASSERT_TRUE(Def::archive(withCategory(2, c.category)).write(file));
    expectReplacementAsked(file, c.asked, "a.S", [&] {
        install(Def::definition("a", 1));
        ASSERT_GT(manager->devicesModel()->addSpeakerSystem("a.S", "Main"), 0);
    });
}

INSTANTIATE_TEST_SUITE_P(Categories, SystemCategoryReplaceTest, ::testing::ValuesIn(systemCategoryCases),
                         [](const auto &info) { return std::string(info.param.label); });

// A cabinet of the project set to a filter setting that the chosen version no longer has was predicted silent, with
// a blank setting in its editor and in the report, and nothing said. The project keeps a setting by its place in the
// list: where the chosen version has another setting in that place, the cabinet would take that one unasked.
struct FilterSettingCase
{
    const char *label;
    int used;              // the filter setting of the project's cabinet, of "normal" and "long"
    QStringList remaining; // the settings of "a.C" in the chosen version
    bool asked;
};

const FilterSettingCase filterSettingCases[] = {
    {"SameSettings", 1, {"normal", "long"}, false},
    {"UsedSettingGone", 1, {"normal"}, true},
    {"OtherSettingGone", 0, {"normal"}, false},
    {"UsedSettingRenamed", 1, {"normal", "short"}, true},
    {"SettingInsertedBeforeTheUsedOne", 1, {"normal", "medium", "long"}, true},
    {"SettingAddedAfterTheUsedOne", 1, {"normal", "long", "short"}, false},
};

class FilterSettingReplaceTest : public WoxManagerWindowTest, public ::testing::WithParamInterface<FilterSettingCase>
{
protected:
    // The fixture's definition whose component "a.C" has these filter settings, each behind the gain filter.
    static QJsonObject withSettings(int version, const QStringList &settings)
    {
        QStringList filters;
        for (int i = 0; i < settings.size(); ++i)
            filters << "gain";
        const QJsonObject component
            = Def::W::component("a.C", QJsonArray {Def::W::pistonElement("w.spk", filters)}, settings);
        return Def::withComponents(Def::definition("a", version), QJsonArray {component});
    }
};

TEST_P(FilterSettingReplaceTest, AReplacementWithoutTheFilterSettingInUseAsksFirst)
{
    const FilterSettingCase &c = GetParam();
    const QString file = path("a-2.wox");
    ASSERT_TRUE(Def::archive(withSettings(2, c.remaining)).write(file));
    // The warning names the cabinet's type and the setting it loses.
    expectReplacementAsked(file, c.asked, "a.C (long)", [&] {
        install(withSettings(1, {"normal", "long"}));
        DevicesModel *devices = manager->devicesModel();
        const int id = devices->addSpeakerSystem("a.S", "Main");
        ASSERT_GT(id, 0);
        const auto *system = qobject_cast<const LoudspeakerSystemObject *>(devices->deviceObject(devices->rowById(id)));
        ASSERT_TRUE(system);
        ASSERT_EQ(system->nComponents(), 2);
        system->component(1)->set("filter_setting", c.used);
        ASSERT_EQ(system->component(1)->filterSetting(), c.used);
    });
}

INSTANTIATE_TEST_SUITE_P(Settings, FilterSettingReplaceTest, ::testing::ValuesIn(filterSettingCases),
                         [](const auto &info) { return std::string(info.param.label); });

TEST_F(WoxManagerWindowTest, AnUninstallIsCheckedAgainAtTheClick)
{
    install(Def::definition("a"));
    install(Def::definition("b"));
    DevicesModel *devices = manager->devicesModel();
    const int id = devices->addSpeakerSystem("a.S", "Main");
    ASSERT_GT(id, 0);
    window->show();
    // While the window is open the system changes to b's type.
    devices->deviceObject(devices->rowById(id))->set("calc.system_type", "b.S");
    const QString name = library->speakerLibrary()->woxDescription("b").displayName();
    answerer.buttons << "Uninstall " + name;
    window->performUninstall("b");
    EXPECT_EQ(installedVersion("b"), 1);
    ASSERT_EQ(messageTexts().size(), 1) << messageTexts().join('\n').toStdString();
    EXPECT_EQ(answerer.shown.last().icon, QMessageBox::Warning);
    EXPECT_TRUE(answerer.shown.last().text.contains("b.S")) << answerer.shown.last().text.toStdString();
    EXPECT_TRUE(devices->deviceObject(devices->rowById(id))->get("ls.system_type") == "b.S");
}

} // namespace
