/*
 * Ties the form with the preset list and the device identity fields to the preset manager and the
 * project settings. A new current row becomes the working preset's address, and an address set
 * elsewhere comes back as the current row. The identity fields write to the settings, whose change
 * signal refills them under signal blockers, so that refilling does not count as input. A new
 * preset first exists as a pending row and is stored when its name editor commits. When a database
 * operation on a preset fails, the list goes back to the stored state and the user is told.
 */
#include "zubdeveloper/window/presetoverviewwidget.h"

#include "modelgui/palette.h"
#include "modelgui/qelgui.h"
#include "preset/qeltypes.h"
#include "zubdeveloper/project/presetlistsqlmodel.h"
#include "zubdeveloper/project/presetmanager.h"
#include "zubdeveloper/project/projectsettings.h"
#include "zubdeveloper/window/projectmanagementui.h"
#include "zubdeveloper/window/ui_presetoverviewwidget.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QComboBox>
#include <QDebug>
#include <QJsonObject>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSqlError>
#include <QTimer>

namespace {

// Also used by updateModelIdSelector for a vendor that is missing or outside 0 to 255.
constexpr int VendorNotSet = 255;
// switchVendorId stores this for vendors without a model id, and updateModelIdSelector marks it in
// the special colour.
constexpr int GenericModelId = 0xffff;
const QString VendorKey = QStringLiteral("vendor_id");
const QString ModelIdKey = QStringLiteral("model_id");
const QString ModelNameKey = QStringLiteral("model_name");
const QString BridgingKey = QStringLiteral("bridging_mode");

// The special-value red reads on a light box only; on the dark boxes of a dark desktop a light pink marks the value.
const QColor SpecialValueOnDark(255, 160, 210);

// The role names the surface the text is drawn on, which differs by widget: Base for the spin box
// and the popup list, Button for the closed combo box.
bool isDark(const QWidget *widget, QPalette::ColorRole behindText)
{
    return QelGui::isDark(widget->palette().color(behindText));
}

// Gives a colour for a single item's data; the style sheet variant below serves whole widgets.
// Both have to choose by the same test, or an entry and its box would differ.
QColor specialValueColour(const QWidget *widget, QPalette::ColorRole behindText)
{
    return isDark(widget, behindText) ? SpecialValueOnDark : Palette::SpecialValueColor;
}

QString specialValueStyleSheet(const QWidget *widget, QPalette::ColorRole behindText)
{
    return isDark(widget, behindText) ? QStringLiteral("color: %1;").arg(SpecialValueOnDark.name())
                                      : Palette::SpecialValueStyleSheet;
}

} // namespace

