/*
 * Shows a main window with nothing but a centred placeholder text and turns the preset manager's
 * failed saves into an error box. The constructor removes the start-up marker as its last step, so
 * a start that breaks off earlier leaves the marker in place.
 */
#include "zubdeveloper/zubdeveloperwindow.h"

#include "zubdeveloper/presetmanager.h"
#include "zubdeveloper/startupmarkerfile.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>

ZubDeveloperWindow::ZubDeveloperWindow(ZUBDeviceConfigRepo *, DbManager *, PresetManager *presets,
                                       ZubDeviceManager *, bool developerMode, QWidget *parent)
    : QMainWindow(parent)
    , m_developerMode(developerMode)
{
    setWindowTitle(tr("%1 Designer").arg(QCoreApplication::applicationName()));
    auto *label = new QLabel(tr("The designer project has no presets yet."), this);
    label->setAlignment(Qt::AlignCenter);
    label->setMargin(24);
    setCentralWidget(label);
    resize(640, 400);
    // The preset manager may be null: the window then opens without a source of save errors.
    if (presets)
        connect(presets, &PresetManager::savingPresetFailed, this, &ZubDeveloperWindow::showSavingPresetError);
    // Construction is complete: a crash from here on is no longer a start-up problem.
    startupMarkerFile(QStringLiteral("dev"))->remove();
}

ZubDeveloperWindow::~ZubDeveloperWindow() = default;

void ZubDeveloperWindow::showSavingPresetError(const QString &presetName, const QString &error)
{
    // Both texts go in with one arg() call, so a "%2" inside a preset name stays as typed.
    QMessageBox::critical(this, tr("Error Saving Preset"),
                          tr("The changes of the preset \"%1\" could not be written to the project: %2\n\nThey are "
                             "kept while the application runs; try again once the cause is removed.")
                              .arg(presetName, error));
}
