/*
 * Builds a small form for a device's type id, serial number, vendor id and feature flags, fills it
 * from the device's present data and sends the entry back as a single block. accept() only starts
 * the write; the dialog stays open until the request reports its end. Two flags guard the time in
 * between: m_writing stops a second write, and m_ended silences a result that arrives after the
 * dialog was closed.
 */
#include "zubmanager/vendordatadialog.h"

#include "comm/device.h"
#include "comm/deviceextensionblocks.h"
#include "comm/submitdevicedatarequest.h"
#include "modelgui/qelgui.h"
#include "presetlogic/zubdeviceconfigrepo.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// The position in the list is the bit number: with only the boxes 0 and 2 checked the result is 1
// | 4 = 5.
quint32 featureWordOf(const QList<QCheckBox *> &boxes)
{
    quint32 features = 0;
    // Shifting a 32-bit value by 32 or more is undefined, so boxes past the 32nd are ignored.
    for (int bit = 0; bit < boxes.size() && bit < 32; ++bit) {
        if (boxes.at(bit)->isChecked())
            features |= 1u << bit;
    }
    return features;
}

namespace {
// The maximum is that of the field the number is sent in (65535 for 16 bits, 255 for 8 bits), so
// the narrowing casts in accept() lose nothing.
QSpinBox *makeSpinBox(const QString &objectName, int maximum, QWidget *parent)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(objectName);
    box->setRange(0, maximum);
    return box;
}

QLineEdit *makeDisplay(const QString &objectName, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(objectName);
    edit->setReadOnly(true);
    return edit;
}

// The row comes back without a parent; QFormLayout::addRow() takes it over. The two widgets
// already belong to the dialog.
QHBoxLayout *sideBySide(QWidget *left, QWidget *right)
{
    auto *row = new QHBoxLayout;
    row->addWidget(left);
    row->addWidget(right);
    return row;
}
} // namespace

// The device is read here without a check, so it must not be null. The later methods do check
// m_device, as the QPointer turns null when the device is deleted.
VendorDataDialog::VendorDataDialog(Device *device, ZUBDeviceConfigRepo *repo, QWidget *parent)
    : QDialog(parent)
    , m_device(device)
    , m_repo(repo)
{
    setWindowTitle(tr("System Vendor Data"));

    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    m_connLabel = new QLabel(this);
    m_connLabel->setObjectName(QStringLiteral("connLabel"));
    // The device name as stored, not as markup.
    m_connLabel->setTextFormat(Qt::PlainText);
    // Both values go into one arg() call: chained calls would take a "%2" within the device name
    // for a place marker.
    m_connLabel->setText(
        tr("Enter Vendor Data for \"%1\" (%2):").arg(device->name(), device->connectionInfo().toString()));
    layout->addWidget(m_connLabel);

    auto *form = new QFormLayout;
    m_deviceIdBox = makeSpinBox(QStringLiteral("deviceIdBox"), 65535, this);
    m_deviceIdDisplay = makeDisplay(QStringLiteral("deviceIdDisplay"), this);
    form->addRow(tr("Device Type Id"), sideBySide(m_deviceIdBox, m_deviceIdDisplay));
    m_serialNumberSpinBox = makeSpinBox(QStringLiteral("serialNumberSpinBox"), 65535, this);
    form->addRow(tr("Serial Number"), m_serialNumberSpinBox);
    m_vidBox = makeSpinBox(QStringLiteral("vidBox"), 255, this);
    // Shows the name of the id; a name typed here would be written nowhere.
    m_vidDisplay = makeDisplay(QStringLiteral("vidDisplay"), this);
    form->addRow(tr("Vendor Id"), sideBySide(m_vidBox, m_vidDisplay));

    // The position here is the feature bit, from 0 for "analog2CheckBox" to 6 for
    // "extMCUCheckBox". initUi() and featureWordOf() both count on it, so an entry put in the
    // middle would move the bits of those after it.
    const struct
    {
        const char *objectName;
        const char *label;
    } features[] = {
        {"analog2CheckBox", QT_TR_NOOP("Analog 2")},
        {"aESCheckBox", QT_TR_NOOP("AES")},
        {"ultimoCheckBox", QT_TR_NOOP("Ultimo")},
        {"sRConverterCheckBox", QT_TR_NOOP("SR Converter")},
        {"intShiftRegCheckBox", QT_TR_NOOP("Int Shift Reg")},
        {"extShiftRegCheckBox", QT_TR_NOOP("Ext Shift Reg")},
        {"extMCUCheckBox", QT_TR_NOOP("Ext MCU")},
    };
    for (const auto &feature : features) {
        auto *box = new QCheckBox(this);
        box->setObjectName(QLatin1String(feature.objectName));
        form->addRow(tr(feature.label), box);
        m_featureBoxes << box;
    }
    layout->addLayout(form);

    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(m_buttonBox);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &VendorDataDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &VendorDataDialog::reject);

    initUi();

    connect(m_deviceIdBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &VendorDataDialog::updateDeviceTypeName);
    connect(m_vidBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &VendorDataDialog::updateVendorName);

    // Taken once: a device that goes offline later fails the write, which the failure message reports.
    m_buttonBox->button(QDialogButtonBox::Ok)->setEnabled(device->isOnline());

    // The fill ran before the slots were connected, and setValue() signals nothing for an
    // unchanged value such as 0. These direct calls give both name fields their first text.
    updateDeviceTypeName(m_deviceIdBox->value());
    updateVendorName(m_vidBox->value());
}