PresetOverviewWidget::PresetOverviewWidget(PresetManager *presetManager, ProjectSettings *projectSettings,
                                           ProjectManagementUI *projectManagement, QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui_PresetOverviewWidget>())
    , m_presetManager(presetManager)
    , m_projectSettings(projectSettings)
    , m_presetListModel(presetManager->presetListModel())
    , m_projectManagement(projectManagement)
    , m_modelIdTimer(new QTimer(this))
{
    // The pointers in the form are set here, so nothing may touch m_ui's widgets earlier.
    m_ui->setupUi(this);
    m_ui->deviceTypeSelector->init(m_presetManager, m_projectManagement);
    m_ui->presetList->setModel(m_presetListModel);
    // The column has to be set after the model, as QListView ignores a column the model lacks.
    // openPendingRow edits the same column.
    m_ui->presetList->setModelColumn(1);
    // The device keeps the model name in Latin-1 and would show any other character as '?'.
    QelGui::acceptLatin1Only(m_ui->modelNameEdit);

    auto *newMenu = new QMenu(this);
    newMenu->addAction(QelGui::menuPicture(newMenu, QStringLiteral("://resources/mono/paperplus32.png")),
                       tr("Default Preset"), this, &PresetOverviewWidget::startAddingNewDefaultPreset);
    // Kept as a member because onWorkingPresetAddrChanged disables it while the working preset
    // lies on a device.
    m_cloneAction
        = newMenu->addAction(QelGui::menuPicture(newMenu, QStringLiteral("://resources/mono/linedpaperplus32.png")),
                             tr("Clone Current Preset"), this, &PresetOverviewWidget::startAddingNewClonedPreset);
    m_ui->newButton->setMenu(newMenu);
    // Each change of the value restarts the timer, so a run of steps is written once: changes at
    // 0, 50 and 100 ms lead to one write at about 190 ms.
    m_modelIdTimer->setSingleShot(true);
    m_modelIdTimer->setInterval(90);

    connect(m_ui->modelIdSpinBox, QOverload<int>::of(&QSpinBox::valueChanged), m_modelIdTimer,
            QOverload<>::of(&QTimer::start));
    const auto writeModelId = [this] { m_projectSettings->set(ModelIdKey, m_ui->modelIdSpinBox->value()); };
    connect(m_modelIdTimer, &QTimer::timeout, this, writeModelId);
    // Saving, closing and opening another project end the edit first: a value still waiting goes now, while the
    // project it was typed for is there to take it.
    connect(m_ui->modelIdSpinBox, &QAbstractSpinBox::editingFinished, this, [this, writeModelId] {
        // An inactive timer means that no typed value is waiting, so ending the edit has nothing
        // to write.
        if (!m_modelIdTimer->isActive())
            return;
        // Stopped before writing, or the timeout would write the value a second time.
        m_modelIdTimer->stop();
        writeModelId();
    });
    // Ending an edit that changed nothing must not store a longer stored name cut to what the field shows.
    connect(m_ui->modelNameEdit, &QLineEdit::editingFinished, this, [this] {
        m_projectSettings->set(ModelNameKey, QelGui::textToStore(m_ui->modelNameEdit, m_projectSettings->modelName()));
    });
    connect(m_ui->vendorComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PresetOverviewWidget::switchVendorId);
    connect(m_ui->presetList, &ZubPresetListView::sigCurrentChanged, this,
            [this](const QModelIndex &current) { onCurrentChanged(current); });
    // After the view's own connection: the model has the editor's text by then.
    connect(m_ui->presetList->itemDelegate(), &QAbstractItemDelegate::commitData, this,
            &PresetOverviewWidget::onEditingFinished);
    connect(m_ui->presetList, &ZubPresetListView::deleteRequested, this, &PresetOverviewWidget::deletePreset);
    connect(m_ui->presetList, &ZubPresetListView::presetSwapRequested, this, &PresetOverviewWidget::swapPresets);
    connect(m_ui->bridgingModeBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PresetOverviewWidget::switchBridgingMode);
    connect(m_presetManager, &PresetManager::projectLoaded, this, &PresetOverviewWidget::onProjectLoaded);
    connect(m_presetManager, &PresetManager::workingPresetAddrChanged, this,
            &PresetOverviewWidget::onWorkingPresetAddrChanged);
    connect(m_presetManager, &PresetManager::finishedImportingPresets, this, &PresetOverviewWidget::restoreSelection);
    connect(m_presetManager, &PresetManager::deviceTypeChanged, this, [this] {
        updateBridgingBoxState();
        updateModelUiVisibility();
    });
    connect(m_projectSettings, &SqlSingeltonTable::somethingChanged, this, [this](const QString &column) {
        // These three columns make up the text of the model id box. A change of the name alone
        // does not refill the fields.
        if (column == VendorKey || column == QLatin1String("device_type_id") || column == ModelIdKey)
            updateModelIdentUi();
    });

    // The first row is chosen after the connections are made, so that the change can reach
    // onCurrentChanged and set the working preset.
    m_ui->presetList->setCurrentRow(0);
    // The vendor entries must exist before updateModelIdentUi below looks one up by its id.
    updateAvailableVendorIds();
    updateButtonState();
    updateBridgingBoxState();
    updateModelUiVisibility();
    updateModelIdentUi();
}

