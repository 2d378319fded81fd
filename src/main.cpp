#include "modelgui/palette.h"
#include "modelgui/plottextengine.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "tools/filelogger.h"
#include "tools/loghandlers.h"
#include "zubmanager/commandline.h"
#include "zubmanager/qelapplication.h"
#include "zubmanager/zubmanagerwindow.h"

#include <QDebug>
#include <QHostAddress>
#include <QMessageBox>
#include <QSettings>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_DisableHighDpiScaling);
    QApplication::setStyle(QStringLiteral("fusion"));

    const QString organisation = QStringLiteral("ZENK");
    const QString application = QStringLiteral("Quorlin");
    const QString version = QStringLiteral("1.0.1");

    // Read before the application object exists: the version, the help and a wrong argument are answered without a
    // display, and without touching the instance lock. The toolkit's own options are left to the application object.
    CommandLine commandLine(application, version);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (!commandLine.parse(arguments)) {
        std::fputs(qPrintable(commandLine.standardOutput()), stdout);
        std::fputs(qPrintable(commandLine.standardError()), stderr);
        return commandLine.exitCode();
    }

    QelApplication app(organisation, application, argc, argv);
    QCoreApplication::setApplicationVersion(version);

    const QStringList files = commandLine.files();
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

    // A session that ends by signal (as many desktops and the system do) quits like the user, writing open work.
    app.quitOnTerminationSignals();

    const QString loggingMode = commandLine.loggingMode();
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

    const int flashSizeMbit = commandLine.flashSizeMbit();
    const QHostAddress localInterface(commandLine.interfaceAddress());
    ZUBDeviceConfigRepo repo(QStringLiteral(":/config"), QStringLiteral(":/vk5config"),
                                   QStringLiteral(":/dolkconfig"), QStringLiteral(":/userconfig"),
                                   QStringLiteral(":/vmconfig"));
    const bool developerMode = commandLine.isDeveloperMode();
    // Windows read the shared palette when they are built.
    Palette::initQelPalette();
    PlotTextEngine::install();

    ZubManagerWindow window(&repo, flashSizeMbit, localInterface, developerMode);
    window.show();
    qDebug() << "Showing" << window.windowTitle();
    // A file named at the first start takes the same road as one handed over later, once the event loop runs.
    if (!files.isEmpty())
        QTimer::singleShot(0, [&window, message] { window.processApplicationMessage(message); });
    return app.runEventLoop();
}
