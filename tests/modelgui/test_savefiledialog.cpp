#include "modelgui/savefiledialog.h"

#include <gtest/gtest.h>

#include <QDir>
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

} // namespace

} // namespace test_savefiledialog