// The member holding the form is destroyed once this body ends, but the widgets it points to are
// deleted later, by the QWidget destructor. Signals sent in between must not reach slots that use
// the form.
PresetOverviewWidget::~PresetOverviewWidget()
{
    // Hiding the closing widget takes the focus from an open name editor, whose delegate then commits, or from the
    // model fields, which then end their edit; by then this is only a QWidget and the form is gone.
    disconnect(m_ui->presetList->itemDelegate(), nullptr, this, nullptr);
    disconnect(m_ui->modelIdSpinBox, nullptr, this, nullptr);
    disconnect(m_ui->modelNameEdit, nullptr, this, nullptr);
}

// Both types are also listed in hidesBridgingBox, so for them neither the model fields nor the
// bridging box is shown.
bool PresetOverviewWidget::hidesModelUi(DeviceConfigRepo::DeviceTypeId type)
{
    return type == 0x86 || type == 0x40;
}

// None of these types has entries in bridgingEntries. A type found in neither place would get a
// visible box with nothing in it, so a new type belongs in one of the two.
bool PresetOverviewWidget::hidesBridgingBox(DeviceConfigRepo::DeviceTypeId type)
{
    static const QList<DeviceConfigRepo::DeviceTypeId> hidden {0x40, 0x82, 0x83, 0x86, 0x87, 0x8A, 0x8C,
                                                               0x8D, 0x8E, 0x92, 0x93, 0x94, 0x9A};
    return hidden.contains(type);
}

// Pairs the shown text with the stored mode, in display order. The same number means different
// wirings by type: mode 1 bridges outputs 1 and 2 for 0x80, 2 and 3 for 0x84, and 3 and 4 for
// 0x8F. A mode therefore has a meaning only together with its device type.
QList<QPair<QString, int>> PresetOverviewWidget::bridgingEntries(DeviceConfigRepo::DeviceTypeId type)
{
    const QString se = tr("Single Ended");
    switch (type) {
    case 0x80:
    case 0x81:
    case 0x85:
    case 0x8B:
    case 0x96:
    case 0x90:
    case 0x97:
        return {{se, 0}, {tr("Bridge Tied Load 1(+)+2(-)"), 1}};
    case 0x84:
        return {{se, 0}, {tr("Bridge Tied Load 2(+)+3(-)"), 1}};
    case 0x88:
    case 0x91:
    case 0x98:
    case 0x99:
        // Here the mode works as two bits: 1 bridges outputs 1 and 2, 2 bridges outputs 3 and 4,
        // and 3 is both.
        return {{tr("All Outputs SE"), 0},
                {tr("1(+)+2(-) BTL, 3+4 SE"), 1},
                {tr("1+2 SE, 3(+)+4(-) BTL"), 2},
                {tr("1(+)+2(-) BTL, 3(+)+4(-) BTL"), 3}};
    case 0x89:
        // Mode 2 comes first here, so the index in the box is not the mode; lookups have to go by
        // item data.
        return {{tr("Ulvane ZUB-Vaxel Routing"), 2}, {se, 0}, {tr("Bridge Tied Load 2(+)+3(-)"), 1}};
    case 0x8F:
    case 0x95:
        return {{se, 0}, {tr("Bridge Tied Load 3(+)+4(-)"), 1}};
    default:
        return {};
    }
}

void PresetOverviewWidget::updateAvailableVendorIds()
{
    QComboBox *box = m_ui->vendorComboBox;
    // Clearing and filling the box changes its index, which would otherwise run switchVendorId and
    // write a vendor nobody chose.
    const QSignalBlocker blocker(box);
    box->clear();
    box->addItem(tr("NOT SET"), VendorNotSet);
    box->setItemData(0, specialValueColour(box->view(), QPalette::Base), Qt::ForegroundRole);
    for (int id = 1; id <= 4; ++id)
        box->addItem(QelTypes::vendorName(QelTypes::VendorId(id)), id);
    // A stored vendor without an entry gives -1, which leaves the box without a choice.
    box->setCurrentIndex(box->findData(m_projectSettings->get(VendorKey).toInt()));
}

void PresetOverviewWidget::switchVendorId()
{
    // Read before anything is stored: a change of the settings leads to updateModelIdentUi, which
    // sets the box back to the vendor stored so far.
    const int vendor = m_ui->vendorComboBox->currentData().toInt();
    // A vendor without model ids gets the generic id, so that no id entered for the previous
    // vendor stays in the project.
    if (ProjectManagementUI::vendorIdsWithoutModel().contains(int(quint8(vendor))))
        m_projectSettings->set(ModelIdKey, GenericModelId);
    m_projectSettings->set(VendorKey, vendor);
}

