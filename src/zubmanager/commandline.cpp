/*
 * Separates the toolkit's options from the application's own and answers the version, the help and
 * wrong arguments as text. parse() first filters the arguments through withoutToolkitOptions(),
 * then lets the parser read the rest, and leaves an exit code and two texts for the caller to
 * print; nothing here prints or ends the process. The getters for the options read the same
 * parser, so parse() has to run before them. helpText() composes its own table from the option
 * objects and needs no parsed arguments.
 */
#include "zubmanager/commandline.h"

#include <QFileInfo>
#include <QHash>

namespace {

// The options that the toolkit's application objects take from the command line on this platform, each with
// whether a value follows it.
const QHash<QString, bool> &toolkitOptions()
{
    // Keys carry no dashes because the filter strips them before the lookup. The flag decides
    // whether the next argument goes too: a wrong true would swallow a file name, a wrong false
    // would leave a value behind as a file.
    static const QHash<QString, bool> options {
        // The application object of the toolkit's core.
        {QStringLiteral("qmljsdebugger"), true},
        // The graphical application object and its platform plugin.
        {QStringLiteral("platform"), true},
        {QStringLiteral("platformpluginpath"), true},
        {QStringLiteral("platformtheme"), true},
        {QStringLiteral("plugin"), true},
        {QStringLiteral("qwindowgeometry"), true},
        {QStringLiteral("qwindowtitle"), true},
        {QStringLiteral("qwindowicon"), true},
        {QStringLiteral("reverse"), false},
        {QStringLiteral("session"), true},
        {QStringLiteral("testability"), false},
        // The X11 platform's own.
        {QStringLiteral("display"), true},
        {QStringLiteral("geometry"), true},
        {QStringLiteral("title"), true},
        {QStringLiteral("icon"), true},
        {QStringLiteral("name"), true},
        {QStringLiteral("visual"), true},
        {QStringLiteral("sync"), false},
        {QStringLiteral("nograb"), false},
        {QStringLiteral("dograb"), false},
        // The widget application object.
        {QStringLiteral("style"), true},
        {QStringLiteral("stylesheet"), true},
        {QStringLiteral("widgetcount"), false},
        {QStringLiteral("qdevel"), false},
        {QStringLiteral("qdebug"), false},
    };
    return options;
}

// Gives the left column of the help: "-h, --help" for an option without a value, "--log
// <loggingMode>" for one with a value.
QString optionNames(const QCommandLineOption &option)
{
    QStringList names;
    for (const QString &name : option.names())
        names << (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
    QString text = names.join(QStringLiteral(", "));
    if (!option.valueName().isEmpty())
        text += QStringLiteral(" <%1>").arg(option.valueName());
    return text;
}

} // namespace

CommandLine::CommandLine(const QString &application, const QString &version)
    : m_application(application)
    , m_version(version)
    , m_logOption(QStringLiteral("log"),
                  QStringLiteral("Where the log goes: \"console\", \"session\" (one file per run) or \"circular\" "
                                 "(daily files)."),
                  QStringLiteral("loggingMode"), QStringLiteral("circular"))
    , m_flashOption(QStringLiteral("flash_mbit"), QStringLiteral("Flash size of the DSP module in Mbit."),
                    QStringLiteral("flashSize"), QStringLiteral("16"))
    , m_developerOption(QStringLiteral("d3v"))
    , m_itfOption(QStringLiteral("itf"), QStringLiteral("Address of the local network interface for device traffic."),
                  QStringLiteral("itf"))
    , m_versionOption({QStringLiteral("v"), QStringLiteral("version")}, QStringLiteral("Displays version information."))
    , m_helpOption({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("Displays this help."))
{
    // Has to come before addOption(), since the parser keeps a copy of the option as it is then.
    m_developerOption.setFlags(QCommandLineOption::HiddenFromHelp);
    // "-d3v" is one option, not "-d", "-3" and "-v".
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    m_parser.addOption(m_logOption);
    m_parser.addOption(m_flashOption);
    m_parser.addOption(m_developerOption);
    m_parser.addOption(m_itfOption);
    m_parser.addOption(m_versionOption);
    m_parser.addOption(m_helpOption);
    m_parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("A file to open."), QStringLiteral("[file]"));
}

// Example: "app -style fusion a.txt --log session" becomes "app a.txt --log session". "-style"
// takes "fusion" with it, while "--log" is not in the table and stays, as does its value.
QStringList CommandLine::withoutToolkitOptions(const QStringList &arguments)
{
    QStringList kept;
    // The body advances i over a separate value. If such an option comes last without its value, i
    // passes the end and the loop simply stops.
    for (int i = 0; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        // The program, positional arguments and everything after "--" are ours.
        if (i == 0 || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
            kept << argument;
            continue;
        }
        // The "--" itself is kept, so that the parser too takes what follows as positional, even a
        // file named "-style".
        if (argument == QLatin1String("--")) {
            kept << arguments.mid(i);
            break;
        }
        // "-style", "--style" and "-style=fusion" all come down to "style"; in the last one the
        // "=" is found at 5 and the name is cut there.
        QString name = argument.mid(argument.startsWith(QLatin1String("--")) ? 2 : 1);
        const int equals = name.indexOf(QLatin1Char('='));
        if (equals >= 0)
            name.truncate(equals);
        const auto option = toolkitOptions().constFind(name);
        // The match is on the whole name and its case, so an option that is misspelt reaches the
        // parser and is reported as an error.
        if (option == toolkitOptions().constEnd()) {
            kept << argument;
            continue;
        }
        // The toolkit reads the value as the next argument, except in the "=" form.
        if (option.value() && equals < 0)
            ++i;
    }
    return kept;
}

bool CommandLine::parse(const QStringList &arguments)
{
    // Cleared first, so that a second call does not carry over the result of the one before.
    m_exitCode = 0;
    m_standardOutput.clear();
    m_standardError.clear();
    if (!m_parser.parse(withoutToolkitOptions(arguments))) {
        m_standardError = QStringLiteral("%1: %2\n").arg(m_application, m_parser.errorText());
        m_exitCode = 1;
        return false;
    }
    // The version wins if both it and the help are asked for. Both leave the exit code at 0,
    // unlike a wrong argument.
    if (m_parser.isSet(m_versionOption)) {
        m_standardOutput = QStringLiteral("%1 %2\n").arg(m_application, m_version);
        return false;
    }
    if (m_parser.isSet(m_helpOption)) {
        // The path is cut from the program as started: "/usr/bin/app" shows as "app". The
        // application's name stands in when there is no first argument.
        m_standardOutput = helpText(QFileInfo(arguments.value(0, m_application)).fileName());
        return false;
    }
    return true;
}

QString CommandLine::helpText(const QString &program) const
{
    // The table is built from this list and not from the parser: an option added in the
    // constructor shows in the help only if it is entered here too. The hidden developer option is
    // left out.
    const QList<QCommandLineOption> options {m_logOption, m_flashOption, m_itfOption, m_versionOption, m_helpOption};
    int width = 0;
    // The longest entry sets the column: "--flash_mbit <flashSize>" makes it 24 wide, so "-h,
    // --help" with its 10 characters gets 14 blanks.
    for (const QCommandLineOption &option : options)
        width = qMax(width, optionNames(option).size());
    QString text
        = QStringLiteral("Usage: %1 [options] [file]\n%2 %3\n\nOptions:\n").arg(program, m_application, m_version);
    for (const QCommandLineOption &option : options) {
        QString description = option.description();
        // Only options with a default get this sentence, such as "Default: 16." for the flash
        // size.
        if (!option.defaultValues().isEmpty())
            description += QStringLiteral(" Default: %1.").arg(option.defaultValues().join(QStringLiteral(", ")));
        text += QStringLiteral("  %1  %2\n").arg(optionNames(option).leftJustified(width), description);
    }
    text += QStringLiteral("\nArguments:\n  %1  A file to open.\n").arg(QStringLiteral("file").leftJustified(width));
    text += QStringLiteral("\nThe toolkit's own options, such as -platform <name>, -style <style>, -reverse and "
                           "-session <id>, are accepted too.\n");
    return text;
}
