/*
 * Lets the user build simulated devices from a small form and switch them on- and offline. Changes
 * in the form run updateFactory, which copies the whole form into the factory, so buildMockDevice
 * just builds, hands the device to the manager and stores it in the list model. The model owns the
 * devices and is a child of the dialog, so they are destroyed along with it.
 */
#include "communication/mockdevicedialog.h"

#include "communication/mockdevice.h"
#include "communication/zubdevicemanager.h"
#include "communication/zubmockdevice.h"
#include "communication/zubmockdevicefactory.h"
#include "preset/qelexception.h"
#include "preset/tdevicedata.h"
#include "presetlogic/zubdeviceconfigrepo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

MockDeviceListModel::MockDeviceListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

MockDeviceListModel::~MockDeviceListModel() = default;

// Takes over the device. The row number caught by the connection stays right because devices are
// only appended.
void MockDeviceListModel::addDevice(std::unique_ptr<MockDevice> device)
{
    const int row = int(m_devices.size());
    // A device renamed elsewhere (the device table) shows its new name here too; rows are never removed.
    connect(device.get(), &Device::deviceDataChanged, this, [this, row] {
        const QModelIndex changed = index(row);
        emit dataChanged(changed, changed, {Qt::DisplayRole});
    });
    // The views must hear of the new row before the vector grows and again after it has grown, or
    // their row count would disagree with the model's.
    beginInsertRows(QModelIndex(), row, row);
    m_devices.push_back(std::move(device));
    endInsertRows();
}

MockDevice *MockDeviceListModel::deviceForRow(int row) const
{
    if (row < 0 || row >= int(m_devices.size()))
        return nullptr;
    return m_devices[size_t(row)].get();
}

int MockDeviceListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a device, and devices have no rows below them.
    return parent.isValid() ? 0 : int(m_devices.size());
}

QVariant MockDeviceListModel::data(const QModelIndex &index, int role) const
{
    // An invalid index has row -1, for which deviceForRow gives null, so it may be asked before
    // the index is checked.
    const MockDevice *device = deviceForRow(index.row());
    if (!index.isValid() || !device || role != Qt::DisplayRole)
        return QVariant();
    return device->name();
}

// The order is that of the type selector, so 140 is preselected. The list is built at the first
// call and lives on, which lets a reference be returned.
const QList<quint16> &MockDeviceDialog::deviceTypeIds()
{
    static const QList<quint16> ids {140, 146, 141, 147, 142, 148, 143, 149, 128, 150, 144,
                                     151, 145, 152, 129, 130, 131, 132, 133, 136, 137};
    return ids;
}

MockDeviceDialog::MockDeviceDialog(ZUBDeviceConfigRepo *repo, ZubDeviceManager *deviceManager, QWidget *parent)
    : QDialog(parent)
    , m_factory(std::make_unique<ZubMockDeviceFactory>(repo))
    , m_deviceManager(deviceManager)
    , m_model(new MockDeviceListModel(this))
{
    setWindowTitle(tr("Mock Device Manager"));
    resize(400, 179);

    auto *horizontalLayout = new QHBoxLayout(this);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout_2"));

    auto *left = new QVBoxLayout;
    left->setObjectName(QStringLiteral("verticalLayout"));
    m_deviceListView = new QListView(this);
    m_deviceListView->setObjectName(QStringLiteral("deviceListView"));
    left->addWidget(m_deviceListView);
    m_toggleOnlineButton = new QPushButton(tr("Toggle Online State"), this);
    m_toggleOnlineButton->setObjectName(QStringLiteral("toggleOnlineButton"));
    left->addWidget(m_toggleOnlineButton);
    horizontalLayout->addLayout(left);

    auto *right = new QVBoxLayout;
    right->setObjectName(QStringLiteral("verticalLayout_2"));
    m_label = new QLabel(tr("<h1>ZEVE ROVI</h1>"), this);
    m_label->setObjectName(QStringLiteral("label"));
    right->addWidget(m_label);
    m_nameEdit = new QLineEdit(tr("My Mock"), this);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    // A name the device cannot hold stops at its longest instead of being replaced as an illegal one.
    m_nameEdit->setMaxLength(tDeviceData::MaxNameLength);
    right->addWidget(m_nameEdit);
    m_aesBox = new QCheckBox(tr("AES"), this);
    m_aesBox->setObjectName(QStringLiteral("aesBox"));
    right->addWidget(m_aesBox);
    m_danteBox = new QCheckBox(tr("Dante Ultimo"), this);
    m_danteBox->setObjectName(QStringLiteral("danteBox"));
    right->addWidget(m_danteBox);
    m_typeSelector = new QComboBox(this);
    m_typeSelector->setObjectName(QStringLiteral("typeSelector"));
    right->addWidget(m_typeSelector);
    m_buildButton = new QPushButton(tr("Build Device"), this);
    m_buildButton->setObjectName(QStringLiteral("buildButton"));
    // Enter in the name field builds the device.
    m_buildButton->setDefault(true);
    right->addWidget(m_buildButton);
    horizontalLayout->addLayout(right);

    // The type id travels as the entry's data, so updateFactory does not depend on the displayed
    // name.
    for (quint16 typeId : deviceTypeIds())
        m_typeSelector->addItem(repo->deviceNameByTypeId(typeId), typeId);
    m_deviceListView->setModel(m_model);

    // The connections follow below, so filling the selector has not reached the factory yet. This
    // call brings it in line with the initial form; without it, a device built before any change
    // would miss these settings.
    updateFactory();

    connect(m_toggleOnlineButton, &QPushButton::clicked, this, &MockDeviceDialog::toggleMockDevice);
    connect(m_buildButton, &QPushButton::clicked, this, &MockDeviceDialog::buildMockDevice);
    connect(m_nameEdit, &QLineEdit::textChanged, this, &MockDeviceDialog::updateFactory);
    // currentIndexChanged is overloaded in Qt 5, so the int form has to be picked explicitly.
    connect(m_typeSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MockDeviceDialog::updateFactory);
    connect(m_danteBox, &QCheckBox::toggled, this, &MockDeviceDialog::updateFactory);
    connect(m_aesBox, &QCheckBox::toggled, this, &MockDeviceDialog::updateFactory);
}