// Refills all three fields from the settings, whichever column changed. The signals are blocked,
// so showing a stored value does not start another write.
void PresetOverviewWidget::updateModelIdentUi()
{
    // A typed id still waiting is given up in favour of the stored one. If the timer kept running,
    // it would write the refilled value back.
    m_modelIdTimer->stop();
    {
        const QSignalBlocker blocker(m_ui->modelIdSpinBox);
        m_ui->modelIdSpinBox->setValue(m_projectSettings->modelId());
        // Must follow setValue, as the padding in the prefix depends on the number now in the box.
        updateModelIdSelector();
    }
    {
        const QSignalBlocker blocker(m_ui->modelNameEdit);
        m_ui->modelNameEdit->setText(m_projectSettings->modelName());
    }
    const QSignalBlocker blocker(m_ui->vendorComboBox);
    const int vendor = m_projectSettings->get(VendorKey).toInt();
    // The blocker above lasts to the end of the function, so this does not run switchVendorId.
    m_ui->vendorComboBox->setCurrentIndex(m_ui->vendorComboBox->findData(vendor));
    m_ui->vendorComboBox->setStyleSheet(
        vendor == VendorNotSet ? specialValueStyleSheet(m_ui->vendorComboBox, QPalette::Button) : QString());
}

// Puts the vendor and the device type in front of the id and marks the generic id. The box is
// disabled for vendors without model ids, whatever value it holds.
void PresetOverviewWidget::updateModelIdSelector()
{
    QSpinBox *box = m_ui->modelIdSpinBox;
    // A project without the model columns is treated like one whose vendor was never set.
    const QVariant stored = m_projectSettings->hasModelColumns ? m_projectSettings->get(VendorKey) : QVariant();
    int vendor = stored.isValid() ? stored.toInt() : VendorNotSet;
    if (vendor < 0 || vendor > 255)
        vendor = VendorNotSet;
    // The prefix also carries the zeros that pad the id to four hexadecimal digits. Vendor 1, type
    // 0x88 and id 0x2a give "0x01:0088:00", with two zeros for the two digits missing. The maximum
    // keeps the count from going negative for longer values.
    const QString digits = QString::number(box->value(), 16);
    box->setPrefix(QStringLiteral("0x%1:%2:%3")
                       .arg(vendor, 2, 16, QLatin1Char('0'))
                       .arg(m_projectSettings->deviceTypeId(), 4, 16, QLatin1Char('0'))
                       .arg(QString(std::max(0, 4 - digits.size()), QLatin1Char('0'))));
    box->setEnabled(!ProjectManagementUI::vendorIdsWithoutModel().contains(vendor));
    // Goes by the stored id, not by the number in the box, which may still be waiting for the
    // timer.
    if (m_projectSettings->modelId() == GenericModelId) {
        box->setStyleSheet(specialValueStyleSheet(box, QPalette::Base));
        box->setToolTip(tr("Generic Model ID for device type,\nchange for DDD export."));
    } else {
        box->setStyleSheet(QString());
        box->setToolTip(tr("Vendor Id : Type Id : Product Id"));
    }
}

void PresetOverviewWidget::updateModelUiVisibility()
{
    QelGui::setShown(m_ui->modelUi, !hidesModelUi(m_presetManager->currentDeviceTypeId()));
}

void PresetOverviewWidget::updateBridgingBoxState()
{
    const DeviceConfigRepo::DeviceTypeId type = m_presetManager->currentDeviceTypeId();
    QComboBox *box = m_ui->bridgingModeBox;
    // A hidden box keeps its old entries; they are replaced the next time a type with bridging
    // modes comes up.
    if (hidesBridgingBox(type)) {
        box->hide();
        return;
    }
    QelGui::setShown(box, true);
    // Without the blocker, refilling the box would run switchBridgingMode and put its question to
    // the user.
    const QSignalBlocker blocker(box);
    box->clear();
    for (const auto &entry : bridgingEntries(type))
        box->addItem(entry.first, entry.second);
    updateBridgingBoxValue();
}

