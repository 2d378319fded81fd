#include "modelgui/savefiledialog.h"

#include "support/dialoganswerer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace test_savefiledialog {

namespace {

struct ProposalCase
{
    const char *name;
    const char *extension;
    const char *file;
};

// The name proposed is a preset's or a project's, not a file name: a dot in it begins no extension, and the file must
// still carry the one its open dialog filters on.
const ProposalCase proposalCases[] = {
    {"Club", "pup", "Club.pup"},
    {"Club 2.1", "pup", "Club 2.1.pup"},
    {"Bühne 2.0 Süd", "zubp", "Bühne 2.0 Süd.zubp"},
    {"Export from Amp 1.5", "pup", "Export from Amp 1.5.pup"},
    {"Mix.pup", "pup", "Mix.pup"},
    {"Mix.XML", "xml", "Mix.XML"},
    {"A/B: v1.2", "xml", "A_B_ v1.2.xml"},
    {"  ", "flash", "Untitled.flash"},
    {"..", "ddd", "Untitled.ddd"},
    // A leading dot would hide the file from the dialogs and file managers that are to find it again.
    {".Live", "pup", "Live.pup"},
    {"..Mix 2.1", "xml", "Mix 2.1.xml"},
    {"...", "ddd", "Untitled.ddd"},
};

class SaveFileProposal : public testing::TestWithParam<ProposalCase>
{
};

TEST_P(SaveFileProposal, NamesTheFileAfterTheNameWithTheExtension)
{
    // The remembered folder holds spaces and letters beyond ASCII, as users' folders do.
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("Projekte Süd/Bühne 2"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString lastUsed = QDir(folder).filePath(QStringLiteral("old.pup"));

    const ProposalCase &c = GetParam();
    EXPECT_EQ(SaveFileDialog::proposal(lastUsed, QString::fromUtf8(c.name), QLatin1String(c.extension),
                                       QStringLiteral("Untitled"))
                  .toStdString(),
              QDir(folder).filePath(QString::fromUtf8(c.file)).toStdString());
}

INSTANTIATE_TEST_SUITE_P(Names, SaveFileProposal, testing::ValuesIn(proposalCases));

// The application remembers absolute paths only. An empty or relative one (a settings file edited by hand or damaged)
// names no place of the user's: taken as it is, the dialogs would open in the program's working folder.
TEST(SaveFileDialog, ARememberedPathThatIsNotAbsoluteStartsInTheDocumentsFolder)
{
    QTemporaryDir working;
    ASSERT_TRUE(working.isValid());
    ASSERT_TRUE(QDir(working.path()).mkpath(QStringLiteral("Shows")));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(working.path()));
    const QString documents = SaveFileDialog::folderOf(QString());
    ASSERT_NE(QDir(documents).absolutePath(), QDir(working.path()).absolutePath());
    for (const char *remembered : {"", ".", "show.pup", "Shows", "Shows/show.pup", "./Shows/"}) {
        SCOPED_TRACE(remembered);
        EXPECT_EQ(SaveFileDialog::folderOf(QLatin1String(remembered)).toStdString(), documents.toStdString());
        EXPECT_EQ(SaveFileDialog::openStart(QLatin1String(remembered)).toStdString(), documents.toStdString());
        EXPECT_EQ(SaveFileDialog::proposal(QLatin1String(remembered), QStringLiteral("Club"), QStringLiteral("pup"),
                                           QStringLiteral("Untitled"))
                      .toStdString(),
                  QDir(documents).filePath(QStringLiteral("Club.pup")).toStdString());
    }
    QDir::setCurrent(before);
}

struct LongNameCase
{
    const char *what;
    QString name;
};

class LongNameProposal : public testing::TestWithParam<LongNameCase>
{
};

// A file name takes at most 255 bytes: no file can be written under a longer proposal, so the name is cut short and
// keeps its extension.
TEST_P(LongNameProposal, FitsAFileNameAndKeepsTheExtension)
{
    const LongNameCase &c = GetParam();
    const QString file = SaveFileDialog::fileNameFor(c.name, QStringLiteral("zubp"), QStringLiteral("Untitled"));
    EXPECT_LE(file.toUtf8().size(), 255) << file.toStdString();
    EXPECT_TRUE(file.endsWith(QLatin1String(".zubp"))) << file.toStdString();
    EXPECT_TRUE(c.name.startsWith(file.left(file.size() - 5).trimmed())) << file.toStdString();
    EXPECT_GE(file.size(), 40) << file.toStdString();
    // No character is cut in half.
    EXPECT_EQ(QString::fromUtf8(file.toUtf8()), file);
}

INSTANTIATE_TEST_SUITE_P(Names, LongNameProposal,
                         testing::Values(LongNameCase {"ascii", QString(300, QLatin1Char('a'))},
                                         LongNameCase {"umlauts", QString(200, QChar(0x00fc))},
                                         LongNameCase {"fourByteCharacters",
                                                       QString::fromUtf8("\xf0\x9f\x8e\xb5").repeated(100)},
                                         LongNameCase {"spaceAtTheCut", QStringLiteral("B\u00fchne ").repeated(60)}),
                         [](const testing::TestParamInfo<LongNameCase> &info) { return std::string(info.param.what); });

struct TypedNameCase
{
    const char *typed;
    const char *filters;
    // A file of that name already in the folder, and the answer to the question whether to replace it.
    const char *existing;
    const char *answer;
    // Empty when nothing is to be written.
    const char *result;
};

const char *const ProjectFilter = "Designer Project Files (*.zubp)";
const char *const PresetFilters = "User Presets (*.pup);;Binary for Debugging (*.bin)";

// A name typed with a number or words after its last dot ("Bühne 2.1") has no extension: without the filter's, the
// file would not be listed by the open dialog that is to find it again. The name the file then gets is asked about
// like any other.
const TypedNameCase typedNameCases[] = {
    {"Hall", ProjectFilter, "", "", "Hall.zubp"},
    {"Bühne 2.1", ProjectFilter, "", "", "Bühne 2.1.zubp"},
    {"Mix.ZUBP", ProjectFilter, "", "", "Mix.ZUBP"},
    {"Club 2.1", PresetFilters, "", "", "Club 2.1.pup"},
    {"Club 2.1.bin", PresetFilters, "", "", "Club 2.1.bin"},
    {"Halle 2.0 Süd", ProjectFilter, "", "", "Halle 2.0 Süd.zubp"},
    {"Mix v1.10", ProjectFilter, "", "", "Mix v1.10.zubp"},
    {"Bühne 2.1", ProjectFilter, "Bühne 2.1.zubp", "&No", ""},
    {"Bühne 2.1", ProjectFilter, "Bühne 2.1.zubp", "&Yes", "Bühne 2.1.zubp"},
};

class SaveFileTypedName : public testing::TestWithParam<TypedNameCase>
{
};

TEST_P(SaveFileTypedName, EndsInTheExtensionOfTheFilter)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.filePath(QStringLiteral("Projekte/Bühne 2 (neu) #1 & 'Süd'"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const TypedNameCase &c = GetParam();
    const QString existing = QDir(folder).filePath(QString::fromUtf8(c.existing));
    if (*c.existing) {
        QFile file(existing);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write("old"), 3);
    }

    DialogAnswerer answerer;
    answerer.files << QDir(folder).filePath(QString::fromUtf8(c.typed));
    if (*c.answer)
        answerer.buttons << QLatin1String(c.answer);
    const QString chosen
        = SaveFileDialog::ask(nullptr, QStringLiteral("Save Project"),
                              QDir(folder).filePath(QStringLiteral("Untitled.zubp")), QLatin1String(c.filters));

    EXPECT_EQ(chosen.toStdString(),
              *c.result ? QDir(folder).filePath(QString::fromUtf8(c.result)).toStdString() : std::string());
    EXPECT_EQ(answerer.kinds().contains(QStringLiteral("QMessageBox")), *c.existing != 0)
        << answerer.titles().join(QLatin1Char('|')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Names, SaveFileTypedName, testing::ValuesIn(typedNameCases));

} // namespace

} // namespace test_savefiledialog
