/*
 * Embeds a Qt file chooser beside a column with an info text and a preset list, so that presets
 * can be picked from another project file. A change of the chooser's current path replaces the
 * read-only database, and updateMetaInfo then sets text, list content and visibility from the one
 * verdict of selectionState. The chooser's button and accept both rest on hasPresetsToImport, so
 * they agree on what may be imported. The database belongs to the dialog, so its results have to
 * be read while the dialog still exists.
 */
#include "zubdeveloper/window/presetimportdialog.h"

#include "modelgui/qelgui.h"
#include "presetlogic/zubdeviceconfigrepo.h"
#include "zubdeveloper/project/dbmanager.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/projectsettings.h"
#include "zubdeveloper/window/projectmanagementui.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The width of the info and preset column at the scale of the usual desktop font.
constexpr int PresetImportColumnWidth = 150;

} // namespace

PresetImportDialog::PresetImportDialog(const ZUBDeviceConfigRepo *repo, DeviceConfigRepo::DeviceTypeId currentType,
                                       const QString &startFolder, QWidget *parent)
    : QDialog(parent)
    , m_repo(repo)
    , m_currentType(currentType)
    , m_chooser(new QFileDialog(this, QString(), QString(), QString()))
    , m_info(new QLabel(this))
    , m_presetList(new QListView(this))
{
    setWindowTitle(tr("Import Presets from Project..."));
    // A dialog is a window of its own by default; with the plain widget flag the row layout below
    // can hold it.
    m_chooser->setWindowFlags(Qt::Widget);
    // Only Qt's own chooser is made of widgets: a native one could not be laid out here, and
    // updateAcceptButton would find no button box in it.
    m_chooser->setOption(QFileDialog::DontUseNativeDialog);
    m_chooser->setFileMode(QFileDialog::ExistingFile);
    qDebug() << "Starting in directory" << startFolder;
    m_chooser->setDirectory(startFolder);
    // arg() fills the lowest numbered marker present, so the lone %2 takes the extension.
    m_chooser->setNameFilter(tr("Designer Project File (*%2)").arg(ProjectManagementUI::projectExtension));
    m_chooser->setLabelText(QFileDialog::Accept, tr("Import Presets"));

    // The column follows the font: a raised desktop font would cut the preset names off a fixed pixel width.
    const int columnWidth = int(PresetImportColumnWidth * QelGui::computeScalingFactor(this));
    m_info->setWordWrap(true);
    m_info->setTextFormat(Qt::RichText);
    m_info->setFixedWidth(columnWidth);
    m_presetList->setSelectionMode(QAbstractItemView::MultiSelection);
    m_presetList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_presetList->setFixedWidth(columnWidth);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(9, 9, 9, 9);
    column->setSizeConstraint(QLayout::SetFixedSize);
    column->addWidget(m_info);
    column->addWidget(m_presetList);
    auto *line = new QFrame(this);
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_chooser);
    row->addWidget(line);
    row->addLayout(column);

    // Cancelling the chooser closes the whole dialog, while its acceptance goes through the
    // override of accept, which may still refuse.
    connect(m_chooser, &QFileDialog::rejected, this, &PresetImportDialog::reject);
    connect(m_chooser, &QFileDialog::accepted, this, &PresetImportDialog::accept);
    connect(m_chooser, &QFileDialog::currentChanged, this, &PresetImportDialog::onFileChanged);
    updateMetaInfo();
    setMinimumSize(640, 480);
}

PresetImportDialog::~PresetImportDialog() = default;

// A path without the project extension, an empty one included, leaves no database behind, which
// selectionState reports as NoFile.
void PresetImportDialog::onFileChanged(const QString &path)
{
    // Drop the previous connection before a new one is made: one file is open at a time.
    m_presetList->setModel(nullptr);
    // The list showed a model obtained from this database, so the view has to let go of it before
    // the reset.
    m_sourceDb.reset();
    // The chooser lists a name whose extension is in capitals, and the project dialogs save and open it so.
    if (path.endsWith(ProjectManagementUI::projectExtension, Qt::CaseInsensitive))
        m_sourceDb = DbManager::makeReadonlyDbManager(m_repo, path);
    updateMetaInfo();
}

// The checks build on each other: the file state is asked only of an existing database, and the
// device type only once the settings are known to be there. A new check has to keep that order.
PresetImportDialog::SelectionState PresetImportDialog::selectionState() const
{
    if (!m_sourceDb)
        return NoFile;
    switch (m_sourceDb->fileState()) {
    case DbManager::FileState::NotOpen:
        return FileNotOpen;
    case DbManager::FileState::DemoVersion:
    case DbManager::FileState::Invalid:
    case DbManager::FileState::PresetsUnreadable:
        return FileNotReadable;
    case DbManager::FileState::Ok:
        break;
    }
    // updateMetaInfo uses the list model unchecked in the importable states, so a database that
    // lacks either object must not get past this point.
    if (!m_sourceDb->projectSettings() || !m_sourceDb->presetListModel())
        return FileNotReadable;
    const DeviceConfigRepo::DeviceTypeId type = m_sourceDb->projectSettings()->deviceTypeId();
    if (type == m_currentType)
        return SameDeviceType;
    // The conversion is asked for from the file's type to the open project's type, not the other
    // way round. Equal types have been answered above and do not depend on the repository.
    return m_repo->isConversionPossible(type, m_currentType) ? ConvertibleDeviceType : IncompatibleDeviceType;
}