// Callers have to block the box's signals, as setting the index here would otherwise count as the
// user's choice.
void PresetOverviewWidget::updateBridgingBoxValue()
{
    // A configuration without the key counts as mode 0.
    const int stored = m_projectSettings->deviceConfiguration().value(BridgingKey).toInt(0);
    int index = m_ui->bridgingModeBox->findData(stored);
    // A mode the device type lacks (kept from a project of another type) runs the amplifier single ended; the first
    // entry is not always that one.
    if (index < 0)
        index = m_ui->bridgingModeBox->findData(0);
    m_ui->bridgingModeBox->setCurrentIndex(index >= 0 ? index : 0);
}

// The box already shows the new mode when the question appears, so each way out that does not
// adopt the mode has to put the stored one back.
void PresetOverviewWidget::switchBridgingMode()
{
    const int mode = m_ui->bridgingModeBox->currentData().toInt();
    QMessageBox box(QMessageBox::Question, tr("Changing Device Configuration"),
                    tr("Should I convert the presets in the current project to the new bridging mode?"),
                    QMessageBox::NoButton, this);
    QPushButton *convert = box.addButton(tr("Convert to New Configuration"), QMessageBox::AcceptRole);
    QPushButton *startNew = box.addButton(tr("Start a New Project"), QMessageBox::AcceptRole);
    QPushButton *cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    // Escape and closing the message box count as Cancel and so end in the last branch, which
    // restores the box.
    box.setEscapeButton(cancel);
    // Converting rewrites every preset for the new mode, a new project removes them; neither can be taken back, so
    // Return keeps the project as it is.
    box.setDefaultButton(cancel);
    box.exec();
    // Reads the mode from the settings instead of remembering the previous index, so it is right
    // even if the entries were refilled meanwhile.
    auto restore = [this] {
        const QSignalBlocker blocker(m_ui->bridgingModeBox);
        updateBridgingBoxValue();
    };
    if (box.clickedButton() == convert) {
        if (!applyBridgingMode(mode))
            restore();
    } else if (box.clickedButton() == startNew) {
        // The callbacks can outlive this widget, so it is watched through a guarded pointer, and
        // the configuration is captured by value.
        QPointer<PresetOverviewWidget> self(this);
        QJsonObject configuration;
        configuration.insert(BridgingKey, mode);
        // Goes on only once the current project was saved or discarded. The presets are removed, not converted.
        m_projectManagement->startNewProject(
            [configuration](PresetManager *presets) {
                return presets->clearProjectForDeviceConfiguration(configuration);
            },
            [self, restore](bool started) {
                // The pointer has to be tested before restore is called, as restore uses the
                // widget.
                if (self && !started)
                    restore();
            });
    } else {
        restore();
    }
}

// Returns false only after the user has been told why. Putting the box back is left to the caller.
bool PresetOverviewWidget::applyBridgingMode(int mode)
{
    QJsonObject configuration;
    configuration.insert(BridgingKey, mode);
    QString error;
    if (m_presetManager->setDeviceConfiguration(configuration, &error))
        return true;
    QMessageBox::critical(this, tr("Changing Device Configuration"),
                          tr("The presets of the project could not be converted to the new bridging mode, so the "
                             "project keeps its configuration and presets.\n\n%1")
                              .arg(error));
    return false;
}

void PresetOverviewWidget::onCurrentChanged(const QModelIndex &current)
{
    // Has to be worked out before the address changes, because it compares the old address with
    // the last row. With five stored presets the pending row is row 5 of 6, and it is being left
    // if the working address still names row 5. When the pending row is just being opened, the
    // address names another row and the test fails.
    const bool leavingPendingRow = m_presetListModel->isNewRowPending()
                                   && m_presetListModel->rowCount() - 1 == m_presetManager->workingPresetAddr().row;
    m_presetManager->setWorkingPresetAddr(Zub::PresetAddr {nullptr, current.row()}, m_adding);
    // The pending row is dropped only after the working address has moved off it.
    if (leavingPendingRow)
        m_presetListModel->cancelNewRow();
    updateButtonState();
}

