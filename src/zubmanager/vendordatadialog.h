#pragma once

#include "comm/basicrequest.h"
#include "preset/qeltypes.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>
#include <QtGlobal>

class Device;
class QCheckBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class ZUBDeviceConfigRepo;

// The device dialogs name a vendor as the preset types do.
using QelTypes::vendorDisplayText;

// The feature word of flag boxes given in bit order; the bits without a box are clear.
quint32 featureWordOf(const QList<QCheckBox *> &boxes);

// Enters a device's hardware identity (feature flags, device type id, serial number, vendor id) and writes it as
// one identity block of a device-data extension. Built for one showing; every ending closes it with the rejected
// result, also after a successful write.
class VendorDataDialog : public QDialog
{
    Q_OBJECT

public:
    VendorDataDialog(Device *device, ZUBDeviceConfigRepo *repo, QWidget *parent = nullptr);
    ~VendorDataDialog() override;

    // Fills the boxes from the device's current device data.
    void initUi();
    void updateDeviceTypeName(int typeId);
    void updateVendorName(int vendorId);

    // Sends the identity block made of the boxes, as they are; the dialog closes when the write has finished. Ok is
    // off while it runs; after a failure the entry stays to be sent again.
    void accept() override;
    void done(int result) override;

private:
    // Ok is off while the record is being written.
    void setWriting(bool writing);
    void onWriteFailed(BasicRequest::FailureReason reason);

    QPointer<Device> m_device;
    ZUBDeviceConfigRepo *m_repo;
    bool m_ended = false;
    // Set while the record is being written.
    bool m_writing = false;

    QLabel *m_connLabel;
    QSpinBox *m_deviceIdBox;
    QLineEdit *m_deviceIdDisplay;
    QSpinBox *m_serialNumberSpinBox;
    QSpinBox *m_vidBox;
    QLineEdit *m_vidDisplay;
    // In the order of the feature bits.
    QList<QCheckBox *> m_featureBoxes;
    QDialogButtonBox *m_buttonBox;
};
