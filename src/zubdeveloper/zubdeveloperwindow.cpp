#include "zubdeveloper/zubdeveloperwindow.h"

#include "zubdeveloper/startupmarkerfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>

ZubDeveloperWindow::ZubDeveloperWindow(ZUBDeviceConfigRepo *, DbManager *, PresetManager *, ZubDeviceManager *,
                                       bool developerMode, QWidget *parent)
    : QMainWindow(parent)
    , m_developerMode(developerMode)
{
    setWindowTitle(tr("%1 Designer").arg(QCoreApplication::applicationName()));
    auto *label = new QLabel(tr("The designer project has no presets yet."), this);
    label->setAlignment(Qt::AlignCenter);
    label->setMargin(24);
    setCentralWidget(label);
    resize(640, 400);
    // Construction is complete: a crash from here on is no longer a start-up problem.
    startupMarkerFile(QStringLiteral("dev"))->remove();
}

ZubDeveloperWindow::~ZubDeveloperWindow() = default;
