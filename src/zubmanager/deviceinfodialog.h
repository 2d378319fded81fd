#pragma once

#include "comm/basicrequest.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

class Device;
class DeviceData;
class QCheckBox;
class QDialogButtonBox;
class QLineEdit;
class QSpinBox;
class ZUBDeviceConfigRepo;

// Shows the identity of one device and writes changes of its name, device type id and the seven hardware feature
// flags: type id and flags as an identity block of a device-data extension, the name by a device-data write after
// it. Built for one showing; every ending closes it with the rejected result, also after successful writes.
class DeviceInfoDialog : public QDialog
{
    Q_OBJECT

public:
    DeviceInfoDialog(Device *device, const ZUBDeviceConfigRepo *repo, QWidget *parent = nullptr);
    ~DeviceInfoDialog() override;

    // The inputs the feature bits give the device, e.g. "2 Channel Analog + SR Converter".
    static QString inputConfigurationText(const DeviceData &data);

    void updateDeviceTypeName(int typeId);

    // Writes what changed; the dialog closes when the writes have finished, at once when nothing changed. After a
    // failure the changes stay to be uploaded again.
    void accept() override;
    void done(int result) override;

private:
    void showUploadButton();
    void writeDeviceData(const DeviceData &data);
    void onWriteFailed(BasicRequest::FailureReason reason);

    QPointer<Device> m_device;
    const ZUBDeviceConfigRepo *m_repo;
    bool m_ended = false;
    // What the form was filled with: only a field the user changed from it is written.
    QString m_shownName;
    quint16 m_shownTypeId = 0;
    quint32 m_shownFeatures = 0;

    QLineEdit *m_deviceNameLineEdit;
    QLineEdit *m_vendorLineEdit;
    QLineEdit *m_modelLineEdit;
    QLineEdit *m_modelIdLineEdit;
    QSpinBox *m_deviceIdBox;
    QLineEdit *m_deviceTypeLineEdit;
    QLineEdit *m_firmwareVersionLineEdit;
    QLineEdit *m_serialNoLineEdit;
    QLineEdit *m_inputConfigurationLineEdit;
    // In the order of the feature bits.
    QList<QCheckBox *> m_flagBoxes;
    QDialogButtonBox *m_buttonBox;
};
