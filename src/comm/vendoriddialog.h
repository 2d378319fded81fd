#pragma once

#include "comm/basicrequest.h"
#include "preset/qeltypes.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QtGlobal>

class Device;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

// Assigns a device to another vendor: writes the chosen vendor id, with the device's current feature bits, type
// id and serial number, as the identity block of a device-data extension. The dialog stays open until the write
// has finished; after a failure it keeps the vendor chosen.
class VendorIdDialog : public QDialog
{
    Q_OBJECT

public:
    VendorIdDialog(Device *device, QWidget *parent = nullptr);
    ~VendorIdDialog() override;

    void accept() override;
    void done(int result) override;

    // 0 when no vendor is chosen.
    quint8 chosenVendorId() const;
    QString vendorNameById(QelTypes::VendorId vendorId) const;

public slots:
    // OK only for an online device and a chosen vendor other than its current one.
    void updateButtonState();

private:
    void onWriteFailed(BasicRequest::FailureReason reason);

    QPointer<Device> m_device;
    QLabel *m_headerLabel;
    QLineEdit *m_currentVendorDisplay;
    QComboBox *m_vendorSelector;
    QDialogButtonBox *m_buttonBox;
    bool m_writing = false;
    bool m_ended = false;
};