MockDeviceDialog::~MockDeviceDialog() = default;

// Transfers all settings whichever widget changed, so the factory never holds a mixture of old and
// new form values.
void MockDeviceDialog::updateFactory()
{
    bool ok = false;
    const uint typeId = m_typeSelector->currentData().toUInt(&ok);
    // Without a selected entry, or with a number beyond 16 bits, the type id becomes 0 instead of
    // being cut off.
    m_factory->setDeviceTypeId(ok && typeId <= 0xFFFF ? quint16(typeId) : 0);

    // AES stands for every feature but Dante, which has a box of its own.
    quint32 features = m_aesBox->isChecked() ? 0xFFFFFFFBu : 0u;
    // 0xFFFFFFFB has all bits set except bit 2. The Dante bit is combined by "or", so it adds to
    // the AES mask without clearing anything.
    if (m_danteBox->isChecked())
        features |= 1u << DeviceData::DanteFeature;
    m_factory->setHardwareFeatures(features);

    try {
        // The name comes last, so the type and features are already transferred when it is
        // refused.
        m_factory->setName(m_nameEdit->text());
    } catch (const IllegalDeviceName &) {
        // Runs this again through the text change, with a name that is accepted.
        m_nameEdit->setText(tr("BAD NAME"));
    }
}

void MockDeviceDialog::buildMockDevice()
{
    std::unique_ptr<ZubMockDevice> device;
    try {
        // On failure neither the manager nor the list has been touched, and the form keeps its
        // values for another attempt.
        device = m_factory->buildDevice();
    } catch (const QelException &e) {
        qWarning().noquote() << "Cannot build a mock device:" << e.message();
        QMessageBox::warning(this, tr("Build Device"), tr("This device cannot be built:\n%1").arg(e.message()));
        return;
    }
    // Must come before the move below, which leaves the local pointer empty. The manager gets a
    // plain pointer, the model the ownership.
    m_deviceManager->injectDevice(device.get());
    m_model->addDevice(std::move(device));
}

void MockDeviceDialog::toggleMockDevice()
{
    const QModelIndexList rows = m_deviceListView->selectionModel()->selectedRows();
    if (rows.isEmpty()) {
        qWarning() << "What shall I toggle? No device selected.";
        return;
    }
    for (const QModelIndex &row : rows) {
        MockDevice *device = m_model->deviceForRow(row.row());
        if (!device)
            continue;
        if (device->isOnline()) {
            device->setOnline(false);
        } else {
            // The device is online before it is handed to the manager again. Going offline needs
            // no such step: the manager is not called, and the change is told by
            // onlineStateChanged alone.
            device->setOnline(true);
            m_deviceManager->injectDevice(device);
        }
    }
}
