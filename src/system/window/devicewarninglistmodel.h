#pragma once

#include "system/model/deviceobject.h"

#include <QAbstractListModel>
#include <QPointer>

// The warnings of one project device (rich text, each with the warning icon), refreshed whenever the device says
// they may have changed.
class DeviceWarningListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit DeviceWarningListModel(QObject *parent = nullptr);

    // Watches the device from now on (null: none); the list is refreshed even for the same device.
    void setDevice(const DeviceObject *device);
    void updateWarnings();

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    void onDeviceChanged(const QString &key);

    QPointer<const DeviceObject> m_device;
    DeviceObject::WarningList m_warnings;
};
