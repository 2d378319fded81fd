/*
 * Checks how a command line is divided between the GUI toolkit and the application, and what
 * parsing the rest yields. One table feeds CommandLine::withoutToolkitOptions directly, a
 * parameterised suite compares parse's return value, exit code and both output texts, and two
 * further tests read the values of a run and the help text. The argument lists go through
 * program(), which puts a program path in front of them.
 */
#include "zubmanager/commandline.h"

#include <gtest/gtest.h>

namespace {

// An argument list starts with the program's path by convention. The expected lists are built with
// this too, so the filter has to keep that first element in place.
QStringList program(const QStringList &arguments)
{
    return QStringList {QStringLiteral("/opt/quorlin/quorlin")} + arguments;
}

TEST(CommandLine, TheToolkitsOptionsAndTheirValuesAreLeftToTheToolkit)
{
    // Whether a toolkit option takes a second argument decides what is dropped. "-style" removes
    // itself and "fusion", while "-style=fusion" carries its value and removes one argument.
    // "-reverse" takes no value, so what follows it is judged on its own.
    const struct
    {
        QStringList arguments;
        QStringList ours;
    } cases[] = {
        {{"-platform", "offscreen", "--version"}, {"--version"}},
        {{"--platform", "offscreen", "show.zubp"}, {"show.zubp"}},
        {{"-style", "fusion", "--log", "console"}, {"--log", "console"}},
        {{"-style=fusion", "-stylesheet=a.qss", "-qmljsdebugger=port:1234"}, {}},
        {{"-reverse", "-session", "1a2b3c_4d5e6f", "-d3v"}, {"-d3v"}},
        {{"-platformtheme", "gtk3", "-qwindowgeometry", "800x600", "-qwindowtitle", "T", "-plugin", "evdevtouch"}, {}},
        {{"-display", ":1", "-name", "q", "-geometry", "1x1", "-title", "t", "-icon", "i.png", "-sync"}, {}},
        // A value that follows a toolkit option is the toolkit's, whatever it looks like.
        {{"-style", "--help"}, {}},
        // Ours, unknown ones and everything after "--" stay.
        {{"--itf", "10.0.0.2", "--no-such-option", "-", "file"},
         {"--itf", "10.0.0.2", "--no-such-option", "-", "file"}},
        {{"--", "-style", "fusion"}, {"--", "-style", "fusion"}},
        // A toolkit option given last without its value.
        {{"a.zubp", "-platform"}, {"a.zubp"}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(CommandLine::withoutToolkitOptions(program(c.arguments)), program(c.ours))
            << c.arguments.join(QLatin1Char(' ')).toStdString();
    }
}

// What parse must do with one argument list. With runs true the program goes on to start; with
// false it ends with exitCode. A non-empty out is a fragment that standard output must contain,
// while err must match standard error exactly.
struct ParseCase
{
    QStringList arguments;
    bool runs;
    int exitCode;
    QString out;
    QString err;
};

// GoogleTest prints a failing parameter through this, found by argument-dependent lookup, so it
// has to stay in ParseCase's namespace.
std::ostream &operator<<(std::ostream &os, const ParseCase &c)
{
    return os << c.arguments.join(QLatin1Char(' ')).toStdString();
}

class CommandLineParse : public testing::TestWithParam<ParseCase>
{
};

TEST_P(CommandLineParse, AnswersOrRuns)
{
    CommandLine commandLine(QStringLiteral("Quorlin"), QStringLiteral("1.0.1"));
    EXPECT_EQ(commandLine.parse(program(GetParam().arguments)), GetParam().runs);
    EXPECT_EQ(commandLine.exitCode(), GetParam().exitCode);
    // Empty is a case of its own because contains() accepts an empty string in whatever text there
    // is, which would let unexpected output pass.
    if (GetParam().out.isEmpty())
        EXPECT_TRUE(commandLine.standardOutput().isEmpty()) << commandLine.standardOutput().toStdString();
    else
        EXPECT_TRUE(commandLine.standardOutput().contains(GetParam().out))
            << commandLine.standardOutput().toStdString();
    EXPECT_EQ(commandLine.standardError(), GetParam().err);
}

const QString Usage = QStringLiteral("Usage: quorlin [options] [file]\n");

// Help and version end with exit code 0 and write to standard output; a parse error ends with 1
// and writes to standard error.
INSTANTIATE_TEST_SUITE_P(CommandLine, CommandLineParse,
                         testing::ValuesIn(std::vector<ParseCase> {
                             {{}, true, 0, {}, {}},
                             {{"--version"}, false, 0, "Quorlin 1.0.1\n", {}},
                             {{"-v"}, false, 0, "Quorlin 1.0.1\n", {}},
                             {{"-platform", "offscreen", "--version"}, false, 0, "Quorlin 1.0.1\n", {}},
                             {{"--help"}, false, 0, Usage, {}},
                             {{"-h"}, false, 0, Usage, {}},
                             {{"-style", "fusion", "-h"}, false, 0, Usage, {}},
                             {{"--no-such-option"}, false, 1, {}, "Quorlin: Unknown option 'no-such-option'.\n"},
                             {{"--log"}, false, 1, {}, "Quorlin: Missing value after '--log'.\n"},
                             // Toolkit options whose letters would read as "-v" or "-h" if taken one by one.
                             {{"-reverse"}, true, 0, {}, {}},
                             {{"-platformtheme", "gtk3", "-stylesheet", "a.qss"}, true, 0, {}, {}},
                             {{"-d3v"}, true, 0, {}, {}},
                             {{"-session", "1a2b3c_4d5e6f", "--log", "console", "a.zubp"}, true, 0, {}, {}},
                         }));

TEST(CommandLine, ValuesOfARun)
{
    CommandLine commandLine(QStringLiteral("Quorlin"), QStringLiteral("1.0.1"));
    ASSERT_TRUE(commandLine.parse(program({"-style", "fusion", "--log=console", "--flash_mbit", "abc", "-d3v", "--itf",
                                           "10.0.0.2", "-reverse", "a.zubp", "b.zubp"})));
    EXPECT_EQ(commandLine.loggingMode(), QStringLiteral("console"));
    // "abc" is no number: parse still succeeds, and the size reads 0 instead of the default 16.
    EXPECT_EQ(commandLine.flashSizeMbit(), 0);
    EXPECT_TRUE(commandLine.isDeveloperMode());
    EXPECT_EQ(commandLine.interfaceAddress(), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(commandLine.files(), (QStringList {"a.zubp", "b.zubp"}));

    // The same object parses again, so nothing of the first run may survive: the defaults have to
    // come back.
    ASSERT_TRUE(commandLine.parse(program({})));
    EXPECT_EQ(commandLine.loggingMode(), QStringLiteral("circular"));
    EXPECT_EQ(commandLine.flashSizeMbit(), 16);
    EXPECT_FALSE(commandLine.isDeveloperMode());
    EXPECT_TRUE(commandLine.interfaceAddress().isEmpty());
    EXPECT_TRUE(commandLine.files().isEmpty());
}

TEST(CommandLine, TheHelpListsTheOptionsButNotTheHiddenOne)
{
    CommandLine commandLine(QStringLiteral("Quorlin"), QStringLiteral("1.0.1"));
    ASSERT_FALSE(commandLine.parse(program({"--help"})));
    const QString help = commandLine.standardOutput();
    for (const char *expected :
         {"--log <loggingMode>", "Default: circular.", "--flash_mbit <flashSize>", "Default: 16.", "--itf <itf>",
          "-v, --version", "-h, --help", "file", "-platform", "-style"})
        EXPECT_TRUE(help.contains(QLatin1String(expected))) << expected << "\n" << help.toStdString();
    // "-d3v" is accepted by parse but must not be advertised.
    EXPECT_FALSE(help.contains(QLatin1String("d3v"))) << help.toStdString();
}

} // namespace