void PresetOverviewWidget::startAddingNewDefaultPreset()
{
    startAddingNewPreset(true);
}

void PresetOverviewWidget::startAddingNewClonedPreset()
{
    startAddingNewPreset(false);
}

// Changes to the working preset are dealt with first, and the rest runs as a continuation, by
// which time the widget may be gone. For a clone nothing is loaded after the row opens:
// onEditingFinished stores the working preset as it then stands.
void PresetOverviewWidget::startAddingNewPreset(bool fromDefault)
{
    QPointer<PresetOverviewWidget> self(this);
    m_presetManager->writeWorkingPresetChangesToDbIfNeeded([self, fromDefault] {
        if (!self)
            return;
        // Set before the row opens, so that onCurrentChanged passes it on when the pending row
        // becomes current.
        self->m_adding = true;
        self->openPendingRow();
        // Loaded after the row has opened, so the default preset belongs to the new row and not to
        // the one left behind.
        if (fromDefault)
            self->m_presetManager->loadDefaultPreset();
        self->m_adding = false;
    });
}

// The pending row is the last one, hence rowCount() - 1. Making it current runs onCurrentChanged
// before the editor opens; the row is not stored until that editor commits.
void PresetOverviewWidget::openPendingRow()
{
    m_presetListModel->addNewRow();
    const QModelIndex index = m_presetListModel->index(m_presetListModel->rowCount() - 1, 1);
    m_ui->presetList->setCurrentIndex(index);
    m_ui->presetList->edit(index);
}

void PresetOverviewWidget::startAddPreset()
{
    openPendingRow();
}

// Serves two cases: a stored row gets a new name, or the pending row is stored together with the
// working preset. Messages and reloads after a failure are put off until control returns to the
// event loop, as the editor is still open here.
void PresetOverviewWidget::onEditingFinished(QWidget *editor)
{
    auto *edit = qobject_cast<QLineEdit *>(editor);
    const QString text = edit ? edit->text() : QString();
    // The row the name was typed for: the working preset, and with it the current row, may have been switched since.
    const int row = m_ui->presetList->editedRow();
    if (row < 0)
        return;
    // Only the last row can be the pending one. With six rows and one pending, editing row 5
    // stores a new preset, while editing row 2 renames.
    if (!m_presetListModel->isNewRowPending() || m_presetListModel->rowCount() != row + 1) {
        if (m_presetListModel->renamePresetInRow(row, text))
            return;
        const QString failure = m_presetListModel->lastError().text();
        qCritical() << "Setting name in database failed:" << failure;
        // The list shows the stored name again; the box waits until the list's editor has closed, as a box taking
        // the focus from it would have it hand the name over once more.
        const QString stored = m_presetListModel->presetName(row);
        QTimer::singleShot(0, this, [this, stored, text, failure] {
            QelGui::showPlainTextMessage(
                this, QMessageBox::Critical, tr("Error Renaming Preset"),
                tr("The preset \"%1\" could not be renamed to \"%2\": %3").arg(stored, text, failure));
        });
        return;
    }
    // Reloading and selecting below can change the current row; onCurrentChanged then has to pass
    // those changes on as part of adding.
    m_adding = true;
    // A name of blanks only becomes empty here and gets the placeholder name.
    QString name = text.trimmed();
    if (name.isEmpty())
        name = tr("<Unnamed Preset>");
    QString failure;
    // Storing and reloading can each fail; either failure takes the same way back below. The row
    // is made current again only after both have worked.
    if (!m_presetListModel->savePresetToNewRow(name, m_presetManager->workingPreset())) {
        failure = m_presetListModel->lastError().text();
        qCritical() << "onEditingFinished: setRecord failed:" << failure;
    } else if (!m_presetListModel->select()) {
        failure = m_presetListModel->lastError().text();
        qCritical() << "onEditingFinished: select failed:" << failure;
    } else {
        m_ui->presetList->setCurrentRow(row);
    }
    // Cleared before the failure is handled, so the row changes made there count as ordinary ones.
    m_adding = false;
    if (failure.isEmpty())
        return;
    // The pending row goes, and the project view starts again from the stored rows: the working preset's address
    // named the row that was never stored. After the list's editor has closed: reloading the rows ends it.
    QTimer::singleShot(0, this, [this, name, failure] {
        m_presetListModel->cancelNewRow();
        m_ui->presetList->setCurrentRow(-1);
        m_presetManager->triggerUpdateApplicationState();
        QelGui::showPlainTextMessage(this, QMessageBox::Critical, tr("Error Adding Preset"),
                                     tr("The preset \"%1\" could not be stored in the project: %2").arg(name, failure));
    });
}

