#include "zubmanager/devtools.h"

#include "modelgui/qelgui.h"
#include "modelgui/savefiledialog.h"
#include "preset/devicepreset.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubmanager/devicecommbox.h"

#include <QFrame>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

DevTools::DevTools(SlipDataExchanger *exchanger, PresetManager *presetManager, ZubDeviceOverviewModel *model,
                   QWidget *parent)
    : QMainWindow(parent)
    , m_presetManager(presetManager)
{
    // A window of its own, though the main window owns it.
    setWindowFlag(Qt::Window);
    auto *frame = new QFrame(this);
    auto *layout = new QVBoxLayout(frame);
    m_commBox = new DeviceCommBox(exchanger, presetManager, model, frame);
    layout->addWidget(m_commBox);
    auto *exportButton = new QPushButton(tr("Export VK5 plain text..."), frame);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    layout->addWidget(exportButton);
    connect(exportButton, &QPushButton::clicked, this, &DevTools::exportVk5FirXmlPlainText);
    setCentralWidget(frame);
    // Room for a few answers in the console's output.
    resize(480, 600);
}

DevTools::~DevTools() = default;

void DevTools::exportVk5FirXmlPlainText()
{
    QSettings settings;
    const QString start =
        settings
            .value(QLatin1String(ExportPathKey), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .toString();
    // The preset is the one being edited now, whose name the file is given: a switch to another one that waits for
    // its write-back may end while the file is chosen, or come first when the export waits for that write-back.
    const Zub::PresetAddr addr = m_presetManager->workingPresetAddr();
    const QString path = SaveFileDialog::ask(
        this, tr("Export vk5 XML..."),
        SaveFileDialog::proposal(start, m_presetManager->workingPresetName(), QStringLiteral("xml"), tr("FIR")),
        tr("VK5 FIR XML (*.xml)"));
    if (path.isEmpty())
        return;
    settings.setValue(QLatin1String(ExportPathKey), path);
    // Without the stored changes the file would not hold what the user sees.
    m_presetManager->writeWorkingPresetChangesToDbIfNeeded(
        [this, path, addr] { exportPreset(addr, path); },
        [this, path](const QString &error) { reportExportFailure(path, error); });
}

void DevTools::exportPreset(const Zub::PresetAddr &addr, const QString &path)
{
    if (addr.device) {
        QMessageBox::information(this, tr("Nothing Exported"),
                                 tr("The preset being edited belongs to a device; only project presets can be "
                                    "exported. Nothing was written."));
        return;
    }
    const auto preset = addr.row >= 0 ? m_presetManager->presetFromRow(addr.row, true) : nullptr;
    if (!preset) {
        QelGui::showPlainTextMessage(this, QMessageBox::Information, tr("Nothing Exported"),
                                     tr("No project preset is being edited. Nothing was written to %1.").arg(path));
        return;
    }
    const QList<int> mapping = Vk5FirXmlExport::channelMapping(preset.get());
    const QString failed = m_presetManager->failedFirDesignsText(mapping);
    if (!failed.isEmpty()) {
        reportExportFailure(path, failed);
        return;
    }
    // A preset left unedited is not written back while its designs run: its row still holds the coefficients designed
    // for its settings before.
    const QString running = m_presetManager->runningFirDesignsText(preset.get(), mapping);
    if (!running.isEmpty()) {
        reportExportFailure(path, running);
        return;
    }
    QString error;
    if (!m_exporter.exportPresetToVk5Xml(preset.get(), path, false, &error))
        reportExportFailure(path, error);
}

void DevTools::reportExportFailure(const QString &path, const QString &error)
{
    QelGui::showPlainTextMessage(this, QMessageBox::Warning, tr("Export Failed"),
                                 tr("Nothing was written to %1:\n%2").arg(path, error));
}
