/*
 * Lets the user pair a project device with a connected one and choose whose settings win. A
 * private proxy model narrows the connected devices to those that may be bound, the table shows
 * that proxy, and a selection change updates both the OK button and the info boxes. The boxes also
 * follow the signals of the device they show, so they stay current while the dialog is open. On
 * OK, the selected device and the chosen direction go to the model's mapper, and a warning follows
 * if the project's settings or name could not be applied.
 */
#include "system/window/identifydevicedialog.h"

#include "comm/directlyconnecteddevice.h"
#include "communication/projectdeviceuploader.h"
#include "modelgui/qelgui.h"
#include "preset/devicedata.h"
#include "system/model/deviceobject.h"
#include "system/window/devicemapper.h"
#include "system/window/systemconnecteddevicesmodel.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>

// Builds the widgets and keeps pointers to those the dialog reads or changes later. The widgets
// belong to the dialog through Qt's parent chain, so this class deletes nothing.
class Ui_IdentifyDeviceDialog
{
public:
    void setupUi(QDialog *dialog)
    {
        dialog->setObjectName(QStringLiteral("IdentifyDeviceDialog"));
        dialog->resize(434, 389);
        auto *layout = new QVBoxLayout(dialog);
        table = new QTableView(dialog);
        table->setObjectName(QStringLiteral("deviceTable"));
        // One row at a time, which lets selectedDevice() take the first selected row as the only
        // one.
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->verticalHeader()->hide();
        table->horizontalHeader()->setStretchLastSection(true);
        layout->addWidget(table);

        auto *boxes = new QHBoxLayout;
        auto *project = infoBox(dialog, IdentifyDeviceDialog::tr("Project"), projectName, projectPreset);
        auto *selected = infoBox(dialog, IdentifyDeviceDialog::tr("Selected Device"), deviceName, devicePreset);
        boxes->addWidget(project);
        boxes->addWidget(selected);
        layout->addLayout(boxes);

        auto *sync = new QGroupBox(IdentifyDeviceDialog::tr("Synchronisation"), dialog);
        auto *syncLayout = new QVBoxLayout(sync);
        toDevice = new QRadioButton(IdentifyDeviceDialog::tr("Apply project settings to actual device"), sync);
        toProject = new QRadioButton(IdentifyDeviceDialog::tr("Take settings from actual device to project"), sync);
        // The two buttons share a parent, so Qt makes them exclusive and accept() needs to ask
        // only one of them. Project to device is what happens if the user changes nothing.
        toDevice->setChecked(true);
        syncLayout->addWidget(toDevice);
        syncLayout->addWidget(toProject);
        layout->addWidget(sync);

        buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, dialog);
        layout->addWidget(buttons);
        dialog->setWindowTitle(IdentifyDeviceDialog::tr("Identify Device"));
    }

    // The value labels are handed back through the pointer references, so the same code fills
    // different members for the project's box and the device's box.
    static QGroupBox *infoBox(QWidget *parent, const QString &title, QLabel *&name, QLabel *&preset)
    {
        auto *box = new QGroupBox(title, parent);
        auto *grid = new QGridLayout(box);
        grid->addWidget(new QLabel(IdentifyDeviceDialog::tr("<b>Name:</b>"), box), 0, 0);
        grid->addWidget(new QLabel(IdentifyDeviceDialog::tr("<b>Active Preset:</b>"), box), 1, 0);
        name = new QLabel(QStringLiteral("xyz"), box);
        preset = new QLabel(QStringLiteral("nice preset"), box);
        // Names come from the project and the device: read as markup they would lose their "<...>" parts.
        name->setTextFormat(Qt::PlainText);
        preset->setTextFormat(Qt::PlainText);
        grid->addWidget(name, 0, 1);
        grid->addWidget(preset, 1, 1);
        return box;
    }

    QTableView *table = nullptr;
    QLabel *projectName = nullptr;
    QLabel *projectPreset = nullptr;
    QLabel *deviceName = nullptr;
    QLabel *devicePreset = nullptr;
    QRadioButton *toDevice = nullptr;
    QRadioButton *toProject = nullptr;
    QDialogButtonBox *buttons = nullptr;
};