void PresetOverviewWidget::deletePreset(int row)
{
    // The row and the name are read first, since a deletion shifts the rows below and takes the
    // name with it.
    const int current = currentPresetRow();
    const QString name = m_presetListModel->presetName(row);
    if (!m_presetManager->deletePreset(row)) {
        m_ui->presetList->setCurrentRow(current);
        updateButtonState();
        QelGui::showPlainTextMessage(this, QMessageBox::Critical, tr("Error Deleting Preset"),
                                     tr("The preset \"%1\" could not be removed from the project.").arg(name));
        return;
    }
    // The current preset stays current where it can. With row 4 current, deleting row 2 makes it
    // row 3. Deleting the current row 2 selects row 1, and the maximum keeps row 0 when the first
    // one goes.
    m_ui->presetList->setCurrentRow(std::max(0, current < row ? current : current - 1));
    updateButtonState();
}

void PresetOverviewWidget::swapPresets(int rowA, int rowB)
{
    const int current = currentPresetRow();
    if (!m_presetManager->swapPresets(rowA, rowB)) {
        m_ui->presetList->setCurrentRow(current);
        updateButtonState();
        QelGui::showPlainTextMessage(
            this, QMessageBox::Critical, tr("Error Moving Preset"),
            tr("The presets \"%1\" and \"%2\" could not be swapped in the project.")
                .arg(m_presetListModel->presetName(rowA), m_presetListModel->presetName(rowB)));
        return;
    }
    // The selection follows the preset, not the position: with row 1 current, swapping 1 and 2
    // makes row 2 current. A preset not involved keeps its row.
    m_ui->presetList->setCurrentRow(current == rowA ? rowB : current == rowB ? rowA : current);
    updateButtonState();
}

// A loaded project brings its own device type, bridging mode and identity. The vendor entries are
// the same for any project, so only the choice among them is renewed.
void PresetOverviewWidget::onProjectLoaded()
{
    m_ui->presetList->setCurrentRow(0);
    updateBridgingBoxState();
    updateModelIdentUi();
}

// The way back from onCurrentChanged: an address set elsewhere moves the list. A row that is
// already current is left alone, which ends the round between the two.
void PresetOverviewWidget::onWorkingPresetAddrChanged(const Zub::PresetAddr &address)
{
    if (m_cloneAction)
        m_cloneAction->setEnabled(!address.device);
    if (address.device)
        m_ui->presetList->setCurrentRow(-1);
    else if (address.row != currentPresetRow())
        m_ui->presetList->setCurrentRow(address.row);
}

void PresetOverviewWidget::restoreSelection()
{
    const Zub::PresetAddr address = m_presetManager->workingPresetAddr();
    // A working preset on a device has no row in this list, so there is nothing to restore.
    if (!address.device)
        m_ui->presetList->setCurrentRow(address.row);
}

void PresetOverviewWidget::selectFirstPreset()
{
    m_ui->presetList->setCurrentRow(0);
}

// Changes no widget; it only logs when the list has no current row.
void PresetOverviewWidget::updateButtonState()
{
    if (!m_ui->presetList->currentIndex().isValid())
        qCritical() << "No reference preset selected. The UI state may be inconsistent.";
}

// Without a current row this is -1, as an invalid index has that row, so it differs from the row
// of any stored preset.
int PresetOverviewWidget::currentPresetRow() const
{
    return m_ui->presetList->currentIndex().row();
}
