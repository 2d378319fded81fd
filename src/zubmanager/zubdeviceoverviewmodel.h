#pragma once

#include "comm/base/serialportinfo.h"
#include "comm/basicrequest.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QMap>
#include <QPointer>

class ConnectionInfo;
class ConnectionPulser;
class Device;
class QAction;
class ZUBDeviceConfigRepo;
class ZubDeviceManager;

// The table of the main window: every serial port of the device family that the device manager lists and every
// device it announces, one row each. A row holds a port without device (nothing identified on it yet), a device
// on its port, or a device without port (reached otherwise, or its port has gone). Each supported device gets a
// connection pulser that keeps it in live mode. Every row carries its actions (menu commands and the controller
// toggle), which the model enables after the row's state and turns into request signals with the row.
//
// Two cell edits go to the device: picking a preset recalls it, picking an input selects it.
class ZubDeviceOverviewModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        NameColumn = 0,
        TypeColumn = 1,
        ConnectionColumn = 2,
        PresetColumn = 3,
        InputColumn = 4,
        ControllerColumn = 5,
        MenuColumn = 6,
    };
    static constexpr int ColumnCount = 7;

    enum Role {
        ConnectionInfoRole = Qt::UserRole, // ConnectionInfo
        EditorKindRole, // "", "connection", "valuelist", "button" or "menu"
        EntriesRole, // texts of a list, an action, or a list of actions
        EntryValuesRole, // QVector<int> for the texts
        BusyRole, // bool
    };

    enum ActionId {
        SeparatorAction1 = 0,
        SeparatorAction2 = 1,
        ShowDeviceInfoAction = 2,
        UpdateFirmwareAction = 3,
        UploadCustomFirmwareAction = 4,
        SwitchToFirmwareUpdateAction = 5,
        UploadDddAction = 6,
        UploadProjectAction = 7,
        RefreshDeviceAction = 8,
        ChangeVendorIdAction = 9,
        SendVendorDataAction = 10,
        ControllerAction = 11,
        EraseFlashAction = 12,
    };
    static constexpr int ActionCount = 13;

    static constexpr int PulsePeriod_ms = 3000;
    static constexpr int ConnectionModeTimeout_ms = 7000;
    // Any project device type takes this one's projects.
    static constexpr int UniversalProjectDeviceType = 135;

    // Neither the device manager nor the repository is owned.
    ZubDeviceOverviewModel(ZubDeviceManager *deviceManager, ZUBDeviceConfigRepo *repo, bool developerMode,
                           QObject *parent = nullptr);
    ~ZubDeviceOverviewModel() override;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Null for a row without device; the row must lie in the table.
    Device *deviceForRow(int row) const;
    SerialPortInfo portForRow(int row) const;
    int rowOfDevice(const Device *device) const;
    int rowForDevice(Device *device) const { return rowOfDevice(device); }
    int rowOfPort(const SerialPortInfo &port) const;
    // The width unit of the size hints.
    int characterWidth() const;
    bool isColumnEnabledForDev(Column column, Device *device) const;

    void addRowForRawPort(const SerialPortInfo &port);
    void initPulserForDevice(Device *device);
    // The device's pulser, none for a device without one.
    ConnectionPulser *pulserForDevice(const Device *device) const;

    // The device must have a row.
    QAction *actionForDevice(Device *device, ActionId id) const;
    QAction *actionForRow(int row, ActionId id) const;
    // The device type of the open developer project; 0 without project.
    int projectDeviceTypeId() const { return m_projectDeviceTypeId; }

public slots:
    void refreshPorts();
    void onDeviceFound(Device *device);
    void onPortBusyStateChanged(const SerialPortInfo &port);
    void updateAllActions();
    void onDeviceDataReceived(Device *device);
    void updatePresetSelector(Device *device);
    void onDeviceOnlineStateChanged(Device *device);
    // Which rows may take the developer project depends on it.
    void setProjectDeviceTypeId(int deviceTypeId);

signals:
    void showDeviceInfoRequested(int row);
    void guidedFirmwareUpdateRequested(int row);
    void guidedFirmwareUploadRequested(int row);
    void switchToFirmwareUploadRequested(int row);
    void uploadDddRequested(int row);
    void uploadDeveloperProjectRequested(int row);
    void eraseFlashRequested(int row);
    void refreshDeviceRequested(int row);
    void openVendorIdDialogRequested(int row);
    void openVendorDataDialogRequested(int row);
    void toggleControllerRequested(int row, bool isToBeShown);
    // The failing request: a preset recall is a device request, an input change a device-data write.
    void presetRecallFailed(BasicRequest *req, BasicRequest::FailureReason reason);
    void setInputFailed(BasicRequest *req, BasicRequest::FailureReason reason);

private:
    struct Row
    {
        SerialPortInfo port;
        QPointer<Device> device;
        QList<QAction *> actions;
    };

    QList<QAction *> buildActionsForRow(int row);
    void updateActionsForRow(int row);
    // The row's actions are updated and all its cells announced as changed.
    void refreshRow(int row);
    void appendRow(const SerialPortInfo &port, Device *device);
    // Gives a listed device that has none a pulser once its type is supported.
    void pulseIfNowSupported(Device *device);
    int rowOfAction(const QAction *action) const;

    ConnectionInfo connectionInfoForRow(int row) const;
    bool isRowBusy(int row) const;
    bool isSupported(const Device *device) const;
    bool isManageable(const Device *device) const;
    QString activePresetName(const Device *device) const;
    QString deviceTypeName(int deviceTypeId) const;

    ZubDeviceManager *m_deviceManager;
    ZUBDeviceConfigRepo *m_repo;
    QList<Row> m_rows;
    QMap<const Device *, QPointer<ConnectionPulser>> m_pulsers;
    using FailureSignal = void (ZubDeviceOverviewModel::*)(BasicRequest *, BasicRequest::FailureReason);
    // Reports the request's failure through failed unless a newer pick overtook it; the request's own pick is already
    // counted in picks (a preset recall as the device announces it, an input pick as it is sent).
    void reportFailureOfNewestPick(BasicRequest *request, const Device *device, QHash<const Device *, int> &picks,
                                   FailureSignal failed);
    // Preset recalls (from any window) and input picks made per device, so that a failing request knows whether a
    // newer one overtook it.
    QHash<const Device *, int> m_presetPicks;
    QHash<const Device *, int> m_inputPicks;
    int m_projectDeviceTypeId = 0;
    const bool m_developerMode;
};