namespace {

// Connected devices of one device type that are free for the project device: bound to nothing, or to it.
class FilterDtiProxyModel : public QSortFilterProxyModel
{
public:
    FilterDtiProxyModel(SystemConnectedDevicesModel *model, const DeviceObject *projectDevice, QObject *parent)
        : QSortFilterProxyModel(parent)
        , m_model(model)
        , m_projectDevice(projectDevice)
        , m_type(projectDevice->deviceTypeId())
    {
        // Comes last, since the filter needs the members above as soon as there are source rows to
        // judge.
        setSourceModel(model);
    }

protected:
    // A row passes if its device has the wanted type and the mapper knows no object for it, or
    // knows this very project device. Of three devices of the right type, one free, one bound here
    // and one bound elsewhere, the first two are listed.
    bool filterAcceptsRow(int sourceRow, const QModelIndex &) const override
    {
        DirectlyConnectedDevice *device = m_model->deviceForRow(sourceRow);
        if (!device || int(device->typeId()) != m_type)
            return false;
        // A device bound to another project device would take that device's unique id a second time.
        const DeviceObject *bound = m_model->mapper()->objectForDevice(device);
        // The device already bound here stays in the list, so the user can pick it again, for
        // instance to sync the other way.
        return !bound || bound == m_projectDevice;
    }

private:
    SystemConnectedDevicesModel *m_model;
    // Serves only as an address to compare with; the filter does not dereference it after
    // construction.
    const DeviceObject *m_projectDevice;
    int m_type;
};

} // namespace

