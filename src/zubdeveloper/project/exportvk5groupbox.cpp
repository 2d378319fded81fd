/*
 * Exports the working preset as a VK5 FIR XML file, encrypted or as plain text. A click asks for
 * the file name, has the manager write pending changes to the database, and only then reads the
 * row back, so the file is built from the stored preset. The buttons are enabled only while the
 * working address is a project row. Failures of the write or the export end in a message box.
 */
#include "zubdeveloper/project/exportvk5groupbox.h"

#include "modelgui/qelgui.h"
#include "modelgui/savefiledialog.h"
#include "preset/devicepreset.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubdeveloper/project/vk5channeleditor.h"
#include "zubdeveloper/project/vk5firxmlexport.h"

#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QVBoxLayout>

ExportVk5GroupBox::ExportVk5GroupBox(PresetManager *manager, QWidget *parent)
    : QGroupBox(tr("VK5"), parent)
    , m_manager(manager)
    , m_exporter(std::make_unique<Vk5FirXmlExport>())
    , m_editor(new Vk5ChannelEditor(manager->workingPreset(), this))
    , m_encryptedButton(new QPushButton(tr("Export VK5 FIR"), this))
    , m_plainTextButton(new QPushButton(tr("Export VK5 FIR (plain text)"), this))
{
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_editor);
    layout->addWidget(m_encryptedButton);
    layout->addWidget(m_plainTextButton);
    connect(m_encryptedButton, &QPushButton::clicked, this, [this] { exportVk5FirXml(true); });
    connect(m_plainTextButton, &QPushButton::clicked, this, [this] { exportVk5FirXml(false); });
    connect(manager, &PresetManager::workingPresetAddrChanged, this, &ExportVk5GroupBox::updateButtons);
    connect(manager, &PresetManager::projectLoaded, this, &ExportVk5GroupBox::updateButtons);
    // The signals report later changes only, so the first state is set here.
    updateButtons();
}

// Defined where Vk5FirXmlExport is a complete type, which the unique_ptr needs to delete it.
ExportVk5GroupBox::~ExportVk5GroupBox() = default;

void ExportVk5GroupBox::updateButtons()
{
    // Without a working row there is no stored preset to export.
    const bool hasRow = m_manager->workingPresetAddr().isProjectPreset();
    m_encryptedButton->setEnabled(hasRow);
    m_plainTextButton->setEnabled(hasRow);
}

void ExportVk5GroupBox::exportVk5FirXml(bool encrypt)
{
    QSettings settings;
    const QString start =
        settings
            .value(QLatin1String(PathKey), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .toString();
    const QString fileName = SaveFileDialog::ask(
        this, tr("Export vk5 XML..."),
        SaveFileDialog::proposal(start, m_manager->workingPresetName(), QStringLiteral("xml"), tr("FIR")),
        tr("VK5 FIR XML (*.xml)"));
    // An empty name ends the export before the path is remembered or the project written.
    if (fileName.isEmpty())
        return;
    // The full file name is kept, even if the export then fails, and the next dialog starts from
    // it.
    settings.setValue(QLatin1String(PathKey), fileName);
    // The callbacks may outlive this box; the QPointer turns null when it is destroyed, and they
    // then do nothing.
    QPointer<ExportVk5GroupBox> self(this);
    m_manager->writeWorkingPresetChangesToDbIfNeeded(
        [self, fileName, encrypt] {
            if (self)
                self->exportRow(fileName, encrypt);
        },
        [self](const QString &error) {
            if (self)
                QMessageBox::critical(self, tr("Export VK5 FIR"),
                                      tr("The preset could not be written to the project before the export: %1")
                                          .arg(error));
        });
}

void ExportVk5GroupBox::exportRow(const QString &fileName, bool encrypt)
{
    QString error;
    // The row is taken after the write has finished, not at the click, so it is the address valid
    // now.
    const int row = m_manager->workingPresetAddr().row;
    const std::unique_ptr<DevicePreset> preset = m_manager->presetFromRow(row, true);
    const QList<int> mapping = preset ? Vk5FirXmlExport::channelMapping(preset.get()) : QList<int>();
    const QString failed = preset ? m_manager->failedFirDesignsText(mapping) : QString();
    // A preset left unedited is not written back while its designs run: its row still holds the coefficients designed
    // for its settings before.
    const QString running = preset ? m_manager->runningFirDesignsText(preset.get(), mapping) : QString();
    // The first problem found is the one shown: a missing preset, then failed designs, then
    // running ones. The exporter runs only when none applies, and success returns without a
    // message. Rows count from 0 but are shown from 1, so row 0 reads as "row 1".
    if (!preset)
        error = tr("The project has no preset in row %1.").arg(row + 1);
    else if (!failed.isEmpty())
        error = failed;
    else if (!running.isEmpty())
        error = running;
    else if (m_exporter->exportPresetToVk5Xml(preset.get(), fileName, encrypt, &error))
        return;
    QelGui::showPlainTextMessage(this, QMessageBox::Critical, tr("Export VK5 FIR"),
                                 tr("The file \"%1\" could not be written: %2").arg(fileName, error));
}
