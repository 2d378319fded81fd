#include "system/listenerobjecteditor.h"
#include "system/scenario.h"
#include "system/scenariodbmanager.h"
#include "system/zubsystemwindow.h"

#include "managerwindowfixture.h"

#include <QPushButton>

namespace {

class OpenSystemWindowTest : public ManagerWindowTest
{
protected:
    void SetUp() override
    {
        ManagerWindowTest::SetUp();
        Scenario::setExcitationSpectraFolder(QStringLiteral(QUORLIN_EXCITATION_SPECTRA_DIR));
    }
    void TearDown() override
    {
        ManagerWindowTest::TearDown();
        Scenario::setExcitationSpectraFolder(QString());
    }

    void pressOpenWem()
    {
        auto *button = window->findChild<QPushButton *>(QStringLiteral("openSystemButton"));
        ASSERT_NE(button, nullptr);
        button->click();
    }
};

TEST_F(OpenSystemWindowTest, FirstPressOpensTheDesignerLaterPressesRaiseIt)
{
    makeWindow();
    EXPECT_EQ(window->systemWindow(), nullptr);
    pressOpenWem();
    ZubSystemWindow *designer = window->systemWindow();
    ASSERT_NE(designer, nullptr);
    EXPECT_TRUE(designer->isVisible());
    EXPECT_EQ(designer->windowTitle(), QStringLiteral("WEM"));
    EXPECT_FALSE(QFile::exists(marker(QStringLiteral("sce")))) << "the designer opened completely";

    designer->hide();
    pressOpenWem();
    EXPECT_EQ(window->systemWindow(), designer);
    EXPECT_TRUE(designer->isVisible());
    EXPECT_TRUE(dialogs.shown.isEmpty());
}

// A designer that did not finish opening (a crash on the way) leaves its marker behind. The next start of the
// application lets it be; the next opening of the designer asks about it.
TEST_F(OpenSystemWindowTest, AnOpeningThatDidNotFinishIsAskedAboutNextTime)
{
    ASSERT_TRUE(touch(marker(QStringLiteral("sce"))));
    makeWindow();
    EXPECT_TRUE(dialogs.shown.isEmpty());
    dialogs.buttons = QStringList {QStringLiteral("Retry Starting without Reset")};
    pressOpenWem();
    ASSERT_EQ(dialogs.titles(), QStringList {QStringLiteral("WEM Startup Problem")});
    QStringList buttons = dialogs.shown.first().boxButtons;
    buttons.sort();
    EXPECT_EQ(buttons,
              (QStringList {QStringLiteral("Reset WEM State"), QStringLiteral("Retry Starting without Reset")}));
    ASSERT_NE(window->systemWindow(), nullptr);
    EXPECT_FALSE(QFile::exists(marker(QStringLiteral("sce"))));
    EXPECT_FALSE(QDir(desktopDir()).exists()) << "nothing was dumped";
}

TEST_F(OpenSystemWindowTest, DamagedWorkingDatabaseIsDumpedAndReplaced)
{
    ASSERT_TRUE(touch(ScenarioDbManager::standardProjectFnam(), QByteArray(64, 'x')));
    makeWindow();
    pressOpenWem();
    EXPECT_EQ(dialogs.titles(), QStringList({"WEM State Unreadable"}));
    EXPECT_EQ(contentOf(desktopFile(QStringLiteral("ZUBSYSTEM RESCUE DUMP"))), QByteArray(64, 'x'));
    ASSERT_NE(window->systemWindow(), nullptr);
    // A fresh project: the default scenario, no listener objects.
    EXPECT_EQ(window->systemWindow()->listenerObjectEditor()->currentObject(), nullptr);
}

TEST_F(OpenSystemWindowTest, DatabaseThatCannotBeMadeGivesTheReasonAndOpensNothing)
{
    // The dump cannot be written (the desktop is a file), so the damaged database stays and fails again.
    ASSERT_TRUE(touch(ScenarioDbManager::standardProjectFnam(), QByteArray(64, 'x')));
    ASSERT_TRUE(touch(desktopDir(), "not a folder"));
    makeWindow();
    pressOpenWem();
    ASSERT_GE(dialogs.shown.size(), 2);
    EXPECT_EQ(dialogs.shown.first().title, QStringLiteral("WEM State Unreadable"));
    EXPECT_EQ(dialogs.shown.last().title, QStringLiteral("WEM Cannot Open"));
    EXPECT_EQ(dialogs.shown.last().icon, QMessageBox::Critical);
    EXPECT_FALSE(dialogs.shown.last().text.isEmpty());
    EXPECT_EQ(window->systemWindow(), nullptr);
    EXPECT_EQ(contentOf(ScenarioDbManager::standardProjectFnam()), QByteArray(64, 'x'));
}

} // namespace
