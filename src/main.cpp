#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("ZENK"));
    QApplication::setApplicationName(QStringLiteral("Quorlin"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.1"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Quorlin"));
    window.resize(1024, 640);
    window.show();
    return app.exec();
}