QString PresetImportDialog::message(SelectionState state) const
{
    // Without a default label, a compiler that checks enum switches can point out a new state that
    // has no text yet.
    switch (state) {
    case NoFile:
        return tr("Please select a Designer Project File to the left.");
    case FileNotOpen:
        return tr("I cannot open this file.");
    case FileNotReadable:
        return tr("This file is not in a format that I can read.");
    case IncompatibleDeviceType:
        return tr("Presets cannot be imported from this project, as it belongs to an incompatible device type");
    case ConvertibleDeviceType:
        return tr("Selected presets will on import be converted.");
    case SameDeviceType:
        return tr("The presets selected below will be imported:");
    }
    return QString();
}

QString PresetImportDialog::currentProjectTypeName() const
{
    return m_repo->deviceNameByTypeId(m_currentType);
}

// The dash is for direct callers: updateMetaInfo asks for this name only in states where
// selectionState has already found the settings.
QString PresetImportDialog::selectedProjectTypeName() const
{
    if (!m_sourceDb || !m_sourceDb->projectSettings())
        return QStringLiteral("-");
    return m_repo->deviceNameByTypeId(m_sourceDb->projectSettings()->deviceTypeId());
}

bool PresetImportDialog::isImportPossible() const
{
    const SelectionState state = selectionState();
    return state == SameDeviceType || state == ConvertibleDeviceType;
}

bool PresetImportDialog::hasPresetsToImport() const
{
    return isImportPossible() && !selectedPresetIds().isEmpty();
}

// The state is taken once and all widgets follow from it. For an incompatible type the list stays
// visible but empty and disabled, and both type names are shown.
void PresetImportDialog::updateMetaInfo()
{
    const SelectionState state = selectionState();
    const bool possible = state == SameDeviceType || state == ConvertibleDeviceType;
    const bool listShown = possible || state == IncompatibleDeviceType;
    const bool typesDiffer = state == ConvertibleDeviceType || state == IncompatibleDeviceType;

    // A new model brings a new selection model, so the old selection and its connection are gone.
    // If the model is the same as before, the selection model stays, and the unique connection
    // below prevents a second one.
    m_presetList->setModel(possible ? m_sourceDb->presetListModel() : nullptr);
    // QListView ignores a column that its current model lacks, so this has to follow setModel.
    m_presetList->setModelColumn(1);
    if (possible)
        m_presetList->selectAll();
    // Each model gets its own selection model. The chooser leaves its button alone while presets are picked.
    connect(m_presetList->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &PresetImportDialog::updateAcceptButton, Qt::UniqueConnection);
    m_presetList->setVisible(listShown);
    m_presetList->setEnabled(possible);

    QString text;
    // The label renders rich text, so the device names are escaped; a name with "<" in it would
    // otherwise be taken for markup.
    if (typesDiffer)
        text = tr("<h3>Current Project Type</h3>%1").arg(currentProjectTypeName().toHtmlEscaped())
               + tr("<h3>Selected Project Type</h3>%1").arg(selectedProjectTypeName().toHtmlEscaped());
    text += QStringLiteral("<p>%1</p>").arg(message(state));
    m_info->setText(text);

    // After the chooser's own handling of the change, which sets the button's state again.
    QTimer::singleShot(0, this, &PresetImportDialog::updateAcceptButton);
}

// Without a button box or an Open button nothing happens here; accept makes the same check again,
// so the button is not the only barrier.
void PresetImportDialog::updateAcceptButton()
{
    auto *buttons = m_chooser->findChild<QDialogButtonBox *>();
    QPushButton *open = buttons ? buttons->button(QDialogButtonBox::Open) : nullptr;
    if (open)
        open->setEnabled(hasPresetsToImport());
}

QString PresetImportDialog::selectedFile() const
{
    const QStringList files = m_chooser->selectedFiles();
    return files.isEmpty() ? QString() : files.constFirst();
}

QSet<int> PresetImportDialog::selectedPresetIds() const
{
    QSet<int> ids;
    const auto *presets = m_sourceDb ? m_sourceDb->presetListModel() : nullptr;
    // An incompatible file may have a list model too, but the view does not show it. Its selection
    // would then belong to no model of this file, so the result is empty.
    if (!presets || m_presetList->model() != presets)
        return ids;
    const QModelIndexList rows = m_presetList->selectionModel()->selectedIndexes();
    // The list shows one column; the cells of the others are selected with it and say nothing.
    for (const QModelIndex &index : rows) {
        // With three columns, two selected rows can yield six indexes, of which the two in the
        // shown column count.
        if (index.column() == m_presetList->modelColumn())
            ids.insert(presets->presetId(index.row()));
    }
    return ids;
}

void PresetImportDialog::accept()
{
    // The chooser accepts by double click or Return as well; it may name a file the cursor has not judged yet.
    const QString file = selectedFile();
    // Opening the file now also selects all its presets where an import is possible, so accepting
    // a file that was not current before takes the whole of it.
    if (!file.isEmpty() && (!m_sourceDb || m_sourceDb->fnam() != file))
        onFileChanged(file);
    if (!hasPresetsToImport()) {
        qDebug() << "Refusing to import from" << file << ":"
                 << (isImportPossible() ? QStringLiteral("no preset selected") : message(selectionState()));
        // An accepted chooser hides itself; it stays the dialog's browser.
        m_chooser->setVisible(true);
        // The base class's accept has not been called, so the dialog stays open for another
        // choice.
        return;
    }
    QDialog::accept();
}