VendorDataDialog::~VendorDataDialog() = default;

void VendorDataDialog::initUi()
{
    if (!m_device)
        return;
    const DeviceData data = m_device->deviceData();
    for (int bit = 0; bit < m_featureBoxes.size(); ++bit)
        m_featureBoxes.at(bit)->setChecked(data.hasFeature(bit));
    m_deviceIdBox->setValue(data.typeId());
    m_serialNumberSpinBox->setValue(data.serial());
    m_vidBox->setValue(int(quint8(data.vendorId())));
}

// Without a repository, or for an id it has no name for, the field says so instead of staying
// empty.
void VendorDataDialog::updateDeviceTypeName(int typeId)
{
    const QString name = m_repo ? m_repo->deviceNameByTypeId(quint16(typeId)) : QString();
    m_deviceIdDisplay->setText(name.isEmpty() ? tr("-- unknown --") : name);
}

void VendorDataDialog::updateVendorName(int vendorId)
{
    m_vidDisplay->setText(vendorDisplayText(quint8(vendorId)));
}

// QDialog::accept() is not called, since it would close the dialog before the outcome of the write
// is known.
void VendorDataDialog::accept()
{
    // One write at a time: the first one's end closes the dialog, and would pass for the end of a second.
    if (m_writing)
        return;
    // The device object is gone, so there is nothing to write to and no name to show in a message.
    if (!m_device) {
        reject();
        return;
    }
    // Unplugged while the dialog was open: another device may have taken its line since, and would take the identity.
    if (!m_device->isOnline()) {
        QelGui::showPlainTextMessage(
            this, QMessageBox::Critical, tr("Error Sending Vendor Data"),
            tr("Sending vendor data failed: \"%1\" is no longer connected. Nothing was sent.").arg(m_device->name()));
        // The entry stays, to be sent once the device is back.
        return;
    }
    const QByteArray block
        = makeIdentityBlock(featureWordOf(m_featureBoxes), quint16(m_deviceIdBox->value()),
                            quint16(m_serialNumberSpinBox->value()), QelTypes::VendorId(quint8(m_vidBox->value())));
    // Without a request no finished or failed signal will come, so the failure is reported
    // directly and m_writing stays unset.
    SubmitDeviceDataRequest *request = m_device->submitDeviceDataExtension(block);
    if (!request) {
        onWriteFailed(BasicRequest::ErrorProcessing);
        return;
    }
    setWriting(true);
    // With the dialog as context object, the connection ends when the dialog is destroyed, and a
    // request that outlives it calls nothing here.
    connect(request, &BasicRequest::finished, this, [this] {
        // After Cancel during the write, done() has already run; the dialog must not be closed a
        // second time.
        if (!m_ended)
            reject();
    });
    connect(request, &BasicRequest::failed, this, &VendorDataDialog::onWriteFailed);
}

// accept() on a lost device, Cancel and the window's close button all end here by way of reject(),
// so one flag set in this place covers them.
void VendorDataDialog::done(int result)
{
    // Writes still running end without the dialog.
    m_ended = true;
    QDialog::done(result);
}

void VendorDataDialog::setWriting(bool writing)
{
    m_writing = writing;
    // Ok comes back on without a look at the connection; accept() checks that itself.
    m_buttonBox->button(QDialogButtonBox::Ok)->setEnabled(!writing);
}

void VendorDataDialog::onWriteFailed(BasicRequest::FailureReason reason)
{
    if (m_ended)
        return;
    // The identity typed in stays for another try (a device busy or restarting); Cancel drops it.
    setWriting(false);
    // The message box runs an event loop of its own, so the writing state is reset before it
    // opens.
    QMessageBox::critical(this, tr("Error Sending Vendor Data"),
                          tr("Sending vendor data failed: %1").arg(BasicRequest::reasonToString(reason)),
                          QMessageBox::Ok);
}
