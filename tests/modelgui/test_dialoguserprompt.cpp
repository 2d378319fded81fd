/*
 * Opens real prompts of DialogUserPrompt while a DialogAnswerer is alive, then checks what the
 * answerer recorded. One parameterized suite checks the folder in which the file dialog starts,
 * with the home folder redirected into a temporary directory so that remembered paths and the
 * documents folder both lie below it. The other sends awkward titles through each kind of prompt
 * and compares them as displayed. In both, the answerer has to exist before the prompt opens.
 */
#include "modelgui/dialoguserprompt.h"

#include "support/dialoganswerer.h"
#include "support/environmentguard.h"
#include "support/showntext.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace test_dialoguserprompt {

namespace {

enum class Expected { RememberedFolder, Documents };

struct StartCase
{
    const char *name;
    const char *remembered; // below the home; empty: nothing remembered
    bool folderExists;
    // Needs folderExists as well, since opening a file for writing does not create its folder.
    bool fileExists;
    Expected start;
};

// A remembered path whose folder has gone (a drive taken away, a folder deleted) must not leave the dialog in the
// program's working folder.
const StartCase startCases[] = {
    {"file still there", "Shows/main.zubp", true, true, Expected::RememberedFolder},
    {"file deleted, folder kept", "Shows/main.zubp", true, false, Expected::RememberedFolder},
    {"folder gone", "Gone Drive/Shows/main.zubp", false, false, Expected::Documents},
    {"remembered folder gone", "Gone Drive/Shows", false, false, Expected::Documents},
    {"nothing remembered, no documents folder yet", "", false, false, Expected::Documents},
};

class OpenDialogStart : public testing::TestWithParam<StartCase>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // On Linux, Qt derives the documents folder from HOME and from user-dirs.dirs in the
        // config folder. Both are redirected, because an entry in the real user's config could
        // place the documents outside the temporary home.
        homeGuard = std::make_unique<EnvironmentGuard>("HOME", QFile::encodeName(home.path()));
        configGuard = std::make_unique<EnvironmentGuard>("XDG_CONFIG_HOME", QFile::encodeName(home.filePath("config")));
    }

    // Declared before the guards, so it is destroyed after them.
    QTemporaryDir home;
    std::unique_ptr<EnvironmentGuard> homeGuard;
    std::unique_ptr<EnvironmentGuard> configGuard;
};

TEST_P(OpenDialogStart, StartsInAFolderThatExists)
{
    const StartCase &c = GetParam();
    SCOPED_TRACE(c.name);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_TRUE(documents.startsWith(home.path())) << documents.toStdString();
    // An empty entry stays an empty string; joined with the home it would become a remembered
    // path.
    const QString remembered = *c.remembered ? home.filePath(QLatin1String(c.remembered)) : QString();
    // Drops the last part of the path: Shows/main.zubp gives Shows, and Gone Drive/Shows gives
    // Gone Drive, both below the home.
    const QString folder = QFileInfo(remembered).absolutePath();
    if (c.folderExists) {
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    if (c.fileExists) {
        QFile file(remembered);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    DialogAnswerer answerer;
    EXPECT_TRUE(DialogUserPrompt()
                    .openFileName(nullptr, QStringLiteral("Load Project"), remembered, QStringLiteral("(*.zubp)"))
                    .isEmpty());
    ASSERT_EQ(answerer.fileDialogStarts.size(), 1);
    EXPECT_EQ(answerer.fileDialogStarts.at(0).toStdString(),
              (c.start == Expected::Documents ? documents : folder).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Remembered, OpenDialogStart, testing::ValuesIn(startCases));

// Titles name devices and files ("DDD incompatible with \"Rack [*] 2\""): a "[*]" in them is text, not the place
// of the unsaved-changes mark.
struct TitledPrompt
{
    const char *name;
    // Gives prompts with different parameters one signature, so that only the title varies.
    std::function<void(DialogUserPrompt &prompt, const QString &title)> open;
};

const TitledPrompt titledPrompts[] = {
    {"tell", [](DialogUserPrompt &p, const QString &t) { p.tell(nullptr, QMessageBox::Critical, t, "Text"); }},
    {"ask",
     [](DialogUserPrompt &p, const QString &t) { p.ask(nullptr, QMessageBox::Question, t, "Text", "Go", true); }},
    {"choose",
     [](DialogUserPrompt &p, const QString &t) {
         p.choose(nullptr, QMessageBox::Question, t, "Text", {{QMessageBox::Ok, QString()}}, QMessageBox::Ok);
     }},
    {"open file", [](DialogUserPrompt &p, const QString &t) { p.openFileName(nullptr, t, QString(), "(*.ddd)"); }},
};

class PromptTitle : public testing::TestWithParam<TitledPrompt>
{
};

TEST_P(PromptTitle, ShowsANameWithTheMarksPlaceholderAsItStands)
{
    SCOPED_TRACE(GetParam().name);
    // Qt takes a single "[*]" as the placeholder and a doubled one as an escaped "[*]". Passed on
    // unescaped, the first title would lose its marks and the second would show only one of its
    // two.
    for (const QString &title : {QStringLiteral("DDD incompatible with \"Rack [*] 2\""), QStringLiteral("[*][*]")}) {
        // A new answerer for each title, so that exactly one shown prompt is expected each time.
        DialogAnswerer answerer;
        DialogUserPrompt prompt;
        GetParam().open(prompt, title);
        ASSERT_EQ(answerer.shown.size(), 1);
        EXPECT_EQ(TestSupport::shownWindowTitle(answerer.shown.at(0).title).toStdString(), title.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Prompts, PromptTitle, testing::ValuesIn(titledPrompts));

} // namespace

} // namespace test_dialoguserprompt
