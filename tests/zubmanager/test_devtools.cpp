#include "managerwindowfixture.h"

#include "zubmanager/devtools.h"

#include <QPushButton>

namespace {

using DevToolsTest = ManagerWindowTest;

TEST_F(DevToolsTest, ExportWithoutAProjectPresetSaysSoAndWritesNothing)
{
    makeWindow(true);
    auto *button = window->devTools()->findChild<QPushButton *>(QStringLiteral("exportButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QStringLiteral("Export VK5 plain text..."));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(QDir().mkpath(documents));
    const QString target = m_home.filePath(QStringLiteral("export/fir.xml"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(target).absolutePath()));

    // Cancelled: nothing is stored.
    button->click();
    ASSERT_EQ(dialogs.titles(), QStringList {QStringLiteral("Export vk5 XML...")});
    EXPECT_EQ(dialogs.fileDialogStarts.value(0), documents);
    EXPECT_FALSE(QSettings().contains(QLatin1String(DevTools::ExportPathKey)));

    // Chosen: the path is kept for the next time, but there is no project preset to write.
    dialogs.shown.clear();
    dialogs.files = QStringList {target};
    button->click();
    ASSERT_EQ(dialogs.titles(), QStringList({QStringLiteral("Export vk5 XML..."), QStringLiteral("Nothing Exported")}));
    EXPECT_TRUE(dialogs.shown.at(1).text.contains(QStringLiteral("No project preset")));
    EXPECT_FALSE(QFile::exists(target));
    EXPECT_EQ(QSettings().value(QLatin1String(DevTools::ExportPathKey)).toString(), target);

    dialogs.shown.clear();
    button->click();
    EXPECT_EQ(dialogs.fileDialogStarts.value(2), QFileInfo(target).absolutePath());
}

} // namespace