// The project device must not be null, as its type and name are read at once. The order of the
// steps matters: the table gets its model first, then the connections are made, and only then is a
// row selected.
IdentifyDeviceDialog::IdentifyDeviceDialog(SystemConnectedDevicesModel *model, DeviceObject *projectDevice,
                                           QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui_IdentifyDeviceDialog>())
    , m_model(model)
    , m_projectDevice(projectDevice)
{
    m_ui->setupUi(this);
    m_filter = new FilterDtiProxyModel(model, projectDevice, this);
    m_ui->table->setModel(m_filter);
    // A view gets a new selection model from setModel(), so a later setModel() would leave these
    // connections on the old one.
    connect(m_ui->table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &IdentifyDeviceDialog::updateButtonState);
    connect(m_ui->table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &IdentifyDeviceDialog::updateDeviceBox);
    connect(m_ui->buttons, &QDialogButtonBox::accepted, this, &IdentifyDeviceDialog::accept);
    connect(m_ui->buttons, &QDialogButtonBox::rejected, this, &IdentifyDeviceDialog::reject);

    const QString name = projectDevice->name().trimmed();
    // The first row with the project device's name wins, ignoring spaces at either end; without a
    // match it stays row 0. For the name "Left" and the rows "Right", " Left " and "Left", row 1
    // is chosen.
    int preselected = 0;
    for (int row = 0; row < m_filter->rowCount(); ++row) {
        if (m_filter->index(row, 0).data().toString().trimmed() == name) {
            preselected = row;
            break;
        }
    }
    // An empty list sends no selectionChanged, so this call is what disables OK in that case.
    updateButtonState();
    if (m_filter->rowCount() > 0)
        m_ui->table->selectRow(preselected);
    m_ui->projectName->setText(projectDevice->name());
    // With a row selected, the signal has already filled the box and this only writes the same
    // texts again; with none it returns at once.
    updateDeviceBox();
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only declares that class.
IdentifyDeviceDialog::~IdentifyDeviceDialog() = default;

QTableView *IdentifyDeviceDialog::table() const
{
    return m_ui->table;
}

QDialogButtonBox *IdentifyDeviceDialog::buttonBox() const
{
    return m_ui->buttons;
}

QRadioButton *IdentifyDeviceDialog::takeFromDeviceButton() const
{
    return m_ui->toProject;
}

QString IdentifyDeviceDialog::projectNameText() const
{
    return m_ui->projectName->text();
}

QString IdentifyDeviceDialog::projectPresetText() const
{
    return m_ui->projectPreset->text();
}

QString IdentifyDeviceDialog::deviceNameText() const
{
    return m_ui->deviceName->text();
}

QString IdentifyDeviceDialog::devicePresetText() const
{
    return m_ui->devicePreset->text();
}

// Null if nothing is selected. The device is read through the filter model's own index, so the row
// needs no mapping to the source model.
DirectlyConnectedDevice *IdentifyDeviceDialog::selectedDevice() const
{
    const QModelIndexList rows = m_ui->table->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    return qvariant_cast<DirectlyConnectedDevice *>(rows.first().data(Qt::UserRole));
}

void IdentifyDeviceDialog::updateButtonState()
{
    m_ui->buttons->button(QDialogButtonBox::Ok)->setEnabled(m_ui->table->selectionModel()->hasSelection());
}

// Serves selection changes and the shown device's signals alike, so it reads every text anew
// instead of relying on what changed. With nothing selected the box keeps its last texts.
void IdentifyDeviceDialog::updateDeviceBox()
{
    DirectlyConnectedDevice *device = selectedDevice();
    if (!device)
        return;
    // A device that restarts while the dialog is open comes back with its name reset or another preset running.
    if (device != m_shownDevice) {
        // The guarded pointer is null once the old device is destroyed, and Qt has then dropped
        // its connections. For a living one, skipping this would let a device no longer shown
        // trigger updates, and picking it again would connect it twice.
        if (m_shownDevice)
            disconnect(m_shownDevice, nullptr, this, nullptr);
        m_shownDevice = device;
        connect(device, &Device::deviceDataChanged, this, &IdentifyDeviceDialog::updateDeviceBox);
        connect(device, &Device::retrievedPresetList, this, &IdentifyDeviceDialog::updateDeviceBox);
        connect(device, &Device::activePresetPositionChanged, this, &IdentifyDeviceDialog::updateDeviceBox);
    }
    const PresetInfoList presets = device->presetInfoList();
    m_ui->deviceName->setText(device->name());
    // Positions count from 0 in the device's list: with three presets, 0 to 2 give a name, while
    // -1 or 3 gives the unknown text.
    const int position = device->activePresetPosition();
    m_ui->devicePreset->setText(position >= 0 && position < presets.size() ? presets.name(position)
                                                                            : tr("-- unknown --"));
    // The project side supplies only an index here; its name is looked up in the selected device's
    // list, so this text can change with the selection. It is empty once the project device is
    // deleted.
    m_ui->projectPreset->setText(m_projectDevice ? presets.nameByPresetIdx(m_projectDevice->activePresetIndex())
                                                 : QString());
}

// Binds the pair, shows at most one warning and closes. If the device or the project device is
// missing, it closes without binding.
void IdentifyDeviceDialog::accept()
{
    DirectlyConnectedDevice *device = selectedDevice();
    if (device && m_projectDevice) {
        // This and the next two flags are set before the mapper is called, so the warnings
        // describe the state that call met. Taking settings from the device leaves all three
        // false, hence no warning.
        const bool toDevice = !m_ui->toProject->isChecked();
        // Unplugged before or while the dialog was open: the binding is made, but the mapper sends the device nothing.
        const bool gone = toDevice && !device->isOnline();
        const bool uploading = toDevice && !gone && ProjectDeviceUploader::isUploadRunningTo(device);
        m_model->mapper()->mapDeviceToObject(device, m_projectDevice,
                                             toDevice ? DeviceMapper::ProjectToDevice : DeviceMapper::DeviceToProject);
        // The mapper leaves a name the device cannot store unsent; the user would otherwise find the old one.
        const QString name = m_projectDevice->name();
        // The order ranks the reasons: the unsent name is worth a message only when neither a lost
        // connection nor a running upload has held back all the settings.
        if (gone) {
            QelGui::showPlainTextMessage(this, QMessageBox::Warning, tr("Identify Device"),
                                         tr("The project settings were not applied: \"%1\" is no longer connected. "
                                            "Nothing was sent to it.")
                                             .arg(device->name()));
        } else if (uploading) {
            QelGui::showPlainTextMessage(this, QMessageBox::Warning, tr("Identify Device"),
                                         tr("The project settings were not applied: an upload to \"%1\" is still "
                                            "running. Nothing was sent to it; try again once the upload has ended.")
                                             .arg(device->name()));
        } else if (toDevice && !DeviceData::isStorableName(name)) {
            QelGui::showPlainTextMessage(
                this, QMessageBox::Warning, tr("Identify Device"),
                tr("The device keeps its name \"%1\": it cannot store \"%2\". A device name has 1 to %3 characters "
                   "of Western European languages.")
                    .arg(device->name(), name, QString::number(tDeviceData::MaxNameLength)));
        }
    }
    // Reached after a warning too, so trying again means opening the dialog anew.
    QDialog::accept();
}
