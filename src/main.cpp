#include "modelgui/palette.h"
#include "tools/filelogger.h"
#include "tools/loghandlers.h"
#include "zubmanager/qelapplication.h"

#include <QCommandLineParser>
#include <QDebug>
#include <QMainWindow>
#include <QMessageBox>
#include <QSettings>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    QApplication::setStyle(QStringLiteral("fusion"));

    const QString organisation = QStringLiteral("ZENK");
    const QString application = QStringLiteral("Quorlin");
    QelApplication app(organisation, application, argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.1"));

    QCommandLineParser parser;
    const QCommandLineOption logOption(QStringLiteral("log"), QString(), QStringLiteral("loggingMode"),
                                       QStringLiteral("circular"));
    const QCommandLineOption flashOption(QStringLiteral("flash_mbit"), QString(), QStringLiteral("flashSize"),
                                         QStringLiteral("16"));
    QCommandLineOption developerOption(QStringLiteral("d3v"));
    developerOption.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption itfOption(QStringLiteral("itf"), QString(), QStringLiteral("itf"));
    parser.addOption(logOption);
    parser.addOption(flashOption);
    parser.addOption(developerOption);
    parser.addOption(itfOption);
    const QCommandLineOption versionOption = parser.addVersionOption();
    // Answered here rather than by the parser's exit(), so that the application object releases its instance
    // lock and local server on the way out.
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()),
                     qPrintable(parser.errorText()));
        return 1;
    }
    if (parser.isSet(versionOption)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }

    const QStringList files = parser.positionalArguments();
    const QByteArray message = files.isEmpty() ? QByteArrayLiteral("raise") : "open:" + files.first().toUtf8();

    // A second start hands its request to the running instance and touches neither logs nor settings.
    if (app.isSecondary()) {
        if (app.sendMessage(message, 100))
            return 0;
        QMessageBox::critical(nullptr, QObject::tr("%1 %2 Not Responding").arg(organisation, application),
                              QObject::tr("There seems to be another open instance of %1 %2, but it is not responding.")
                                  .arg(organisation, application),
                              QMessageBox::Ok);
        return -1;
    }

    const QString loggingMode = parser.value(logOption);
    if (loggingMode == QLatin1String("console")) {
        qInstallMessageHandler(QelTools::log2Console);
    } else {
        if (loggingMode == QLatin1String("session"))
            QelTools::FileLogger::instance().initSessionBased();
        else
            QelTools::FileLogger::instance().initCircular();
        qInstallMessageHandler(QelTools::log2File);
    }
    QSettings::setDefaultFormat(QSettings::IniFormat);
    qDebug() << "Starting" << QCoreApplication::organizationName() << QCoreApplication::applicationName() << ", version"
             << QCoreApplication::applicationVersion();

    // Windows read the shared palette when they are built.
    Palette::initQelPalette();

    // The main window is still a placeholder.
    QMainWindow window;
    window.setWindowTitle(application);
    window.resize(1024, 640);
    window.show();
    return app.exec();
}
