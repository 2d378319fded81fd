#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// The application's command line, read before the application object exists: the version, the help and a wrong
// argument are answered without a display. The toolkit's own options (-platform, -style, -reverse, -session and
// the others that the application object takes out of the arguments it is given) pass untouched.
class CommandLine
{
public:
    CommandLine(const QString &application, const QString &version);

    // Reads the arguments, the program first. False when the process ends here: the version or the help was asked
    // for, or an argument is wrong; exitCode() and the two texts then say what to print.
    bool parse(const QStringList &arguments);
    int exitCode() const { return m_exitCode; }
    const QString &standardOutput() const { return m_standardOutput; }
    const QString &standardError() const { return m_standardError; }

    QString loggingMode() const { return m_parser.value(m_logOption); }
    // 0 for a value that is no number.
    int flashSizeMbit() const { return m_parser.value(m_flashOption).toInt(); }
    QString interfaceAddress() const { return m_parser.value(m_itfOption); }
    bool isDeveloperMode() const { return m_parser.isSet(m_developerOption); }
    // The files named, the first one the file to open.
    QStringList files() const { return m_parser.positionalArguments(); }

    // The options and arguments, for the program's name as it was started.
    QString helpText(const QString &program) const;

    // The arguments without the toolkit's own options and their values, in either dash form ("-style fusion",
    // "--style fusion", "-style=fusion").
    static QStringList withoutToolkitOptions(const QStringList &arguments);

private:
    QString m_application;
    QString m_version;
    QCommandLineParser m_parser;
    QCommandLineOption m_logOption;
    QCommandLineOption m_flashOption;
    QCommandLineOption m_developerOption;
    QCommandLineOption m_itfOption;
    QCommandLineOption m_versionOption;
    QCommandLineOption m_helpOption;
    int m_exitCode = 0;
    QString m_standardOutput;
    QString m_standardError;
};
