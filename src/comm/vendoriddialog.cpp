/*
 * Lets the user choose a vendor for a device and writes the choice as an identity block. OK does
 * not close the dialog: accept() starts an asynchronous write, and the dialog closes when that
 * write finishes or stays open for another try when it fails. Two flags steer this: m_writing
 * holds back a second write, and m_ended makes a late result harmless to a dialog that has already
 * closed. updateButtonState() derives the OK button from the device, the selection and m_writing,
 * and has to run after a change to any of them.
 */
#include "comm/vendoriddialog.h"

#include "comm/device.h"
#include "comm/deviceextensionblocks.h"
#include "comm/submitdevicedatarequest.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Both ends are offered in the selector. 0 must stay outside the range, because chosenVendorId()
// uses it for no choice.
constexpr int FirstVendor = 1;
constexpr int LastVendor = 4;
} // namespace

VendorIdDialog::VendorIdDialog(Device *device, QWidget *parent)
    : QDialog(parent)
    , m_device(device)
    , m_headerLabel(new QLabel(this))
    , m_currentVendorDisplay(new QLineEdit(this))
    , m_vendorSelector(new QComboBox(this))
    , m_buttonBox(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this))
{
    setObjectName(QStringLiteral("VendorIdDialog"));
    setWindowTitle(tr("Change Vendor Id..."));
    resize(332, 122);

    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    // The layout sets the dialog's size and the user cannot change it, so a long device name
    // widens the dialog.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_headerLabel->setObjectName(QStringLiteral("headerLabel"));
    // The name as stored, not as markup: it tells the user which device is about to change.
    m_headerLabel->setText(tr("<h2>Change Vendor Id for \"%1\":</h2>").arg(device->name().toHtmlEscaped()));
    layout->addWidget(m_headerLabel);

    auto *form = new QFormLayout;
    form->setObjectName(QStringLiteral("formLayout"));
    auto *currentLabel = new QLabel(tr("Device currently belongs to"), this);
    currentLabel->setObjectName(QStringLiteral("deviceCurrentlyBelongsToLabel"));
    m_currentVendorDisplay->setObjectName(QStringLiteral("currentVendorDisplay"));
    m_currentVendorDisplay->setReadOnly(true);
    form->addRow(currentLabel, m_currentVendorDisplay);
    auto *assignLabel = new QLabel(tr("Device will be assigned to"), this);
    assignLabel->setObjectName(QStringLiteral("deviceWillBeAssignedToLabel"));
    m_vendorSelector->setObjectName(QStringLiteral("vendorSelector"));
    form->addRow(assignLabel, m_vendorSelector);
    layout->addLayout(form);

    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    layout->addWidget(m_buttonBox);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &VendorIdDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &VendorIdDialog::reject);

    const QelTypes::VendorId current = device->deviceData().vendorId();
    m_currentVendorDisplay->setText(vendorNameById(current));
    for (int id = FirstVendor; id <= LastVendor; ++id)
        m_vendorSelector->addItem(vendorNameById(QelTypes::VendorId(id)), id);
    // findData() gives -1 for a vendor outside 1 to 4. Nothing is selected then, and OK stays
    // disabled until the user picks one.
    m_vendorSelector->setCurrentIndex(m_vendorSelector->findData(int(quint8(current))));

    // Connected after the selector is filled, so the first button state comes from the single call
    // below.
    connect(m_vendorSelector, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &VendorIdDialog::updateButtonState);
    connect(device, &Device::onlineStateChanged, this, &VendorIdDialog::updateButtonState);
    updateButtonState();
}

VendorIdDialog::~VendorIdDialog() = default;

quint8 VendorIdDialog::chosenVendorId() const
{
    return m_vendorSelector->currentIndex() < 0 ? 0 : quint8(m_vendorSelector->currentData().toUInt());
}

QString VendorIdDialog::vendorNameById(QelTypes::VendorId vendorId) const
{
    return QelTypes::vendorDisplayText(quint8(vendorId));
}

void VendorIdDialog::updateButtonState()
{
    // Without a chosen vendor OK would write vendor 0, which no device belongs to.
    const quint8 chosen = chosenVendorId();
    // For an online device of vendor 2, choosing 2 keeps OK disabled and choosing 3 enables it.
    const bool enabled = m_device && m_device->isOnline() && !m_writing && chosen != 0
        && chosen != quint8(m_device->deviceData().vendorId());
    m_buttonBox->button(QDialogButtonBox::Ok)->setEnabled(enabled);
}

void VendorIdDialog::accept()
{
    if (!m_device || m_writing)
        return;
    const QByteArray block = makeIdentityBlock(m_device->deviceData(), QelTypes::VendorId(chosenVendorId()));
    SubmitDeviceDataRequest *request = m_device->submitDeviceDataExtension(block);
    // No request means that no write has begun, so no signal will follow and the failure is
    // reported here, with m_writing still unset.
    if (!request) {
        onWriteFailed(BasicRequest::ErrorProcessing);
        return;
    }
    // One write at a time: the dialog stays open until it has ended.
    m_writing = true;
    updateButtonState();
    // This calls the base accept(), because the dialog's own would return at once with m_writing
    // still set. After a Cancel during the write, m_ended keeps the result from turning into an
    // acceptance.
    connect(request, &BasicRequest::finished, this, [this] {
        if (!m_ended)
            QDialog::accept();
    });
    connect(request, &BasicRequest::failed, this, &VendorIdDialog::onWriteFailed);
}

void VendorIdDialog::done(int result)
{
    // A write still running ends without the dialog.
    m_ended = true;
    // Accepting and rejecting both pass through done(), so the flag is set whichever way the
    // dialog closes, Cancel during a write included.
    QDialog::done(result);
}

void VendorIdDialog::onWriteFailed(BasicRequest::FailureReason reason)
{
    // After the dialog has closed, a failed write is not reported to the user.
    if (m_ended)
        return;
    const QString name = m_device ? m_device->name() : QString();
    // The device's name may look like markup.
    QMessageBox box(QMessageBox::Critical, tr("Error Setting Vendor ID"),
                    tr("Oops! Something went wrong while trying to assign a new vendor id to \"%1\":\n%2")
                        .arg(name, BasicRequest::reasonToString(reason)),
                    QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    // The vendor chosen stays, to be sent again; Cancel drops it.
    m_writing = false;
    updateButtonState();
    // exec() runs an event loop of its own, so the flag and the button are put right before it,
    // not after.
    box.exec();
}
