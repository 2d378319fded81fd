#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

class DeviceObject;
class DirectlyConnectedDevice;
class QSortFilterProxyModel;
class QTableView;
class QRadioButton;
class QDialogButtonBox;
class SystemConnectedDevicesModel;
class Ui_IdentifyDeviceDialog;

// Picks the connected amplifier that a project amplifier stands for and the direction in which the two are brought
// in step. Only connected devices of the project device's type that no other project device is bound to are
// offered.
class IdentifyDeviceDialog : public QDialog
{
    Q_OBJECT

public:
    // The model is not owned; its mapper does the binding.
    IdentifyDeviceDialog(SystemConnectedDevicesModel *model, DeviceObject *projectDevice, QWidget *parent = nullptr);
    ~IdentifyDeviceDialog() override;

    DirectlyConnectedDevice *selectedDevice() const;
    void updateButtonState();
    void updateDeviceBox();
    void accept() override;

    QTableView *table() const;
    QDialogButtonBox *buttonBox() const;
    QRadioButton *takeFromDeviceButton() const;
    QString projectNameText() const;
    QString projectPresetText() const;
    QString deviceNameText() const;
    QString devicePresetText() const;

private:
    std::unique_ptr<Ui_IdentifyDeviceDialog> m_ui;
    SystemConnectedDevicesModel *m_model;
    QPointer<DeviceObject> m_projectDevice;
    QSortFilterProxyModel *m_filter = nullptr;
    // The device whose name and preset the box shows; its changes are shown as they come.
    QPointer<DirectlyConnectedDevice> m_shownDevice;
};
