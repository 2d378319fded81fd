#pragma once

#include <QAbstractListModel>
#include <QDialog>

#include <memory>
#include <vector>

class MockDevice;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class ZUBDeviceConfigRepo;
class ZubDeviceManager;
class ZubMockDeviceFactory;

// The simulated devices a mock device dialog has built, in build order, one row each showing the device's name.
// The model owns them.
class MockDeviceListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    explicit MockDeviceListModel(QObject *parent = nullptr);
    ~MockDeviceListModel() override;

    void addDevice(std::unique_ptr<MockDevice> device);
    MockDevice *deviceForRow(int row) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    std::vector<std::unique_ptr<MockDevice>> m_devices;
};

// Builds simulated amplifiers for developers and hands them to the device manager as if found on a serial line;
// switches them on- and offline. It keeps every device it built for its whole life.
class MockDeviceDialog : public QDialog
{
    Q_OBJECT

public:
    // The repository must outlive the dialog; the device manager is not owned.
    MockDeviceDialog(ZUBDeviceConfigRepo *repo, ZubDeviceManager *deviceManager, QWidget *parent = nullptr);
    ~MockDeviceDialog() override;

    // The device types offered, in this order.
    static const QList<quint16> &deviceTypeIds();

private:
    void updateFactory();
    void buildMockDevice();
    void toggleMockDevice();

    std::unique_ptr<ZubMockDeviceFactory> m_factory;
    ZubDeviceManager *m_deviceManager;
    MockDeviceListModel *m_model;

    QListView *m_deviceListView;
    QPushButton *m_toggleOnlineButton;
    QLabel *m_label;
    QLineEdit *m_nameEdit;
    QCheckBox *m_aesBox;
    QCheckBox *m_danteBox;
    QComboBox *m_typeSelector;
    QPushButton *m_buildButton;
};
